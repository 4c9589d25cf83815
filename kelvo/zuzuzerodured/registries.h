#pragma once
// The process-wide registries, each created on first use and torn down by
// global_shutdown when the library unloads.
namespace Kelvo::Zuzuzerodured3::implementation {

class page_cache;

page_cache& the_page_cache();

// Tears the registries down in their fixed order; runs first at unload.
void global_shutdown();

}  // namespace Kelvo::Zuzuzerodured3::implementation
