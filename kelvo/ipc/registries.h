#pragma once
// The process-wide registries, each created on first use and torn down by
// global_shutdown when the library unloads.
namespace Kelvo::Zuzuzerodured3::implementation {

class page_cache;
class server;
class hybernation_manager;

page_cache& the_page_cache();
hybernation_manager& the_hybernation_manager();

// The one server of this process for a queue name, created on first use,
// with a reference for the caller; null when the queue cannot be opened.
server* get_server(const wchar_t* name);

// Tears the registries down in their fixed order; runs first at unload.
void global_shutdown();

}  // namespace Kelvo::Zuzuzerodured3::implementation
