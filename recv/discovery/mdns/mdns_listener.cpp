#include "recv/discovery/mdns/mdns_listener.h"

#include "platform/net/adapter_query.h"
#include "recv/discovery/mdns/mdns_clock.h"
#include "recv/discovery/mdns/mdns_engine.h"
#include "recv/discovery/mdns/mdns_footprint.h"
#include "recv/discovery/mdns/mdns_packet.h"
#include "recv/discovery/mdns/unicast_addresses.h"
#include "runtime/config/server_list.h"
#include "runtime/log/log.h"
#include "runtime/util/natural_compare.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

namespace Zurudezave::ZAV::Zivurav {

namespace {

constexpr uint32_t response_bit = 0x8000;
constexpr std::size_t query_close_length = 1300;
// The wait before a query is sent again after one failed, or after the
// table had to drop what was announced.
constexpr uint32_t retry_interval = 4000;
// The shortest time between two builds of the published list on responses.
constexpr uint32_t refresh_gap = 50;

bool starts_with(const std::string& s, const char* prefix, std::string& rest)
{
    const std::size_t n = std::strlen(prefix);
    if (s.compare(0, n, prefix) != 0) return false;
    rest = s.substr(n);
    return true;
}

// Leading blanks and a sign allowed, trailing characters ignored; clamped to int.
int decimal_of(const std::string& s)
{
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

uint64_t little_endian_u64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// What an entry holds on the heap beyond its place in its node's list.
std::size_t heap_of(const service_entry& e) { return heap_bytes(e.name) + heap_bytes(e.txt); }

// What a node costs before it holds anything: its place in the map, and its
// place in its sender's list.
constexpr std::size_t empty_node_bytes = sizeof(std::pair<const uint32_t, service_node>) + 4 * sizeof(void*) +
                                         heap_block_overhead + 2 * sizeof(void*) + sizeof(uint32_t) +
                                         heap_block_overhead;

bool txt_lists_differ(const std::vector<std::string>& old_list, const std::vector<std::string>& new_list)
{
    if (old_list.size() != new_list.size()) return true;
    for (const auto& s : old_list)
        if (std::find(new_list.begin(), new_list.end(), s) == new_list.end()) return true;
    return false;
}

}  // namespace

mdns_listener::mdns_listener(std::shared_ptr<Config::configuration> config) : config_(std::move(config))
{
    construct(false, nullptr, nullptr);
}

mdns_listener::mdns_listener(std::shared_ptr<Config::configuration> config, bool skip_local, const char* groups,
                             const char* extra_addresses)
    : config_(std::move(config))
{
    std::string g;
    if (groups && *groups) g = groups;
    else g = Config::configuration::find(config_.get(), "zav.groups.recv").text;
    group_filter_ = Config::split_server_list(g.c_str(), g.size());
    if (group_filter_.empty()) group_filter_.push_back("public");
    construct(skip_local, groups, extra_addresses);
}

void mdns_listener::construct(bool skip_local, const char*, const char* extra_addresses)
{
    skip_local_ = skip_local;
    service_name_ = zav_service_name();
    if (!config_) config_ = std::make_shared<Config::configuration>();

    const std::string ips = (extra_addresses && *extra_addresses)
                                ? std::string(extra_addresses)
                                : Config::configuration::find(config_.get(), "zav.networks.ips").text;
    for (const unicast_address& u : parse_unicast_addresses(ips)) {
        std::lock_guard<std::mutex> lock(reader_lock_);
        readers_.push_back(std::make_unique<service_list_reader>(this, u.address, u.port));
    }

    scan_interfaces();
    std::random_device rd;
    for (std::size_t i = 0; i < sizeof identity_; i += 4) {
        const uint32_t r = rd();
        std::memcpy(identity_ + i, &r, 4);
    }
    register_listener();
}

mdns_listener::~mdns_listener()
{
    unregister_listener();
    std::vector<std::unique_ptr<service_list_reader>> readers;
    {
        std::lock_guard<std::mutex> lock(reader_lock_);
        readers.swap(readers_);
    }
    // A reader stopping now may still call remote_updated; everything it
    // touches is still intact.
    while (!readers.empty()) readers.pop_back();
}

std::size_t mdns_listener::reader_count()
{
    std::lock_guard<std::mutex> lock(reader_lock_);
    return readers_.size();
}

uint32_t mdns_listener::on_message(const mdns_message* m)
{
    const uint32_t now = mdns_now_ms();
    uint32_t result = 1;
    bool published_changed = false;
    bool queried = false;

    if (m && m->source == mdns_message::interfaces_changed_source) {
        last_query_ = now;
        interval_ = 4000;
    } else if (m) {
        if (m->flags & response_bit) {
            std::vector<mdns_name> withdrawn;
            const auto announced = m->service_records(service_name_, now, &withdrawn);
            if ((!announced.empty() || !withdrawn.empty()) && merge_response(announced, withdrawn, *m, now, published_changed)) {
                last_query_ = now;
                interval_ = uint32_t(std::rand() & 63) + 63;
            }
        }
    } else {
        uint32_t d = 0xFFFFFFFFu;
        bool lost = false;
        {
            std::lock_guard<std::mutex> lock(table_lock_);
            lost = lost_since_query_;
            for (auto it = table_.begin(); it != table_.end();) {
                bool any_alive = false;
                for (auto& e : it->second.entries) {
                    if (!e.alive) continue;
                    const int32_t remaining = int32_t(e.expiry - now - 18);
                    if (remaining <= 0) {
                        e.alive = 0;
                        d = 0;
                    } else {
                        d = std::min(d, uint32_t(remaining));
                        any_alive = true;
                    }
                }
                // An address with nothing alive left holds no place.
                if (any_alive) ++it;
                else erase_node_locked(it++);
            }
        }
        // Sources dropped or pushed out by a flood are asked for again once
        // the flood lets a tick through, not only at the next scheduled query.
        const bool retry_lost = lost && now - last_query_ > retry_interval;
        if (d == 0 || last_query_ == 0 || now - last_query_ > interval_ || retry_lost) {
            if (last_query_ != 0) interval_ = 2'100'000;
            last_query_ = now;
            send_query();
            queried = true;
        }
        result = std::min(last_query_ + interval_ - now, d);
    }

    if (scan_interfaces()) {
        last_query_ = 0;
        interval_ = 4000;
        result = 4000;
    }
    // Building the list costs a pass over the whole table, so a flood of
    // responses builds it at most every refresh_gap ms; what changed in
    // between is published by the next message after the gap or the next
    // tick, whichever comes first.
    if (published_changed) refresh_pending_ = true;
    if (queried || (refresh_pending_ && (!m || now - last_refresh_ >= refresh_gap))) {
        refresh_pending_ = false;
        last_refresh_ = now;
        refresh_sources();
    }
    return result;
}

void mdns_listener::remote_updated() { refresh_sources(); }

bool mdns_listener::merge_response(const std::vector<mdns_service_record>& announced,
                                   const std::vector<mdns_name>& withdrawn, const mdns_message& m,
                                   uint32_t now, bool& published_changed)
{
    std::lock_guard<std::mutex> lock(table_lock_);
    bool result = false;
    // Whether the node and the table have room for grow more bytes; when not,
    // the node's entries that are no longer alive are let go first, and then
    // other addresses as a new address would push them out.
    auto room = [&](std::map<uint32_t, service_node>::iterator at, std::size_t grow) {
        service_node& node = at->second;
        auto fits = [&] { return node.bytes + grow <= max_node_bytes && table_bytes_ + grow <= max_table_bytes; };
        if (fits()) return true;
        std::size_t freed = 0;
        std::erase_if(node.entries, [&](const service_entry& e) {
            if (e.alive) return false;
            freed += heap_of(e);
            return true;
        });
        node.bytes -= freed;
        table_bytes_ -= freed;
        if (node.bytes + grow > max_node_bytes) return false;
        return make_room_locked(now, node.sender, false, grow, at);
    };
    for (const mdns_service_record& r : announced) {
        if (r.name.empty()) continue;
        service_entry fresh{r.name, r.ipv4, r.alive, r.port, r.expiry, m.txt_of(r.name)};
        auto found = table_.find(r.ipv4);
        if (found == table_.end()) {
            const auto owned = senders_.find(m.source);
            if (owned != senders_.end() && owned->second.size() >= max_nodes_per_sender) {
                log_printf("mDNS", "Too many mDNS addresses from one host, announcement dropped.");
                lost_since_query_ = true;
                continue;
            }
            if (!make_room_locked(now, m.source, true, empty_node_bytes, table_.end())) {
                log_printf("mDNS", "Too many mDNS sources, announcement dropped.");
                lost_since_query_ = true;
                continue;
            }
            std::list<uint32_t>& made = senders_[m.source];
            made.push_back(r.ipv4);
            found = table_.emplace(r.ipv4, service_node{{}, empty_node_bytes, m.source, now, std::prev(made.end())}).first;
            table_bytes_ += empty_node_bytes;
        }
        service_node& node = found->second;
        node.refreshed = now;
        // The newest in its sender's list.
        std::list<uint32_t>& made = senders_[node.sender];
        made.splice(made.end(), made, node.by_refresh);
        auto& entries = node.entries;
        auto same_name = std::find_if(entries.begin(), entries.end(),
                                      [&](const service_entry& e) { return labels_equal(e.name, r.name); });
        if (same_name != entries.end()) {
            service_entry& e = *same_name;
            if (e.alive != fresh.alive || (e.expiry == 0) != (fresh.expiry == 0) || e.ipv4 != fresh.ipv4 ||
                e.port != fresh.port)
                result = true;
            if (txt_lists_differ(e.txt, fresh.txt)) published_changed = true;
            e.ipv4 = fresh.ipv4;
            e.alive = fresh.alive;
            e.port = fresh.port;
            e.expiry = fresh.expiry;
            // The name is equal already; the TXT list is taken over when the
            // bounds allow it.
            if (fresh.alive && !fresh.txt.empty()) {
                const std::size_t old_heap = heap_bytes(e.txt), new_heap = heap_bytes(fresh.txt);
                if (new_heap <= old_heap || room(found, new_heap - old_heap)) {
                    // e is alive now and stays, but the room check may have
                    // moved it: it is found again.
                    service_entry& kept = *std::find_if(entries.begin(), entries.end(), [&](const service_entry& x) {
                        return labels_equal(x.name, r.name);
                    });
                    const std::size_t before = heap_bytes(kept.txt);
                    kept.txt = std::move(fresh.txt);
                    node.bytes = node.bytes - before + heap_bytes(kept.txt);
                    table_bytes_ = table_bytes_ - before + heap_bytes(kept.txt);
                } else {
                    log_printf("mDNS", "mDNS instance table full, new TXT strings dropped.");
                    lost_since_query_ = true;
                }
            }
            continue;
        }
        const std::size_t fresh_heap = heap_of(fresh);
        auto same_endpoint = std::find_if(entries.begin(), entries.end(), [&](const service_entry& e) {
            return e.ipv4 == r.ipv4 && e.port == r.port;
        });
        if (same_endpoint != entries.end()) {
            // The source took a new name.
            const std::size_t old_heap = heap_of(*same_endpoint);
            if (fresh_heap > old_heap && !room(found, fresh_heap - old_heap)) {
                log_printf("mDNS", "mDNS instance table full, announcement dropped.");
                lost_since_query_ = true;
                continue;
            }
            // The room check may have let dead entries go, this one among them.
            auto again = std::find_if(entries.begin(), entries.end(), [&](const service_entry& e) {
                return e.ipv4 == r.ipv4 && e.port == r.port;
            });
            const std::size_t now_old = again != entries.end() ? heap_of(*again) : 0;
            if (again != entries.end()) *again = std::move(fresh);
            else entries.push_back(std::move(fresh));
            node.bytes = node.bytes - now_old + fresh_heap;
            table_bytes_ = table_bytes_ - now_old + fresh_heap;
            published_changed = true;
            continue;
        }
        if (!room(found, fresh_heap + vector_growth_bytes(entries))) {
            log_printf("mDNS", "mDNS instance table full, announcement dropped.");
            lost_since_query_ = true;
            continue;
        }
        const std::size_t before = vector_block_bytes(entries);
        entries.push_back(std::move(fresh));
        const std::size_t grow = vector_block_bytes(entries) - before + fresh_heap;
        node.bytes += grow;
        table_bytes_ += grow;
        result = true;
    }
    for (const mdns_name& gone : withdrawn) {
        for (auto it = table_.begin(); it != table_.end();) {
            bool any_alive = false, hit = false;
            for (auto& e : it->second.entries) {
                if (e.alive && labels_equal(e.name, gone)) {
                    e.alive = 0;
                    hit = true;
                    result = true;
                }
                any_alive |= e.alive != 0;
            }
            if (hit && !any_alive) erase_node_locked(it++);
            else ++it;
        }
    }
    if (result) published_changed = true;
    return result;
}

void mdns_listener::erase_node_locked(std::map<uint32_t, service_node>::iterator it)
{
    table_bytes_ -= it->second.bytes;
    const auto owned = senders_.find(it->second.sender);
    if (owned != senders_.end()) {
        owned->second.erase(it->second.by_refresh);
        if (owned->second.empty()) senders_.erase(owned);
    }
    table_.erase(it);
}

bool mdns_listener::make_room_locked(uint32_t now, uint32_t sender, bool new_node, std::size_t grow,
                                     std::map<uint32_t, service_node>::const_iterator keep)
{
    const auto nodes_full = [&] { return new_node && table_.size() >= max_nodes; };
    const auto bytes_full = [&] { return table_bytes_ + grow > max_table_bytes; };
    const auto run_out = [now](const service_node& n) {
        return std::none_of(n.entries.begin(), n.entries.end(),
                            [now](const service_entry& e) { return e.alive && int32_t(e.expiry - now) > 0; });
    };
    // A host's address refreshed longest ago, other than keep.
    const auto oldest_of = [&](const std::list<uint32_t>& made) {
        for (uint32_t address : made) {
            const auto it = table_.find(address);
            if (it != table_.end() && it != keep) return it;
        }
        return table_.end();
    };
    const auto age = [&](std::map<uint32_t, service_node>::iterator it) { return now - it->second.refreshed; };
    while (nodes_full() || bytes_full()) {
        // An address whose entries have all run out goes first: nothing
        // listed is lost with it. The tick takes them out; of those it has
        // not seen yet, a host's oldest is the likeliest.
        auto victim = table_.end();
        for (const auto& [s, made] : senders_) {
            const auto it = oldest_of(made);
            if (it != table_.end() && run_out(it->second)) {
                victim = it;
                break;
            }
        }
        if (victim == table_.end()) {
            // Else the host that holds the most, in what is short, gives up
            // the address it refreshed longest ago; on a tie the asking host
            // gives way, else the host whose oldest is older.
            const bool by_bytes = !nodes_full();
            std::map<uint32_t, std::size_t> bytes;
            if (by_bytes)
                for (const auto& [address, node] : table_) bytes[node.sender] += node.bytes;
            const auto weight = [&](uint32_t s, const std::list<uint32_t>& made) {
                return by_bytes ? bytes[s] : made.size();
            };
            std::size_t best_weight = 0;
            uint32_t best_sender = 0;
            auto best = table_.end();
            for (const auto& [s, made] : senders_) {
                const auto candidate = oldest_of(made);
                if (candidate == table_.end()) continue;
                const std::size_t w = weight(s, made);
                bool better = best == table_.end() || w > best_weight;
                if (best != table_.end() && w == best_weight) {
                    if ((s == sender) != (best_sender == sender)) better = s == sender;
                    else better = age(candidate) > age(best);
                }
                if (better) {
                    best = candidate;
                    best_weight = w;
                    best_sender = s;
                }
            }
            // The asker itself holds the most and has nothing but keep to give.
            if (best == table_.end() || (keep != table_.end() && best_sender != sender &&
                                         by_bytes && bytes[sender] >= best_weight))
                return false;
            victim = best;
            lost_since_query_ = true;
        }
        erase_node_locked(victim);
    }
    return true;
}

std::size_t mdns_listener::node_count()
{
    std::lock_guard<std::mutex> lock(table_lock_);
    return table_.size();
}

std::size_t mdns_listener::table_bytes()
{
    std::lock_guard<std::mutex> lock(table_lock_);
    return table_bytes_;
}

std::size_t mdns_listener::largest_node_bytes()
{
    std::lock_guard<std::mutex> lock(table_lock_);
    std::size_t most = 0;
    for (const auto& [address, node] : table_) most = std::max(most, node.bytes);
    return most;
}

std::size_t mdns_listener::instance_count()
{
    std::lock_guard<std::mutex> lock(table_lock_);
    std::size_t n = 0;
    for (const auto& [address, node] : table_) n += node.entries.size();
    return n;
}

bool mdns_listener::is_own_address(uint32_t a) const
{
    return std::any_of(interfaces_.begin(), interfaces_.end(), [a](const allowed_interface& i) { return i.address == a; });
}

void mdns_listener::send_query()
{
    bool has_identity = false;
    for (uint8_t b : identity_) has_identity |= b != 0;
    std::this_thread::sleep_for(std::chrono::milliseconds((mdns_now_ms() & 1) | 2));

    bool sent_ok = true;
    auto finish = [&](mdns_packet& p) {
        if (has_identity) p.add_identity(little_endian_u64(identity_), little_endian_u64(identity_ + 8));
        if (!mdns_send(p)) sent_ok = false;
    };
    auto start = [&](mdns_packet& p) {
        p.set_header(0, 0);
        p.add_question(service_name_, mdns_type::ptr, 1);
    };

    std::lock_guard<std::mutex> il(interface_lock_);
    std::lock_guard<std::mutex> tl(table_lock_);
    // This query asks for whatever was lost before it.
    lost_since_query_ = false;
    const uint32_t now = mdns_now_ms();
    mdns_packet packet;
    bool open = false, any_answer = false, own_seen = false;
    for (const auto& [address, node] : table_) {
        if (is_own_address(address)) {
            if (own_seen) continue;
            own_seen = true;
        }
        for (const auto& e : node.entries) {
            // A name that cannot be written as it stands would spoil the
            // packet, and with it every later query.
            if (!e.alive || !name_encodable(e.name)) continue;
            if (!open) {
                start(packet);
                open = true;
            }
            const int32_t left = int32_t(e.expiry - now);
            packet.add_ptr_answer(service_name_, left > 0 ? uint32_t(left) / 1000u : 0u, e.name);
            any_answer = true;
            if (packet.length() >= query_close_length) {
                finish(packet);
                open = false;
            }
        }
    }
    if (open) finish(packet);
    if (!any_answer) {
        start(packet);
        finish(packet);
    }
    if (!sent_ok) interval_ = 4000;
}

bool mdns_listener::scan_interfaces()
{
    std::lock_guard<std::mutex> lock(interface_lock_);
    const uint32_t now = mdns_now_ms();
    if (uint32_t(now - last_interface_scan_) < 15000) return false;
    last_interface_scan_ = now;
    std::vector<platform::adapter_record> adapters;
    if (!platform::query_adapters(adapters)) return false;
    std::vector<allowed_interface> found;
    for (const auto& a : adapters) {
        if (!a.operational_up || !a.ipv4_enabled) continue;
        for (const auto& u : a.unicast_addresses) {
            if (u.family != AF_INET) continue;
            uint32_t net;
            std::memcpy(&net, u.bytes.data(), 4);
            const uint32_t address = ntohl(net);
            const uint32_t mask = u.prefix_length == 0 ? 0 : u.prefix_length >= 32 ? 0xFFFFFFFFu : 0xFFFFFFFFu << (32 - u.prefix_length);
            if (std::any_of(found.begin(), found.end(), [&](const allowed_interface& f) { return f.address == address; }))
                continue;
            found.push_back({address, mask, address & mask});
        }
    }
    std::sort(found.begin(), found.end(), [](const allowed_interface& x, const allowed_interface& y) { return x.address < y.address; });
    if (found == interfaces_) return false;
    interfaces_ = std::move(found);
    return true;
}

bool mdns_listener::group_allowed(const source_entry& e) const
{
    if (group_filter_.empty()) return true;
    for (const auto& g : e.groups)
        for (const auto& f : group_filter_)
            if (::strcasecmp(g.c_str(), f.c_str()) == 0) return true;
    return false;
}

std::vector<source_entry> mdns_listener::collect_sources()
{
    std::vector<source_entry> out;
    {
        std::lock_guard<std::mutex> lock(table_lock_);
        for (const auto& [address, node] : table_) {
            if (skip_local_ && (is_own_address(address) || address == 0x7F000001u)) continue;
            for (const auto& e : node.entries) {
                if (!e.alive) continue;
                source_entry s;
                s.name = e.name.front();
                s.endpoint.address = asio::ip::address_v4(address);
                s.endpoint.port = e.port;
                s.endpoint_text = format_endpoint(s.endpoint.address, e.port);
                s.valid = true;
                s.discovery_port = -1;
                for (const auto& i : interfaces_)
                    if ((address & i.mask) == i.network) s.local_addresses.push_back(asio::ip::address_v4(i.address));
                for (const auto& t : e.txt) {
                    std::string rest;
                    if (starts_with(t, "n=", rest)) s.name = rest;
                    else if (starts_with(t, "company=", rest)) s.company = rest;
                    else if (starts_with(t, "groups=", rest)) s.groups = Config::split_server_list(rest.c_str(), rest.size());
                    else if (starts_with(t, "discovery=", rest)) s.discovery_port = decimal_of(rest);
                    else if (t == "routing") s.routing = true;
                    else if (t == "routing_server") s.routing_server = true;
                }
                s.connect_address = s.endpoint_text;
                if (group_allowed(s)) out.push_back(std::move(s));
            }
        }
    }
    std::lock_guard<std::mutex> lock(reader_lock_);
    for (const auto& r : readers_)
        for (auto& s : r->copy_list())
            if (group_allowed(s)) out.push_back(std::move(s));
    return out;
}

void mdns_listener::refresh_sources()
{
    std::lock_guard<std::mutex> il(interface_lock_);
    std::lock_guard<std::mutex> ll(list_lock_);
    std::vector<source_entry> fresh = collect_sources();
    const bool same = fresh.size() == published_.size() &&
                      std::equal(fresh.begin(), fresh.end(), published_.begin(), [](const source_entry& a, const source_entry& b) {
                          return a.name == b.name && a.endpoint.port == b.endpoint.port;
                      });
    if (same) return;
    published_ = std::move(fresh);
    update_event_.set();
}

std::size_t mdns_listener::get_sources(std::vector<source_entry>& out)
{
    std::lock_guard<std::mutex> lock(list_lock_);
    out = published_;
    std::sort(out.begin(), out.end(), [](const source_entry& a, const source_entry& b) {
        return natural_compare_nocase(a.name.c_str(), b.name.c_str()) < 0;
    });
    return out.size();
}

}  // namespace Zurudezave::ZAV::Zivurav
