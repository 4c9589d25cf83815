// DEFLATE blocks decoded one bit and one tree step at a time. Every read is
// checked against the data and every write against the caller's buffer.
#include "kelvo/opengl/inflater.h"

#include <cstring>

namespace Kelvo::OpenGL::png_detail {

namespace {

// Marks a child that no code has reached. It must exceed any stored value: with n at most 288 a
// node value stays below 2n = 576, so symbol() sees 32767 - n as a node out of range and stops.
constexpr std::uint32_t empty_slot = 32767;

// Indexed by symbol - 257, like length_extra: symbol 266 has base 13 and one extra bit, so it
// covers lengths 13 and 14.
constexpr unsigned short length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr unsigned char length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by the distance symbol: symbol 4 has base 5 and one extra bit, giving distance 5 or 6.
constexpr unsigned short distance_base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                              33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                              1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr unsigned char distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                              6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The stream sends the lengths of the code-length code in this order and may stop early; those not
// sent stay 0.
constexpr unsigned char code_length_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A canonical code as a node table: slots 2k and 2k + 1 are node k's
// children; a value below n is a symbol, n or more the node value - n.
struct tree {
    // Room for the largest alphabet; a smaller one uses only its first 2n slots.
    std::uint32_t slots[2 * 288];
    std::uint32_t n = 0;

    // Codes are given out by length, then by symbol: lengths {2, 1, 3, 3} yield 10, 0, 110 and
    // 111. No length may exceed max_length. An incomplete code still returns 0; its unused slots
    // stay empty and fail only when the data leads to them.
    int build(const unsigned* lengths, std::uint32_t count, unsigned max_length) {
        n = count;
        unsigned bl_count[16] = {}, next_code[16] = {};
        for (std::uint32_t s = 0; s < n; ++s) ++bl_count[lengths[s]];
        // Symbols of length 0 have no code; if counted, they would shift the first code of the
        // other lengths.
        bl_count[0] = 0;
        for (unsigned b = 1; b <= max_length; ++b) next_code[b] = (next_code[b - 1] + bl_count[b - 1]) << 1;
        for (std::uint32_t i = 0; i < 2 * n; ++i) slots[i] = empty_slot;
        std::uint32_t filled = 0, node = 0;
        for (std::uint32_t s = 0; s < n; ++s) {
            const unsigned len = lengths[s];
            if (!len) continue;
            const unsigned code = next_code[len]++;
            for (unsigned i = 0; i < len; ++i) {
                // The top bit of a code goes first, the order in which symbol() meets the bits.
                const unsigned bit = (code >> (len - i - 1)) & 1u;
                // A code for n symbols needs at most n - 1 inner nodes, numbered 0 to n - 2.
                if (node > n - 2) return 55;
                std::uint32_t& slot = slots[2 * node + bit];
                if (slot == empty_slot) {
                    if (i + 1 == len) {
                        slot = s;
                        node = 0;
                    } else {
                        // The root is node 0, so the first node made is 1; with n = 288 it is
                        // stored as 289.
                        ++filled;
                        slot = filled + n;
                        node = filled;
                    }
                } else {
                    node = slot - n;  // wraps when the slot holds a symbol: caught above
                }
            }
        }
        return 0;
    }
};

struct bit_reader {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::uint64_t pos = 0;  // in bits

    bool at_end() const { return (pos >> 3) >= size; }
    // `count` bits, least significant first; false when one lies past the data.
    bool read(unsigned count, unsigned& value) {
        value = 0;
        // With count 0 the loop is skipped, so a field without extra bits succeeds even at the end
        // of the data.
        for (unsigned i = 0; i < count; ++i) {
            if (at_end()) return false;
            value |= unsigned((data[pos >> 3] >> (pos & 7)) & 1u) << i;
            ++pos;
        }
        return true;
    }
    // Walks down from the root, one bit per level. Returns 0 with the symbol in value, 10 when the
    // data ends inside a code, or 11 when the bits lead to an empty slot.
    int symbol(const tree& t, unsigned& value) {
        std::uint32_t node = 0;
        for (;;) {
            if (at_end()) return 10;
            const unsigned bit = (data[pos >> 3] >> (pos & 7)) & 1u;
            ++pos;
            const std::uint32_t v = t.slots[2 * node + bit];
            if (v < t.n) {
                value = v;
                return 0;
            }
            node = v - t.n;
            if (node >= t.n) return 11;
        }
    }
};

// pos never passes need and carries on from block to block, so a match can copy bytes that an
// earlier block produced.
struct inflater {
    bit_reader in;
    unsigned char* out = nullptr;
    std::size_t need = 0;
    std::size_t pos = 0;
    tree literals, distances, code_lengths;

