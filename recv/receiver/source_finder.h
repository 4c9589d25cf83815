#pragma once
// The receive service's source finder: the mDNS listener with a sorted
// snapshot of its sources, a random engine that picks one of a source's
// addresses, and the discovery-server client; and the lookup of a source's
// address by name (or its name by address).
//
// The listener and the client start with the first lookup, not with the
// finder: a process whose receivers are all given their sources' addresses
// never asks the network for sources, and binds no mDNS socket.
#include "recv/discovery/mdns/mdns_listener.h"
#include "recv/discovery/tdns/source_entry.h"
#include "recv/discovery/tdns/tdns_listener.h"
#include "runtime/shared/srw_lock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

struct source_finder {
    source_finder();
    ~source_finder();
    source_finder(const source_finder&) = delete;
    source_finder& operator=(const source_finder&) = delete;

    // Starts the listener and the discovery-server client, once; every
    // lookup calls it first.
    void start();
    bool started() const { return started_flag.load(std::memory_order_acquire); }

    std::once_flag start_once;
    std::atomic<bool> started_flag{false};
    std::unique_ptr<mdns_listener> listener;
    srw_lock snapshot_lock;
    std::vector<source_entry> snapshot;
    std::mt19937 random;
    std::unique_ptr<tdns_listener> servers;
};

// With a name: the address text of the first valid source of that name (no
// case); without one: the name of the first source whose address text is the
// given one. local_bind and source_ipv4 (network order) are set when the
// source lists several local interfaces or addresses; port is -1 unless the
// record gave it. False when no source matches.
bool find_source_address(source_finder* finder, std::string& name, std::string& address_text,
                         uint32_t& local_bind, uint32_t& source_ipv4, int& port);

}  // namespace Zurudezave::ZAV::Zivurav
