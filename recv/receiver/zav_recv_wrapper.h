#pragma once
// A receiver instance, what a handle points to: it owns a native connection
// or a plugin receiver, and while it has neither it keeps trying on a retry
// thread. It forwards every callback to the application's object.
#include "recv/discovery/plugins/zav_plugin_handler.h"
#include "recv/receiver/client_callback.h"
#include "recv/receiver/receiver_event.h"
#include "recv/receiver/receiver_thread.h"
#include "recv/receiver/zivurav_client.h"

#include <atomic>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

class zav_recv_wrapper final : public ZAV_plugin_interface_v2::find_interface::find_changed_interface,
                               public client_callback {
public:
    using plugin_receiver = ZAV_plugin_interface_v2::recv_interface::receiver_type;
    static constexpr int retry_interval_ms = 4000;
    // Sources at this port or above are taken at their address without a lookup.
    static constexpr uint16_t first_direct_port = 5960;

    zav_recv_wrapper(const ::ZAV_recv_create_settings& settings, const failover_record* failover,
                     source_finder* finder, std::shared_ptr<logger> log);
    ~zav_recv_wrapper() override;

    bool enable(bool video, bool audio, bool metadata);
    bool send(const char* text, int64_t timecode);
    void xml(const char* text) override;
    void changed() override;

    // For tests.
    bool has_native_connection();
    bool waiting() const { return retry_thread_.joinable(); }
    const std::string& source_name() const { return source_name_; }
    const std::string& source_address() const { return source_address_; }
    zivurav_client* native_connection() { return native_.get(); }

private:
    bool try_native();
    bool try_plugin();
    void drop_current();
    void start_source_application();
    void retry_loop();

    source_finder* finder_;
    std::string receiver_name_;
    std::string source_name_;
    std::string source_address_;
    int32_t option_;
    std::string failover_name_, failover_address_;
    int32_t failover_depth_ = -1;
    std::shared_mutex lock_;
    std::unique_ptr<zivurav_client> native_;
    plugin_receiver* plugin_ = nullptr;
    std::vector<std::map<std::string, std::string>> applications_;
    receiver_event wake_event_{false};
    std::atomic<bool> stop_flag_{false};
    zav_plugin_handler plugins_;
    receiver_thread retry_thread_;
};

}  // namespace Zurudezave::ZAV::Zivurav
