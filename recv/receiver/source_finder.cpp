#include "recv/receiver/source_finder.h"

#include <strings.h>

#include <cstring>

#include <chrono>
#include <mutex>
#include <shared_mutex>

namespace Zurudezave::ZAV::Zivurav {

namespace {

bool same_name(const std::string& a, const char* b) { return b && strcasecmp(a.c_str(), b) == 0; }

// Network order of an IPv4 address; 0 for other kinds.
uint32_t ipv4_of(const asio::ip::address& a)
{
    if (!a.is_v4()) return 0;
    const auto bytes = a.to_v4().to_bytes();
    uint32_t value;
    static_assert(sizeof(bytes) == sizeof(value));
    std::memcpy(&value, bytes.data(), sizeof(value));
    return value;
}

uint32_t pick(std::mt19937& random, const std::vector<asio::ip::address>& list)
{
    std::uniform_int_distribution<std::size_t> index(0, list.size() - 1);
    return ipv4_of(list[index(random)]);
}

}  // namespace

source_finder::source_finder() : random(std::random_device{}()) {}

void source_finder::start()
{
    std::call_once(start_once, [this] {
        listener = std::make_unique<mdns_listener>();
        servers = std::make_unique<tdns_listener>();
        {
            std::unique_lock lock(snapshot_lock);
            listener->get_sources(snapshot);
        }
        started_flag.store(true, std::memory_order_release);
    });
}

source_finder::~source_finder() = default;

bool find_source_address(source_finder* finder, std::string& name, std::string& address_text,
                         uint32_t& local_bind, uint32_t& source_ipv4, int& port)
{
    port = -1;
    local_bind = 0;
    source_ipv4 = 0;
    if (!finder) return false;
    finder->start();
    const bool by_name = !name.empty();
    if (finder->listener->update_event().wait_for(std::chrono::milliseconds(0))) {
        std::unique_lock lock(finder->snapshot_lock);
        finder->listener->get_sources(finder->snapshot);
    }
    {
        std::shared_lock lock(finder->snapshot_lock);
        for (const source_entry& e : finder->snapshot) {
            if (!e.valid) continue;
            const bool match = by_name ? same_name(name, e.name.c_str()) : e.connect_address == address_text;
            if (!match) continue;
            if (by_name) address_text = e.connect_address;
            else name = e.name;
            // The engine is shared by every lookup under the shared lock.
            static std::mutex random_lock;
            std::lock_guard guard(random_lock);
            if (e.local_addresses.size() > 1) local_bind = pick(finder->random, e.local_addresses);
            if (by_name) {
                if (e.extra_addresses.size() > 1) source_ipv4 = pick(finder->random, e.extra_addresses);
                else port = e.endpoint.port;
            }
            return true;
        }
    }
    size_t count = 0;
    const tdns_listener::source_record* records = finder->servers->get_sources(&count);
    if (!records) return false;
    bool found = false;
    for (size_t i = 0; i < count && !found; ++i) {
        if (by_name && same_name(name, records[i].name)) {
            address_text = records[i].address ? records[i].address : "";
            found = true;
        } else if (!by_name && records[i].address && address_text == records[i].address) {
            name = records[i].name ? records[i].name : "";
            found = true;
        }
    }
    finder->servers->release();
    return found;
}

}  // namespace Zurudezave::ZAV::Zivurav
