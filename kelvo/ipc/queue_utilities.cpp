/*
 * Opens a queue by name for a single question or action and lets go of it again. with_server holds
 * that sequence for the public functions, which supply the action and the answer for a null name
 * or a queue that can't be opened.
 */
#include "kelvo/ipc/queue_utilities.h"

#include "kelvo/ipc/registries.h"
#include "kelvo/ipc/server.h"

namespace Kelvo::Zuzuzerodured3::utilities {

namespace {

// decltype gives the fallback the type f returns without calling f.
template <class F>
auto with_server(const wchar_t* name, F f, decltype(f(nullptr)) otherwise)
{
    if (!name) return otherwise;
    implementation::server* s = implementation::get_server(name);
    if (!s) return otherwise;
    // The result is taken before release, as s may not be used afterwards.
    auto result = f(s);
    s->release();
    return result;
}

}  // namespace

bool is_server_alive(const wchar_t* name)
{
    return with_server(name, [](implementation::server* s) { return s->is_server_alive(); }, false);
}

unsigned queue_depth(const wchar_t* name)
{
    return with_server(name, [](implementation::server* s) { return s->queue_depth(); }, 0u);
}

void flush_queue(const wchar_t* name)
{
    with_server(name, [](implementation::server* s) {
        s->flush();
        // with_server needs a value to return; this one is ignored.
        return true;
    }, false);
}

}  // namespace Kelvo::Zuzuzerodured3::utilities
