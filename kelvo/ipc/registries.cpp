/*
 * Holds the process-wide registries and caches and gives the rest of the library access to them.
 * Each is reached through its accessor, and global_shutdown takes them down in a fixed order.
 */
#include "kelvo/ipc/registries.h"

#include "kelvo/ipc/apc_threads.h"
#include "kelvo/ipc/created_ptr.h"
#include "kelvo/ipc/debug_channel.h"
#include "kelvo/ipc/hybernation_manager.h"
#include "kelvo/ipc/memory_block.h"
#include "kelvo/ipc/model_view.h"
#include "kelvo/ipc/server_registry.h"
#include "kelvo/ipc/trigger.h"

namespace Kelvo::Zuzuzerodured3::implementation {

namespace {

created_ptr<page_cache> g_page_cache;
created_ptr<server_registry> g_server_registry;
created_ptr<hybernation_manager> g_hybernation_manager;
created_ptr<trigger_registry> g_trigger_registry;

}  // namespace

page_cache& the_page_cache()
{
    return *g_page_cache.get();
}

hybernation_manager& the_hybernation_manager()
{
    return *g_hybernation_manager.get();
}

trigger_registry& the_trigger_registry()
{
    return *g_trigger_registry.get();
}

// The result can be null, and a caller that gets a server must release it when done.
server* get_server(const wchar_t* name)
{
    return g_server_registry.get()->get(name);
}

void global_shutdown()
{
    debug::message::globals_end_2();
    // The page cache is still there while the servers and the model view cache go, and the
    // hybernation manager outlasts everything else here. Keep that order when adding a registry
    // that uses another.
    g_server_registry.destroy();
    Kelvo::Zuzuzerodured4::implementation::model_view_cross_process_cache::globals_end();
    Kelvo::Zuzuzerodured4::implementation::apc_thread_pool_cache::globals_end();
    g_trigger_registry.destroy();
    g_page_cache.destroy();
    g_hybernation_manager.destroy();
}

}  // namespace Kelvo::Zuzuzerodured3::implementation
