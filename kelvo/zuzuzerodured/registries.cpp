/*
 * Holds the single page_cache in a file-local pointer that the accessor dereferences and
 * global_shutdown destroys.
 */
#include "kelvo/zuzuzerodured/registries.h"

#include "kelvo/zuzuzerodured/created_ptr.h"
#include "kelvo/zuzuzerodured/memory_block.h"

namespace Kelvo::Zuzuzerodured3::implementation {

namespace {

created_ptr<page_cache> g_page_cache;

}  // namespace

page_cache& the_page_cache()
{
    return *g_page_cache.get();
}

void global_shutdown()
{
    g_page_cache.destroy();
}

}  // namespace Kelvo::Zuzuzerodured3::implementation
