#pragma once
// The bit reader that a macroblock row and its kernels share for one call of
// the kernel entry: least significant bit first, with a 128-bit look-ahead.
//
// The window is refilled on demand from the row's own bytes only: bytes past
// `size` read as zero bits and are never loaded from memory. Consuming past the
// end is not checked per bit; `past_end` (and the lasting `error` that the
// refill raises once the position has left the data) tell the kernels to stop,
// so a malformed row ends with an error instead of decoding invented bits.
#include <cstdint>
#include <cstring>

namespace vantrel {

struct row_bit_reader {
    // Keeps at least 30 loaded bits ahead of every peek: the longest single
    // step of a kernel (an escape behind two short codes) is 30 bits.
    static constexpr unsigned refill_threshold = 98;

    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;       // bytes of the row that may be read
    std::uint32_t byte_pos = 0;   // where the window was loaded
    std::uint32_t bit_count = 0;  // bits consumed since byte_pos
    unsigned __int128 window = 0; // next unread bit in bit 0
    std::uint8_t pending = 0;     // bits a DC-then-AC kernel decoded but left unconsumed
    bool error = false;           // the position has passed the end of the data

    // load_bit_reader: the reader at bit `bit_pos` of `size` bytes at `data`.
    void load(const std::uint8_t* d, std::uint32_t bytes, std::uint32_t bit_pos);
    // Moves whole bytes of bit_count into byte_pos and loads the window again.
    void reload() {
        const std::uint64_t next = std::uint64_t{byte_pos} + bit_count / 8;
        if (next + 16 <= size) {
            unsigned __int128 w;
            std::memcpy(&w, data + next, 16);
            byte_pos = static_cast<std::uint32_t>(next);
            window = w >> (bit_count % 8);
            bit_count %= 8;
            return;
        }
        reload_near_end();
    }
    // The last 15 bytes, with zero bits after them, or the lasting error.
    void reload_near_end();

    std::uint32_t peek32() const { return static_cast<std::uint32_t>(window); }
    std::uint32_t peek(unsigned n) const { return n == 0 ? 0 : peek32() & (0xFFFFFFFFu >> (32 - n)); }
    void consume(unsigned n) {
        window >>= n;
        bit_count += n;
        if (bit_count > refill_threshold) reload();
    }
    // Consumes n bits and reloads at once (the DC-only decoders, end of block).
    void consume_and_reload(unsigned n) {
        window >>= n;
        bit_count += n;
        reload();
    }
    std::uint32_t read(unsigned n) {
        const std::uint32_t v = peek(n);
        consume(n);
        return v;
    }

    // store_bit_position: the position in bits from `data` (64-bit, so that a
    // runaway position cannot wrap back into the data).
    std::uint64_t position() const { return std::uint64_t{byte_pos} * 8 + bit_count; }
    bool past_end() const { return error || position() > std::uint64_t{size} * 8; }

    // Moves the reader to bit `bit_pos` of its data with nothing pending, as
    // if it had consumed its way there; a position past the data raises the
    // lasting error as a reload there would.
    void seek(std::uint64_t bit_pos) {
        pending = 0;
        if (bit_pos / 8 > size) {
            byte_pos = size;
            bit_count = 8;
            reload_near_end();
            return;
        }
        byte_pos = static_cast<std::uint32_t>(bit_pos / 8);
        bit_count = static_cast<std::uint32_t>(bit_pos % 8);
        reload();
    }
};

// The reader that one block's AC codes are decoded with: the same bits as
// row_bit_reader, in a 64-bit buffer that a tight loop keeps in registers and
// refills after every step without a test of the bit count (at least 56 bits
// are loaded after each refill; a step takes at most 30). Bytes past the data
// read as zero bits and are never loaded.
struct block_bit_reader {
    const std::uint8_t* data;
    std::uint64_t size;      // bytes of the data
    std::uint64_t next;      // the byte the next refill loads from
    std::uint64_t buffer;    // next unread bit in bit 0
    unsigned count;          // bits of buffer that are loaded

    block_bit_reader(const std::uint8_t* d, std::uint32_t bytes, std::uint64_t bit_pos)
        : data(d), size(bytes), next(bit_pos / 8), buffer(0), count(0)
    {
        refill();
        buffer >>= bit_pos % 8;
        count -= static_cast<unsigned>(bit_pos % 8);
    }
    void refill() {
        std::uint64_t w;
        if (next + 8 <= size) std::memcpy(&w, data + next, 8);
        else w = load_near_end();
        buffer |= w << count;
        next += (63 - count) >> 3;
        count |= 56;
    }
    // The bytes left before the end, zero bits after them.
    std::uint64_t load_near_end() const {
        std::uint64_t w = 0;
        if (next < size) std::memcpy(&w, data + next, static_cast<std::size_t>(size - next));
        return w;
    }
    std::uint32_t peek32() const { return static_cast<std::uint32_t>(buffer); }
    void consume(unsigned n) {
        buffer >>= n;
        count -= n;
        refill();
    }
    std::uint64_t position() const { return next * 8 - count; }
    bool past_end() const { return position() > size * 8; }
};

}  // namespace vantrel
