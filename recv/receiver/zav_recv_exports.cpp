// The receive library's exported functions. No exception leaves them.
#include "include/zav_recv.h"
#include "recv/receiver/processor_check.h"
#include "recv/receiver/zav_recv_wrapper.h"
#include "recv/receiver/zivurav_service.h"
#include "runtime/util/xml_check.h"

#include <atomic>

namespace Zivurav = Zurudezave::ZAV::Zivurav;

namespace {

// Counts startups not yet matched by a shutdown. Two startups and one shutdown leave 1, so the
// service reference is kept until the second shutdown.
std::atomic<int> start_count{0};
std::atomic<Zivurav::zivurav_service*> started_service{nullptr};  // the started state's reference

// The handle is the wrapper's own pointer, cast in ZAV_recv_create. Nothing checks it here, so it
// must come from there and not have been destroyed.
Zivurav::zav_recv_wrapper* instance_of(ZAV_recv_instance_t handle)
{
    return reinterpret_cast<Zivurav::zav_recv_wrapper*>(handle);
}

}  // namespace

ZAV_RECV_API bool ZAV_recv_is_supported_CPU(void) { return Zivurav::processor_supported(); }

ZAV_RECV_API bool ZAV_recv_startup(void)
{
    if (!Zivurav::processor_supported()) return false;
    try {
        if (start_count.fetch_add(1) == 0) started_service.store(Zivurav::zivurav_service::obtain());
    } catch (...) {
        // Takes back the count when obtain throws, so that the next startup finds 0 again and
        // retries.
        start_count.fetch_sub(1);
        return false;
    }
    return true;
}

ZAV_RECV_API void ZAV_recv_shutdown(void)
{
    // Startup refuses such a processor before counting, so the count must not be lowered for it
    // either.
    if (!Zivurav::processor_supported()) return;
    if (start_count.fetch_sub(1) == 1)
        if (Zivurav::zivurav_service* service = started_service.exchange(nullptr)) service->release();
}

ZAV_RECV_API bool ZAV_recv_create(ZAV_recv_instance_t* instance, const ZAV_recv_create_settings* settings)
{
    // Past this check the output is nulled first, so a caller reads a null handle after every
    // later failure.
    if (!instance) return false;
    *instance = nullptr;
    if (!settings || !Zivurav::processor_supported()) return false;
    try {
        Zivurav::service_reference service;
        Zivurav::zav_recv_wrapper* created = nullptr;
        if (!service->create(&created, *settings, nullptr)) return false;
        *instance = reinterpret_cast<ZAV_recv_instance_t>(created);
        return true;
    } catch (...) {
        return false;
    }
}

ZAV_RECV_API void ZAV_recv_destroy(ZAV_recv_instance_t instance)
{
    if (!instance) return;
    try {
        Zivurav::service_reference service;
        service->destroy(instance_of(instance));
    } catch (...) {
    }
}

ZAV_RECV_API bool ZAV_recv_send_xml(ZAV_recv_instance_t instance, const char* xml, int64_t timecode)
{
    // Malformed text is refused before it can reach a connection.
    if (!instance || !Zivurav::is_well_formed_xml(xml)) return false;
    try {
        Zivurav::service_reference service;
        return instance_of(instance)->send(xml, timecode);
    } catch (...) {
        return false;
    }
}

ZAV_RECV_API bool ZAV_recv_enable_streams(ZAV_recv_instance_t instance, bool video, bool audio, bool metadata)
{
    if (!instance) return false;
    try {
        Zivurav::service_reference service;
        // Gives false while the wrapper has no connection yet; the wrapper keeps no copy of the
        // flags.
        return instance_of(instance)->enable(video, audio, metadata);
    } catch (...) {
        return false;
    }
}
