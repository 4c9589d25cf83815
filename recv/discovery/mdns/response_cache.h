#pragma once
// The engine's cache of service responses: normally one message per
// responder, holding that responder's instance sets, merged as new responses
// arrive and replayed to listeners that register later.
#include "recv/discovery/mdns/mdns_message.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

class response_cache {
public:
    // Copies kept per responder and in total, and the bytes they may hold
    // (counted as in mdns_footprint.h). A response that would need a copy or
    // bytes past a bound is dropped (a merge stops where it would pass one)
    // and logged: responses the merge cannot place would otherwise add a copy
    // each time. One responder may hold what one full message holds; the
    // total leaves room for many such hosts beside hundreds of plain ones.
    static constexpr std::size_t max_per_source = 8;
    static constexpr std::size_t max_messages = 256;
    static constexpr std::size_t max_source_bytes = max_message_bytes;
    static constexpr std::size_t max_bytes = 32u << 20;

    // Takes a fresh single-datagram message. True when the cache changed.
    bool offer(const mdns_message& m, uint32_t now);

    // Expires every cached message.
    void expire(uint32_t now);

    const std::vector<std::unique_ptr<mdns_message>>& messages() const { return messages_; }
    // Copies of the cached messages, for a replay outside the cache's owner.
    std::vector<std::unique_ptr<mdns_message>> snapshot() const;

    // The bytes the cached messages hold.
    std::size_t bytes() const { return bytes_; }

    void clear()
    {
        messages_.clear();
        sizes_.clear();
        bytes_ = 0;
    }

private:
    std::vector<std::unique_ptr<mdns_message>> messages_;
    std::vector<std::size_t> sizes_;  // byte_size() of each message
    std::size_t bytes_ = 0;
};

}  // namespace Zurudezave::ZAV::Zivurav
