/*
 * Answers whether an address is this machine's and whether multicast may be received from it,
 * using settings read at construction and a cached interface list. A query first refreshes the
 * list if it is due, then reads it under the shared lock. The refresh itself runs under the
 * exclusive lock. The settings and configured subnets do not change after construction, so they
 * are read without relying on the lock.
 */
#include "recv/receiver/network/multicast_detection.h"

#include "recv/receiver/network/address_lists.h"
#include "recv/receiver/network/ipv4_interface_list.h"
#include "runtime/log/debug_sink.h"

#include <arpa/inet.h>

#include <chrono>
#include <mutex>

namespace Zurudezave::ZAV::Zivurav {

namespace {

std::uint64_t steady_ms()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// Only the exact text "false" turns a switch off.
bool switch_on(const Config::configuration* config, const char* key)
{
    return Config::configuration::find(config, key).text != "false";
}

const wchar_t* state(bool on) { return on ? L"enabled" : L"disabled"; }

bool masked_equal(std::uint32_t address, const interface_record& r)
{
    return r.mask.is_v4() && r.network.is_v4() && (address & r.mask.to_v4().to_uint()) == r.network.to_v4().to_uint();
}

}  // namespace

multicast_detection::multicast_detection(const Config::configuration* config, multicast_detection_sources sources)
    : sources_(std::move(sources))
{
    // The clock must be in place before the first refresh below, which stamps the list with it.
    if (!sources_.tick_ms) sources_.tick_ms = steady_ms;

    multicast_recv_enabled_ = switch_on(config, "zav.multicast.recv.enable");
    debug_output_multicast(state(multicast_recv_enabled_));
    multicast_subnets_ = parse_subnet_list(Config::configuration::find(config, "zav.multicast.recv.subnets").text);
    udp_recv_enabled_ = switch_on(config, "zav.unicast.recv.enable");
    udp_recv_loopback_ = switch_on(config, "zav.unicast.recv.loopback");
    debug_output(L"udp is %ls (loopback=%ls)", state(udp_recv_enabled_), state(udp_recv_loopback_));
    tcp_recv_enabled_ = switch_on(config, "zav.tcp.recv.enable");
    tcp_recv_loopback_ = switch_on(config, "zav.tcp.recv.loopback");
    debug_output(L"tcp is %ls (loopback=%ls)", state(tcp_recv_enabled_), state(tcp_recv_loopback_));
    quic_recv_enabled_ = switch_on(config, "zav.rudp.recv.enable");
    quic_recv_loopback_ = switch_on(config, "zav.rudp.recv.loopback");
    debug_output(L"quic is %ls (loopback=%ls)", state(quic_recv_enabled_), state(quic_recv_loopback_));

    // Subscribed before the first list is taken, so that no change between
    // the two goes unseen.
    if (sources_.make_notifier) notifier_ = sources_.make_notifier();
    std::unique_lock exclusive(lock_);
    refresh();
}

multicast_detection::~multicast_detection() = default;

std::shared_ptr<multicast_detection> multicast_detection::get()
{
    // Taken when a receive service or a connection is built, never per
    // frame, so a plain lock serves; it also orders creation.
    static std::mutex creation;
    static std::weak_ptr<multicast_detection> instance;
    std::lock_guard guard(creation);
    std::shared_ptr<multicast_detection> alive = instance.lock();
    if (!alive) {
        // Built while the creation lock is held, so two threads cannot each make an instance. The
        // constructor must not call get(), which would wait for this same lock.
        alive = std::make_shared<multicast_detection>();
        instance = alive;
    }
    return alive;
}

void multicast_detection::refresh()
{
    // Queries set the flag under the shared lock, so none can set it during a refresh. A change
    // that happens while the adapters are being read stays with the notifier and is seen by the
    // next query.
    change_pending_.store(false);
    std::vector<platform::adapter_record> adapters;
    const bool ok = sources_.query_adapters && sources_.query_adapters(adapters);
    last_refresh_ms_ = sources_.tick_ms();
    // A failed query leaves the list empty, not stale. The refresh time has moved on as well, so
    // the next attempt waits for a new report or for the list to age.
    interfaces_.clear();
    if (ok) interfaces_ = ipv4_interfaces(adapters);
}

void multicast_detection::refresh_when_due()
{
    bool due;
    {
        std::shared_lock shared(lock_);
        if (notifier_) {
            // Asking the notifier uses up the report, so it is kept in the flag. Another thread
            // that asks next gets false from the notifier but still sees that a refresh is owed.
            if (notifier_->changed()) change_pending_.store(true);
            due = change_pending_.load();
        } else {
            // With a last refresh at 40000, a query at 54999 is not due and one at 55000 is.
            due = sources_.tick_ms() - last_refresh_ms_ >= refresh_age_ms;
        }
    }
    if (!due) return;
    // A shared lock cannot be upgraded, so it was released above and the condition is tested again
    // here. Of several threads that found the list due, the first refreshes and the others then
    // find nothing to do.
    std::unique_lock exclusive(lock_);
    // Another query may have refreshed meanwhile.
    if (notifier_ ? change_pending_.load() : sources_.tick_ms() - last_refresh_ms_ >= refresh_age_ms) refresh();
}

bool multicast_detection::is_own_ipv4(const asio::ip::address_v4& address) const
{
    for (const interface_record& r : interfaces_)
        if (r.address.is_v4() && r.address.to_v4() == address) return true;
    return false;
}

bool multicast_detection::is_local_address(const asio::ip::address& address)
{
    if (address.is_loopback()) return true;
    // Must come before the shared lock: the refresh may take the same mutex exclusively, and
    // holding it already would deadlock.
    refresh_when_due();
    std::shared_lock shared(lock_);
    if (address.is_v4()) return is_own_ipv4(address.to_v4());
    for (const interface_record& r : interfaces_)
        if (r.address.is_v6() && r.address.to_v6() == address.to_v6()) return true;
    return false;
}

bool multicast_detection::is_local_ipv4(std::uint32_t address)
{
    return is_local_address(asio::ip::address_v4(ntohl(address)));
}

bool multicast_detection::multicast_allowed(const asio::ip::address& address)
{
    // These refusals need no interface list, so they come before the refresh and the lock.
    if (!address.is_v4() || address.is_loopback()) return false;
    if (!multicast_recv_enabled_) return false;
    refresh_when_due();
    const asio::ip::address_v4 v4 = address.to_v4();
    const std::uint32_t value = v4.to_uint();
    std::shared_lock shared(lock_);
    if (is_own_ipv4(v4)) return false;
    for (const interface_record& r : interfaces_)
        if (masked_equal(value, r)) return true;
    for (const interface_record& r : multicast_subnets_)
        if (masked_equal(value, r)) return true;
    return false;
}

bool multicast_detection::multicast_allowed_ipv4(std::uint32_t address)
{
    return multicast_allowed(asio::ip::address_v4(ntohl(address)));
}

std::vector<interface_record> multicast_detection::interfaces()
{
    refresh_when_due();
    std::shared_lock shared(lock_);
    // The copy is made before the shared lock is released, so a refresh cannot change the list
    // halfway through.
    return interfaces_;
}

}  // namespace Zurudezave::ZAV::Zivurav
