// What the connection does with its source's steering texts (multicast
// groups, failover, routing) and how it gets its source back after losing
// it: reconnecting, or handing delivery to a failover receiver meanwhile.
#include "recv/receiver/zivurav_client.h"

#include "recv/receiver/source_control.h"
#include "recv/receiver/split_host_port.h"
#include "recv/receiver/transports/zav_udp_connection.h"
#include "recv/receiver/zivurav_service.h"
#include "runtime/log/log.h"

#include <strings.h>

#include <algorithm>
#include <chrono>

namespace Zurudezave::ZAV::Zivurav {

namespace {

constexpr uint32_t loopback_ipv4 = 0x0100007F;  // 127.0.0.1 in network order
constexpr int below_normal = -25;
constexpr const char* all_streams_off = "<zav_enabled_streams video=\"false\" audio=\"false\" text=\"false\"/>";

bool same_name(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

void zivurav_client::handle_multicast(const std::string& text)
{
    log_printf("ZAVR", "%s received multicast info: %s", source_name_.c_str(), text.c_str());
    const auto streams = multicast_streams_of(text);
    if (!streams) return;
    std::lock_guard lock(stream_lock_);
    for (const multicast_stream& stream : *streams) {
        auto& slot = multicast_[int(stream.group)];
        // The same group and id: a receiver already joined stays as it is.
        if (slot.endpoint != stream.endpoint || slot.id != stream.id) {
            slot.receiver.reset();
            slot.endpoint = stream.endpoint;
            slot.id = stream.id;
        }
        const bool wanted = stream.group == e_multicast_group::audio
                                ? wanted_[1]
                                : wanted_[0] && multicast_quality_ == (stream.group == e_multicast_group::video_low ? 0 : 1);
        if (multicast_allowed_ && wanted) open_multicast(stream.group);
    }
}

void zivurav_client::handle_failover(const std::string& text)
{
    const auto target = steering_target_of(text, 13);
    if (!target || (target->name.empty() && target->ip.empty())) return;
    failover_name_ = target->name;
    failover_address_ = target->ip;
}

void zivurav_client::handle_routing(const std::string& text)
{
    const auto target = steering_target_of(text, 12);
    if (target && (!target->name.empty() || !target->ip.empty())) {
        if (same_name(target->name, routing_name_)) return;
        uint32_t ipv4 = 0;
        uint16_t port = 0;
        if (!split_host_port(target->ip, ipv4, port)) ipv4 = 0, port = 0;
        if (ipv4 != source_ipv4_ || port != source_port_) {
            destroy_nested();
            routing_name_ = target->name;
            log_printf("ZAVR", "Zivuravd routing command for %s.  Routing to %s %s", source_name_.c_str(),
                       target->name.c_str(), target->ip.c_str());
            create_nested(target->name, target->ip, option_ | 1,
                          failover_record{failover_depth_ - 1, failover_name_, failover_address_});
            if (nested_receiver_) current_callbacks_ = nullptr;
            return;
        }
    }
    // Anything else ends a routing: this connection delivers again.
    if (!nested_receiver_) return;
    destroy_nested();
    routing_name_.clear();
    ring_.post(all_streams_off, 0, false);  // skipped when the ring is full
    current_callbacks_ = given_callbacks_;
    report_connection(socket_ && !socket_->failed());
}

void zivurav_client::create_nested(const std::string& name, const std::string& address, int32_t option,
                                   const failover_record& record)
{
    const ::ZAV_recv_create_settings settings{name.c_str(), address.c_str(), given_callbacks_, option,
                                              receiver_name_.c_str()};
    zav_recv_wrapper* created = nullptr;
    try {
        service_reference service;
        if (!service->create(&created, settings, &record)) created = nullptr;
    } catch (...) {
        created = nullptr;
    }
    nested_receiver_ = created;
}

void zivurav_client::destroy_nested()
{
    failover_active_ = false;
    zav_recv_wrapper* nested = nested_receiver_.exchange(nullptr);
    if (!nested) return;
    try {
        service_reference service;
        service->destroy(nested);
    } catch (...) {
    }
}

bool zivurav_client::reconnect()
{
    const bool was_up = socket_ != nullptr;
    if (was_up) {
        connected_ = false;
        socket_.reset();
        long_gop_transport_ = false;
        message_version_ = 1;
        report_connection(false);
        log_printf("ZAVR", "Disconnected from %s.  Attempting reconnect.", source_name_.c_str());
    }
    drop_transports(true, true, true);
    flush_queue();
    pools_.drain();
    intake_.reset();
    video_ = video_delivery{};
    audio_ = audio_delivery{};
    // A source that just went away gets a moment before it is asked again,
    // and one that drops every connection at once is not asked more often
    // than the stated pace.
    const auto since_attempt = std::chrono::steady_clock::now() - last_connect_attempt_;
    auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(reconnect_interval - since_attempt);
    if (was_up) pause = std::max(pause, reconnect_pause);
    if (pause.count() > 0 && stop_event_.wait_for(pause)) return false;
    if (stop_flag_) return false;

    // A source that discovery does not list is tried at the address it had,
    // so that one given by address alone comes back after a restart.
    if (resolve() || (source_ipv4_ && source_port_)) {
        socket_ = connect();
        if (socket_) {
            if (failover_active_) {
                destroy_nested();
                current_callbacks_ = given_callbacks_;
            }
            announce();
            return true;
        }
        report_connection(false);
    }
    if (stop_flag_) return false;

    if (!nested_receiver_ && failover_depth_ >= 1 && (!failover_name_.empty() || !failover_address_.empty())) {
        bool itself = false;
        uint32_t ipv4 = 0;
        uint16_t port = 0;
        if (!failover_address_.empty() && split_host_port(failover_address_, ipv4, port)) {
            if (network_->is_local_ipv4(ipv4)) ipv4 = loopback_ipv4;
            itself = ipv4 == source_ipv4_ && port == source_port_;
        }
        if (!itself && !failover_name_.empty()) itself = same_name(failover_name_, source_name_);
        if (!itself) {
            create_nested(failover_name_, failover_address_, option_, failover_record{failover_depth_ - 1, {}, {}});
            // Delivery is muted only when another receiver takes it over.
            if (nested_receiver_) {
                current_callbacks_ = nullptr;
                failover_active_ = true;
            }
        }
    }
    if (priority_ > below_normal) set_priority(below_normal);
    return false;
}

}  // namespace Zurudezave::ZAV::Zivurav
