#pragma once
// The receive side's process-wide network settings and view of the machine's
// own IPv4 interfaces: which stream transports the receiver may use and
// whether over loopback, the extra subnets from which multicast may be
// received, and the interface list, refreshed when the system reports an
// address change (or, without reports, when it is 15 s old). Connections ask
// it whether a source is this machine and whether it may be received by
// multicast. The settings are read once, when the instance is built.
#include "platform/net/adapter_query.h"
#include "recv/receiver/network/address_change_notifier.h"
#include "recv/receiver/network/interface_record.h"
#include "runtime/config/configuration.h"

#include <asio/ip/address.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

// Where an instance learns about the machine; tests give their own.
struct multicast_detection_sources {
    std::function<bool(std::vector<platform::adapter_record>&)> query_adapters = platform::query_adapters;
    // Null result: no change reports; the list is refreshed by age.
    std::function<std::unique_ptr<address_change_notifier>()> make_notifier = make_rtnetlink_notifier;
    // Milliseconds of a monotonic clock.
    std::function<std::uint64_t()> tick_ms;
};

class multicast_detection {
public:
    // Without change reports the list is refreshed when it is this old.
    static constexpr std::uint64_t refresh_age_ms = 15000;

    // Reads the settings from config (null: the process configuration),
    // subscribes to change reports and takes the interface list once.
    explicit multicast_detection(const Config::configuration* config = nullptr,
                                 multicast_detection_sources sources = {});
    ~multicast_detection();
    multicast_detection(const multicast_detection&) = delete;
    multicast_detection& operator=(const multicast_detection&) = delete;

    // The process-wide instance, built when none is alive; it lives while
    // any reference does, and the next one reads the settings again.
    static std::shared_ptr<multicast_detection> get();

    bool multicast_recv_enabled() const { return multicast_recv_enabled_; }
    bool udp_recv_enabled() const { return udp_recv_enabled_; }
    bool udp_recv_loopback() const { return udp_recv_loopback_; }
    bool tcp_recv_enabled() const { return tcp_recv_enabled_; }
    bool tcp_recv_loopback() const { return tcp_recv_loopback_; }
    bool quic_recv_enabled() const { return quic_recv_enabled_; }
    bool quic_recv_loopback() const { return quic_recv_loopback_; }
    // The same of the process-wide instance.
    static bool get_multicast_recv_enabled() { return get()->multicast_recv_enabled(); }
    static bool get_udp_recv_enabled() { return get()->udp_recv_enabled(); }
    static bool get_udp_recv_loopback() { return get()->udp_recv_loopback(); }
    static bool get_tcp_recv_enabled() { return get()->tcp_recv_enabled(); }
    static bool get_tcp_recv_loopback() { return get()->tcp_recv_loopback(); }
    static bool get_quic_recv_enabled() { return get()->quic_recv_enabled(); }
    static bool get_quic_recv_loopback() { return get()->quic_recv_loopback(); }

    // Loopback (127.0.0.0/8, ::1), or the address of one of the machine's
    // interfaces (IPv6: bytes and scope id).
    bool is_local_address(const asio::ip::address& address);
    // An IPv4 address in network byte order.
    bool is_local_ipv4(std::uint32_t address);
    // Whether a source at this address may be received by multicast: not
    // loopback, multicast receive enabled, not this machine, and on the
    // network of one of the machine's interfaces or of a configured subnet.
    // Only IPv4 addresses are decided; any other is refused.
    bool multicast_allowed(const asio::ip::address& address);
    bool multicast_allowed_ipv4(std::uint32_t address);

    // A copy of the current interface list (after a refresh when due).
    std::vector<interface_record> interfaces();
    const std::vector<interface_record>& multicast_subnets() const { return multicast_subnets_; }
    bool has_change_reports() const { return notifier_ != nullptr; }

private:
    void refresh_when_due();
    void refresh();  // the lock held exclusive
    bool is_own_ipv4(const asio::ip::address_v4& address) const;  // the lock held

    bool multicast_recv_enabled_ = false;
    bool udp_recv_enabled_ = false;
    bool udp_recv_loopback_ = false;
    bool tcp_recv_enabled_ = false;
    bool tcp_recv_loopback_ = false;
    bool quic_recv_enabled_ = false;
    bool quic_recv_loopback_ = false;
    multicast_detection_sources sources_;
    // Guards the interface list and the refresh time.
    mutable std::shared_mutex lock_;
    std::unique_ptr<address_change_notifier> notifier_;
    // A report was taken from the notifier and no refresh has followed yet.
    std::atomic<bool> change_pending_{false};
    std::uint64_t last_refresh_ms_ = 0;
    std::vector<interface_record> interfaces_;
    std::vector<interface_record> multicast_subnets_;
};

}  // namespace Zurudezave::ZAV::Zivurav
