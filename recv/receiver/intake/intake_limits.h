#pragma once
// What one connection's message intake may hold for a peer, in bytes.
#include <cstdint>

namespace Zurudezave::ZAV::Zivurav {

struct intake_limits {
    // Largest message taken from the control stream, and largest message a
    // chunk stream may carry: header, kind header and payload. The largest
    // real messages are compressed video frames; this is the bound the
    // multi-TCP transport keeps for its messages too, so a frame that one
    // transport carries fits every other.
    std::uint64_t max_message_bytes = 256u << 20;
    // All chunk slots of a connection together, counted in the bytes their
    // buffers hold plus chunk_slot_overhead per slot: one message of the
    // largest size in assembly and 16 MiB for the small ones (audio,
    // metadata) that other slots carry meanwhile.
    std::uint64_t max_chunk_bytes = (256u << 20) + (16u << 20);
};

// What a slot in use costs beyond its buffer (its entry and the allocator's
// bookkeeping), charged to max_chunk_bytes, so that many slots of one byte
// each cannot hold more than the bound either.
inline constexpr std::uint64_t chunk_slot_overhead = 128;

// Bytes kept after the end of a message in the intake's own buffers, so that
// a reader of whole words near the end stays inside the block.
inline constexpr std::uint64_t message_padding = 32;

}  // namespace Zurudezave::ZAV::Zivurav
