/*
 * Builds the receive service on first demand, counts its references and frees it with the last
 * one. One process-wide mutex guards the current-service pointer and the count; list_lock_ guards
 * the receiver list and the finder's creation. A successful create adds a reference that destroy
 * gives back, so a listed receiver keeps the service alive. The caller of create must already hold
 * a reference of its own.
 */
#include "recv/receiver/zivurav_service.h"

#include "recv/transports/quic/quic_receiver.h"

#include "recv/receiver/source_application.h"
#include "recv/receiver/source_finder.h"
#include "recv/receiver/zav_recv_wrapper.h"
#include "runtime/log/log.h"

#include <algorithm>
#include <new>

namespace Zurudezave::ZAV::Zivurav {

namespace {
std::mutex& service_lock()
{
    static std::mutex lock;
    return lock;
}
zivurav_service* current_service = nullptr;
}  // namespace

zivurav_service::zivurav_service()
    : network_(Plugins::Lib::network::details::init_network::acquire()), logger_(logger::get())
{
    log_printf("ZAVR", "ZAV service created");
}

zivurav_service::~zivurav_service()
{
    log_printf("ZAVR", "ZAV service shutting down");
    std::vector<zav_recv_wrapper*> left;
    {
        std::lock_guard lock(list_lock_);
        // Emptied into a local list so that list_lock_ is free while the receivers' destructors
        // run.
        left.swap(receivers_);
    }
    // Receivers were given the raw finder pointer, so they go before finder_ is reset.
    for (zav_recv_wrapper* r : left) delete r;
    finder_.reset();
    reap_source_applications();
}

zivurav_service* zivurav_service::obtain()
{
    std::lock_guard lock(service_lock());
    if (current_service) {
        ++current_service->references_;
        return current_service;
    }
    // references_ starts at 1, which is the caller's share.
    current_service = new zivurav_service();
    return current_service;
}

void zivurav_service::release()
{
    {
        std::lock_guard lock(service_lock());
        if (--references_ > 0) return;
        if (current_service == this) current_service = nullptr;
        // The QUIC listener may close once no service needs it.
        ZAV_quic::details::release_server();
    }
    // Outside service_lock: the mutex is not recursive, and a destructor that takes or drops a
    // service reference would lock it again.
    delete this;
}

zivurav_service* zivurav_service::current()
{
    std::lock_guard lock(service_lock());
    return current_service;
}

int zivurav_service::reference_count() const
{
    std::lock_guard lock(service_lock());
    return references_;
}

bool zivurav_service::finder_searching()
{
    std::lock_guard lock(list_lock_);
    return finder_ && finder_->started();
}

std::size_t zivurav_service::receiver_count()
{
    std::lock_guard lock(list_lock_);
    return receivers_.size();
}

bool zivurav_service::create(zav_recv_wrapper** out, const ::ZAV_recv_create_settings& settings,
                             const failover_record* failover)
{
    if (!out) return false;
    *out = nullptr;
    {
        std::lock_guard lock(list_lock_);
        if (!finder_) finder_ = std::make_unique<source_finder>();
    }
    zav_recv_wrapper* instance = new (std::nothrow) zav_recv_wrapper(settings, failover, finder_.get(), logger_);
    if (!instance) return false;
    *out = instance;
    {
        std::lock_guard lock(list_lock_);
        receivers_.push_back(instance);
    }
    obtain();
    return true;
}

void zivurav_service::remove(zav_recv_wrapper* instance)
{
    std::lock_guard lock(list_lock_);
    // The last entry fills the gap, so order is not kept: removing a from a, b, c leaves c, b.
    auto it = std::find(receivers_.begin(), receivers_.end(), instance);
    if (it == receivers_.end()) return;
    *it = receivers_.back();
    receivers_.pop_back();
}

void zivurav_service::destroy(zav_recv_wrapper* instance)
{
    if (!instance) return;
    remove(instance);
    delete instance;
    // Comes last because it may delete this service.
    release();
}

}  // namespace Zurudezave::ZAV::Zivurav