    int fixed_trees() {
        unsigned l[288], d[32];
        for (unsigned s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        for (unsigned s = 0; s < 32; ++s) d[s] = 5;
        if (int e = literals.build(l, 288, 15)) return e;
        return distances.build(d, 32, 15);
    }

    int dynamic_trees() {
        // The 14 bits of the three counts can spread over three bytes.
        if ((in.pos >> 3) + 2 >= in.size) return 49;
        unsigned hlit, hdist, hclen;
        if (!in.read(5, hlit) || !in.read(5, hdist) || !in.read(4, hclen)) return error_bits_past_data;
        // The counts now range over 257 to 288, 1 to 32 and 4 to 19, so both sets of lengths fit
        // in the 320 entries below.
        hlit += 257;
        hdist += 1;
        hclen += 4;
        unsigned cl[19] = {};
        for (unsigned i = 0; i < hclen; ++i)
            if (!in.read(3, cl[code_length_order[i]])) return error_bits_past_data;
        if (int e = code_lengths.build(cl, 19, 7)) return e;
        unsigned lengths[288 + 32] = {};
        const unsigned total = hlit + hdist;
        // Literal and distance lengths form one sequence, and a repeat may run across the border
        // between them, so they are split only after the loop.
        for (unsigned i = 0; i < total;) {
            unsigned s = 0;
            if (int e = in.symbol(code_lengths, s)) return e;
            if (s <= 15) {
                lengths[i++] = s;
                continue;
            }
            if (s == 16 && i == 0) return error_first_repeat;
            if (in.at_end()) return 50;
            unsigned extra = 0, repeat = 0, value = 0;
            int too_long = 0;
            if (s == 16) {
                if (!in.read(2, extra)) return error_bits_past_data;
                // Symbol 16 repeats the previous length 3 to 6 times; 17 and 18 write 3 to 10 and
                // 11 to 138 zeros.
                repeat = 3 + extra, value = lengths[i - 1], too_long = 13;
            } else if (s == 17) {
                if (!in.read(3, extra)) return error_bits_past_data;
                repeat = 3 + extra, too_long = 14;
            } else {
                if (!in.read(7, extra)) return error_bits_past_data;
                repeat = 11 + extra, too_long = 15;
            }
            if (i + repeat > total) return too_long;
            for (unsigned k = 0; k < repeat; ++k) lengths[i++] = value;
        }
        unsigned l[288] = {}, d[32] = {};
        std::memcpy(l, lengths, hlit * sizeof(unsigned));
        std::memcpy(d, lengths + hlit, hdist * sizeof(unsigned));
        // Symbol 256 ends a block; without a code for it the block could not end.
        if (l[256] == 0) return 64;
        if (int e = literals.build(l, 288, 15)) return e;
        return distances.build(d, 32, 15);
    }

    // Decodes one block body; sets `full` once the buffer is full.
    int body(bool& full) {
        for (;;) {
            unsigned s = 0;
            if (int e = in.symbol(literals, s)) return e;
            if (s == 256) return 0;
            if (s < 256) {
                if (pos >= need) {
                    full = true;
                    return 0;
                }
                out[pos++] = static_cast<unsigned char>(s);
                continue;
            }
            if (s > 285) continue;
            if (in.at_end()) return 51;
            unsigned extra = 0;
            if (!in.read(length_extra[s - 257], extra)) return error_bits_past_data;
            const std::size_t length = length_base[s - 257] + extra;
            unsigned ds = 0;
            if (int e = in.symbol(distances, ds)) return e;
            if (ds > 29) return 18;
            if (in.at_end()) return 51;
            if (!in.read(distance_extra[ds], extra)) return error_bits_past_data;
            const std::size_t distance = distance_base[ds] + extra;
            // pos is the number of bytes produced so far; a larger distance would read in front of
            // out.
            if (distance > pos) return error_distance_too_far;
            // The match is cut at the end of the buffer: with need 100 and pos 95, a length of 14
            // copies 5 bytes.
            const std::size_t n = length < need - pos ? length : need - pos;
            // Source and target may overlap: distance 1 repeats the last byte. The bytes must go
            // one by one in rising order, which memcpy does not promise.
            for (std::size_t k = 0; k < n; ++k, ++pos) out[pos] = out[pos - distance];
            if (pos == need) {
                full = true;
                return 0;
            }
        }
    }

    int run() {
        for (;;) {
            if (in.at_end()) return 52;
            unsigned final_block = 0, type = 0;
            if (!in.read(1, final_block) || !in.read(2, type)) return error_bits_past_data;
            if (type == 3) return 20;
            bool full = false;
            if (type == 0) {
                // Stored data starts at the next whole byte: bit position 11 gives byte 2.
                const std::uint64_t q = (in.pos + 7) >> 3;
                if (q + 4 >= in.size) return 52;
                const unsigned len = in.data[q] | unsigned(in.data[q + 1]) << 8;
                const unsigned nlen = in.data[q + 2] | unsigned(in.data[q + 3]) << 8;
                // nlen is the bitwise complement of len, so the two add up to 65535.
                if (len + nlen != 65535) return 21;
                if (q + 4 + len > in.size) return 23;
                const std::size_t n = len < need - pos ? len : need - pos;
                if (n) std::memcpy(out + pos, in.data + q + 4, n);
                pos += n;
                // Set only when bytes were cut off; an exact fit is caught by the size test below.
                full = n < len;
                in.pos = (q + 4 + len) * 8;
            } else {
                if (int e = type == 1 ? fixed_trees() : dynamic_trees()) return e;
                if (int e = body(full)) return e;
            }
            // With need 0 the size test holds from the start, so it is left out then, and blocks
            // are read until one has a byte to store or the final one ends.
            if (full || (pos == need && need > 0)) return 0;
            if (final_block) return pos == need ? 0 : error_short_stream;
        }
    }
};

}  // namespace

int inflate(unsigned char* out, std::size_t need, const unsigned char* data, std::size_t size) {
    inflater s;
    s.in.data = data;
    s.in.size = size;
    s.out = out;
    s.need = need;
    return s.run();
}

}  // namespace Kelvo::OpenGL::png_detail
