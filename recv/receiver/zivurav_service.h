#pragma once
// The process-wide receive service: what every receiver of the process
// shares (socket library hold, logger, plugin handler, the source finder) and
// the list of live receiver instances. It lives while it is referenced: by
// the started state, by each live receiver and by each running export call.
#include "include/zav_recv.h"
#include "recv/discovery/plugins/zav_plugin_handler.h"
#include "runtime/io/init_network.h"
#include "runtime/log/logger.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

class zav_recv_wrapper;
struct source_finder;
struct failover_record;

class zivurav_service {
public:
    // The current service with one more reference, built when there is none.
    static zivurav_service* obtain();
    // Drops one reference; the last one destroys the service.
    void release();

    // Builds a receiver instance and stores it in *out at once; the instance
    // holds a reference to the service until destroy.
    bool create(zav_recv_wrapper** out, const ::ZAV_recv_create_settings& settings, const failover_record* failover);
    // Destroys and frees the instance and drops its reference.
    void destroy(zav_recv_wrapper* instance);

    // For tests: the live service or null, its reference count, whether it
    // has built its finder yet, and whether that finder has started asking
    // the network (its first lookup).
    static zivurav_service* current();
    int reference_count() const;
    bool has_finder() const { return finder_ != nullptr; }
    bool finder_searching();
    std::size_t receiver_count();

    ~zivurav_service();

private:
    zivurav_service();
    void remove(zav_recv_wrapper* instance);

    std::shared_ptr<Plugins::Lib::network::details::init_network> network_;
    std::mutex list_lock_;
    std::vector<zav_recv_wrapper*> receivers_;
    int references_ = 1;
    std::unique_ptr<source_finder> finder_;
    std::shared_ptr<logger> logger_;
    zav_plugin_handler plugins_;
};

// Holds one reference for a scope.
class service_reference {
public:
    service_reference() : service_(zivurav_service::obtain()) {}
    ~service_reference() { service_->release(); }
    service_reference(const service_reference&) = delete;
    service_reference& operator=(const service_reference&) = delete;
    zivurav_service* operator->() const { return service_; }

private:
    zivurav_service* service_;
};

}  // namespace Zurudezave::ZAV::Zivurav
