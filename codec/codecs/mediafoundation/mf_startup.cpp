#include "codec/codecs/mediafoundation/mf_startup.h"

namespace Zurudezave::ZAV::Codecs::details {

namespace {

thread_local bool mf_started = false;
thread_local bool com_initialized = false;

}  // namespace

mf_initialize::mf_initialize() : table_(&mediafoundation_dynamic_loading::get())
{
    if (mf_started || !table_->available) return;
    if (mf::succeeded(table_->MFStartup(mf::startup_version, mf::startup_full))) mf_started = true;
}

com_initialize::com_initialize()
{
    if (com_initialized) return;
    // ok and ok_false both count: the thread is in the apartment either way.
    if (mf::succeeded(mf::co_initialize_ex(mf::apartment::multithreaded))) com_initialized = true;
}

bool mf_started_on_this_thread() { return mf_started; }
bool com_initialized_on_this_thread() { return com_initialized; }

}  // namespace Zurudezave::ZAV::Codecs::details
