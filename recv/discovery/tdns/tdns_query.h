#pragma once
// The source list kept for one discovery server. The client's thread applies
// every document the server sends ("sources", "add_source",
// "remove_source"); readers look at the list under its lock.
#include "recv/discovery/tdns/discovery_source.h"
#include "recv/discovery/tdns/tdns_client.h"
#include "runtime/shared/srw_lock.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace Zurudezave::ZAV::tDNS {

class client::query {
public:
    // The most sources kept per server, and groups per source; a document
    // that would go past them is dropped and logged.
    static constexpr size_t max_sources = 16384;
    static constexpr size_t max_groups = 256;
    // The most bytes the list may hold, as counted by bytes_of: a server
    // document may be megabytes, so a count of sources alone does not bound
    // what a server can make us keep. 16 MiB holds the full count of sources
    // at about 1 KB each, far more than real names, groups and metadata take.
    static constexpr size_t max_bytes = size_t(16) << 20;
    static size_t bytes_of(const discovery_source& source);

    query() = default;
    ~query();
    query(const query&) = delete;
    query& operator=(const query&) = delete;

    // Applies one server document. A document that does not parse changes
    // nothing; notify runs after every document that has a root element,
    // unless the document was abandoned or dropped.
    void on_text(const char* text);

    // Replaces the client (destroying the one held first).
    void set_client(std::unique_ptr<client> c);
    void reset_client() { set_client(nullptr); }
    void set_notify(std::function<void()> notify) { notify_ = std::move(notify); }

    // The list; read it only while holding source_lock() (shared).
    Zivurav::srw_lock& source_lock() const { return lock_; }
    const std::vector<discovery_source>& sources() const { return sources_; }
    std::vector<discovery_source> snapshot() const;
    // What the list holds, by bytes_of; read it under source_lock().
    size_t bytes() const { return bytes_; }

private:
    std::unique_ptr<client> client_;
    mutable Zivurav::srw_lock lock_;
    std::vector<discovery_source> sources_;
    size_t bytes_ = 0;
    std::function<void()> notify_;
};

}  // namespace Zurudezave::ZAV::tDNS
