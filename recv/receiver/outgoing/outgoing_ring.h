#pragma once
// The ring of messages waiting to go from a receiver to its source: 64
// slots, posted to lock-free by any number of threads and drained by the
// connection's client thread alone. Each slot's sequence says whose turn it
// is: slot i is free for the post with index i, then holds a message for the
// drain with index i, then is free again for post i + 64.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Zurudezave::ZAV::Zivurav {

class outgoing_ring {
public:
    static constexpr std::uint32_t slot_count = 64;

    struct entry {
        std::string text;
        std::int64_t timecode = 0;
        bool local = false;
    };

    outgoing_ring();
    ~outgoing_ring();
    outgoing_ring(const outgoing_ring&) = delete;
    outgoing_ring& operator=(const outgoing_ring&) = delete;

    // Any thread; never blocks. False when all 64 slots hold messages (or the
    // copy of the text cannot be made); the caller reports it.
    bool post(std::string_view text, std::int64_t timecode, bool local);

    // Client thread only: the oldest message, false when none is waiting.
    bool take(entry& out);

private:
    struct slot {
        std::atomic<std::uint32_t> sequence;
        bool local;
        std::int64_t timecode;
        std::string text;
    };

    std::unique_ptr<slot[]> slots_;
    std::atomic<std::uint32_t> write_{0};
    std::atomic<std::uint32_t> read_{0};
};

}  // namespace Zurudezave::ZAV::Zivurav
