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
    // Copies kept per responder and in total. A response that would need a
    // copy past either bound is dropped and logged: responses the merge
    // cannot place would otherwise add a copy each time.
    static constexpr std::size_t max_per_source = 8;
    static constexpr std::size_t max_messages = 256;

    // Takes a fresh single-datagram message. True when the cache changed.
    bool offer(const mdns_message& m, uint32_t now);

    // Expires every cached message.
    void expire(uint32_t now);

    const std::vector<std::unique_ptr<mdns_message>>& messages() const { return messages_; }
    // Copies of the cached messages, for a replay outside the cache's owner.
    std::vector<std::unique_ptr<mdns_message>> snapshot() const;

    void clear() { messages_.clear(); }

private:
    std::vector<std::unique_ptr<mdns_message>> messages_;
};

}  // namespace Zurudezave::ZAV::Zivurav
