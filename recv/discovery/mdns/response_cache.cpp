/*
 * Keeps service responses by sender: a new one is first merged into the sender's earliest message,
 * and is stored as a separate copy only when the merge changes nothing. messages_ and sizes_ run
 * in parallel by index, and bytes_ is the sum of sizes_; each change has to keep the three in
 * step.
 */
#include "recv/discovery/mdns/response_cache.h"

#include "runtime/log/log.h"

#include <algorithm>

namespace Zurudezave::ZAV::Zivurav {

namespace {

void log_dropped(uint32_t source)
{
    // The source is in network order, so on a little-endian machine its lowest byte is the first
    // octet: 0x0201A8C0 prints as 192.168.1.2.
    log_printf("mDNS", "Response cache full, response from %u.%u.%u.%u dropped.", source & 0xFF,
               (source >> 8) & 0xFF, (source >> 16) & 0xFF, source >> 24);
}

}  // namespace

bool response_cache::offer(const mdns_message& m, uint32_t now)
{
    if (!m.is_service_response()) return false;
    std::size_t from_source = 0, source_bytes = 0, first = messages_.size();
    for (std::size_t i = 0; i < messages_.size(); ++i) {
        if (messages_[i]->source != m.source) continue;
        if (first == messages_.size()) first = i;
        ++from_source;
        source_bytes += sizes_[i];
    }
    const std::size_t room = std::min(max_bytes - std::min(max_bytes, bytes_),
                                      max_source_bytes - std::min(max_source_bytes, source_bytes));
    if (first < messages_.size()) {
        std::size_t& size = sizes_[first];
        const std::size_t before = size;
        const bool merged = messages_[first]->merge(m, now, size, before + room);
        // Adjusted before the result is looked at, so the total follows the size whatever the
        // merge reports.
        bytes_ = bytes_ - before + size;
        if (merged) return true;
    }
    // A withdrawal that matched nothing has nothing to remove and is not worth a copy. front() is
    // valid because is_service_response requires an answer.
    if (m.answers.front().ttl <= 1) return false;
    if (from_source >= max_per_source || messages_.size() >= max_messages) {
        log_dropped(m.source);
        return false;
    }
    auto copy = std::make_unique<mdns_message>(m);
    const std::size_t size = copy->byte_size();
    if (size > room) {
        log_dropped(m.source);
        return false;
    }
    // Reserving first means the second push_back cannot throw, so no message is left without its
    // size.
    sizes_.reserve(messages_.size() + 1);
    messages_.push_back(std::move(copy));
    sizes_.push_back(size);
    bytes_ += size;
    return true;
}

void response_cache::expire(uint32_t now)
{
    for (std::size_t i = 0; i < messages_.size(); ++i) {
        const std::size_t records = messages_[i]->record_count();
        messages_[i]->expire(now);
        // Counted again only when something went.
        if (messages_[i]->record_count() == records) continue;
        const std::size_t size = messages_[i]->byte_size();
        bytes_ = bytes_ - sizes_[i] + size;
        sizes_[i] = size;
    }
}

std::vector<std::unique_ptr<mdns_message>> response_cache::snapshot() const
{
    std::vector<std::unique_ptr<mdns_message>> out;
    out.reserve(messages_.size());
    // Deep copies, so later merges and expiry do not alter what the caller holds.
    for (const auto& c : messages_) out.push_back(std::make_unique<mdns_message>(*c));
    return out;
}

}  // namespace Zurudezave::ZAV::Zivurav
