#include "recv/discovery/mdns/response_cache.h"

#include "recv/runtime/log/log.h"

namespace Zurudezave::ZAV::Zivurav {

bool response_cache::offer(const mdns_message& m, uint32_t now)
{
    if (!m.is_service_response()) return false;
    std::size_t from_source = 0;
    mdns_message* first = nullptr;
    for (auto& c : messages_) {
        if (c->source != m.source) continue;
        if (!first) first = c.get();
        ++from_source;
    }
    if (first && first->merge(m, now)) return true;
    if (m.answers.front().ttl <= 1) return false;
    if (from_source >= max_per_source || messages_.size() >= max_messages) {
        log_printf("mDNS", "Response cache full, response from %u.%u.%u.%u dropped.", m.source & 0xFF,
                   (m.source >> 8) & 0xFF, (m.source >> 16) & 0xFF, m.source >> 24);
        return false;
    }
    messages_.push_back(std::make_unique<mdns_message>(m));
    return true;
}

void response_cache::expire(uint32_t now)
{
    for (auto& c : messages_) c->expire(now);
}

std::vector<std::unique_ptr<mdns_message>> response_cache::snapshot() const
{
    std::vector<std::unique_ptr<mdns_message>> out;
    out.reserve(messages_.size());
    for (const auto& c : messages_) out.push_back(std::make_unique<mdns_message>(*c));
    return out;
}

}  // namespace Zurudezave::ZAV::Zivurav
