#pragma once
// The receiver's mDNS listener: browses "_zav._tcp.local" through the
// library's engine, keeps a table of announced instances with their expiry,
// re-queries with known answers, adds the sources read from the configured
// unicast addresses, and publishes the merged source list, setting its
// update event whenever the list changes.
#include "recv/discovery/mdns/mdns_interface_desc.h"
#include "recv/discovery/mdns/mdns_message.h"
#include "recv/discovery/mdns/auto_reset_event.h"
#include "recv/discovery/tdns/remote_update.h"
#include "recv/discovery/tdns/service_list_reader.h"
#include "recv/discovery/tdns/source_entry.h"
#include "runtime/config/configuration.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

// One announced instance in the listener's table.
struct service_entry {
    mdns_name name;        // first label: the instance's own name
    uint32_t ipv4 = 0;     // host order
    uint16_t alive = 0;
    uint16_t port = 0;
    uint32_t expiry = 0;   // discovery clock, ms
    std::vector<std::string> txt;
};

// The instances announced from one address, and the bytes they hold
// (counted as in mdns_footprint.h); the host whose announcement made the node
// (network order, as the engine reports senders), when an announcement last
// refreshed it (discovery clock, ms) and its place in that host's list.
struct service_node {
    std::vector<service_entry> entries;
    std::size_t bytes = 0;
    uint32_t sender = 0;
    uint32_t refreshed = 0;
    std::list<uint32_t>::iterator by_refresh;
};

// One allowed interface of this machine, host order.
struct allowed_interface {
    uint32_t address = 0, mask = 0, network = 0;
    bool operator==(const allowed_interface&) const = default;
};

class mdns_listener : public Utilities::mDNS::mDNS_interface_desc, public i_zav_find_remote_update {
public:
    // Bounds on what the network can make the table hold: addresses, and
    // bytes per address and in all. An announcement past a bound first makes
    // the address's withdrawn or expired entries give way, and is dropped and
    // logged when that is not enough. A plain entry (a short instance name and
    // a few TXT strings) costs well under 1 KiB, so one host keeps a thousand
    // or more sources; entries with long TXT lists fill the bound sooner.
    // An address whose last entry expires or is withdrawn leaves the table.
    // One sending host makes at most max_nodes_per_sender addresses, so that
    // no host can fill the table alone. When the table is full all the same
    // (in addresses, or in bytes for a new address or a grown one), an
    // address whose entries have all run out gives way first; else the
    // sending host that holds the most (addresses, or bytes when bytes are
    // short) gives up the address it refreshed longest ago, and on a tie the
    // host that asks gives up its own. A peer picks its datagrams' source
    // address freely, but however many hosts it poses as, it can only push
    // out the addresses of hosts that hold as much as it does: a host within
    // an equal share keeps its sources while another holds more.
    static constexpr std::size_t max_nodes = 1024;
    static constexpr std::size_t max_nodes_per_sender = 64;
    static constexpr std::size_t max_node_bytes = 1u << 20;
    static constexpr std::size_t max_table_bytes = 16u << 20;

    explicit mdns_listener(std::shared_ptr<Config::configuration> config = {});
    // The find library's form: the skip-local flag, a groups text and an
    // extra-addresses text (null or empty: the configured keys).
    mdns_listener(std::shared_ptr<Config::configuration> config, bool skip_local, const char* groups,
                  const char* extra_addresses);
    ~mdns_listener() override;

    uint32_t on_message(const mdns_message* m) override;
    void remote_updated() override;

    // A copy of the published list sorted by name (natural order, no case);
    // returns its length.
    std::size_t get_sources(std::vector<source_entry>& out);
    auto_reset_event& update_event() { return update_event_; }

    // Inspection for tests.
    uint32_t query_interval() const { return interval_; }
    uint32_t last_query_time() const { return last_query_; }
    std::size_t reader_count();
    // The bytes the instance table holds, and the most any one address holds.
    std::size_t table_bytes();
    std::size_t largest_node_bytes();
    std::size_t instance_count();
    // Addresses in the table.
    std::size_t node_count();

private:
    void construct(bool skip_local, const char* groups, const char* extra_addresses);
    bool merge_response(const std::vector<mdns_service_record>& announced, const std::vector<mdns_name>& withdrawn,
                        const mdns_message& m, uint32_t now, bool& published_changed);
    // Under the table lock: the node goes, with its bytes and its sender's count.
    void erase_node_locked(std::map<uint32_t, service_node>::iterator it);
    // Under the table lock: makes room for one more address (new_node) and
    // grow more bytes asked for by sender, never giving up keep; false when
    // nothing can go.
    bool make_room_locked(uint32_t now, uint32_t sender, bool new_node, std::size_t grow,
                          std::map<uint32_t, service_node>::const_iterator keep);
    void send_query();
    bool scan_interfaces();
    std::vector<source_entry> collect_sources();
    void refresh_sources();
    bool is_own_address(uint32_t host_order) const;
    bool group_allowed(const source_entry& e) const;

    std::atomic<uint32_t> last_query_{0};
    // The published list waits for a build; when the last one ran.
    std::atomic<bool> refresh_pending_{false};
    std::atomic<uint32_t> last_refresh_{0};
    std::atomic<uint32_t> interval_{2100000};
    mdns_name service_name_;
    std::mutex table_lock_;
    std::map<uint32_t, service_node> table_;
    std::size_t table_bytes_ = 0;
    // The addresses each sending host made, refreshed longest ago first.
    std::map<uint32_t, std::list<uint32_t>> senders_;
    // An announcement was dropped, or an address with live sources gave way,
    // since the last query: the next one goes out soon, so that what was
    // lost is heard again once the flood has passed.
    bool lost_since_query_ = false;
    std::mutex interface_lock_;
    uint32_t last_interface_scan_ = 0;
    std::vector<allowed_interface> interfaces_;
    std::mutex list_lock_;
    std::vector<source_entry> published_;
    auto_reset_event update_event_;
    std::vector<std::string> group_filter_;
    bool skip_local_ = false;
    std::mutex reader_lock_;
    std::vector<std::unique_ptr<service_list_reader>> readers_;
    uint8_t identity_[16] = {};
    std::shared_ptr<Config::configuration> config_;
};

}  // namespace Zurudezave::ZAV::Zivurav
