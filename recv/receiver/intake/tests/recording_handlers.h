/*
 * Turns each handler call into a record that owns its bytes, so a test can compare what arrived,
 * and in what order, once the calls are over.
 */
#pragma once
// Intake handlers that record what reaches them.
#include "recv/receiver/intake/intake_handlers.h"

#include <utility>
#include <vector>

namespace Zurudezave::ZAV::Zivurav::test {

struct delivered {
    e_message_kind kind;
    std::uint16_t version;
    std::vector<std::uint8_t> kind_header;
    std::vector<std::uint8_t> payload;
    bool from_multicast;
    bool operator==(const delivered&) const = default;
};

class recording_handlers final : public intake_handlers {
public:
    void video(message_view& m, bool from_multicast) override { record(m, from_multicast); }
    // Audio and metadata come without a multicast flag, so their records hold false.
    void audio(message_view& m) override { record(m, false); }
    void metadata(message_view& m) override { record(m, false); }
    void keep_first_transport(e_message_kind kind, e_source_type source) override
    {
        kept.emplace_back(kind, source);
    }

    std::vector<delivered> messages;
    std::vector<std::pair<e_message_kind, e_source_type>> kept;

private:
    void record(message_view& m, bool from_multicast)
    {
        // Both byte ranges are copied, so a record stays valid whatever happens to the message
        // after the handler returns.
        messages.push_back({m.kind(), m.version(), {m.kind_header.begin(), m.kind_header.end()},
                            {m.payload.begin(), m.payload.end()}, from_multicast});
    }
};

}  // namespace Zurudezave::ZAV::Zivurav::test
