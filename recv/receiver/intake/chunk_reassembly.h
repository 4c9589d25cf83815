#pragma once
// Reassembly of messages that the source sent in pieces (chunk messages),
// one message in assembly per chunk slot. What the slots hold together is
// bounded in bytes; memory grows with the bytes that arrived, never with the
// total a chunk announces.
#include "recv/receiver/intake/intake_limits.h"
#include "recv/receiver/intake/intake_result.h"
#include "recv/receiver/intake/message_view.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

class chunk_reassembly {
public:
    using complete_handler = std::function<e_intake_result(message_view& carried)>;

    explicit chunk_reassembly(intake_limits limits = {}) : limits_(limits) {}

    // Adds a descrambled chunk message (kind header: offset 8 the carried
    // message's total length, offset 12 the slot). When its slot then holds
    // the whole carried message, hands it to complete under the chunk lock
    // and frees the slot; a carried chunk is dropped. A chunk whose kind
    // header is too short is dropped. Failed, with the slot emptied, for a
    // total outside 12 to the message bound, a total that changes within a
    // slot, a piece that runs past its total, a carried message whose own
    // lengths do not add up to the total, or slots that would pass their
    // byte bound.
    e_intake_result add(const message_view& chunk, const complete_handler& complete);

    // Frees every slot (disconnect). Not to be called from a complete handler.
    void clear();

    std::uint64_t held_bytes() const;
    std::size_t slots_in_use() const;

private:
    struct slot {
        std::vector<std::uint8_t> data;  // capacity counted in held_
        std::uint32_t total = 0;
        std::chrono::steady_clock::time_point started;
        std::chrono::steady_clock::time_point ended;
    };

    void erase_locked(std::map<std::uint16_t, slot>::iterator it);
    bool grow_locked(slot& s, std::uint64_t needed);

    intake_limits limits_;
    mutable std::mutex lock_;
    std::map<std::uint16_t, slot> slots_;
    std::uint64_t held_ = 0;
};

}  // namespace Zurudezave::ZAV::Zivurav
