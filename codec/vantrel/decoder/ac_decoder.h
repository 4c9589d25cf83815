#pragma once
// The AC decoder: the run/level codes of one block after its DC, closed by the
// end-of-block code 0110. Called by the row decoders right after a DC-then-AC
// member, with the DC code's length pending.
//
// A stream cannot push it out of the block or keep it looping: twelve zero bits
// where a code starts, a run past scan position 63, and codes that run past the
// row's data fail the row (row_context::fail) and return at once.
#include <array>
#include <cstdint>

#include "codec/vantrel/decoder/kernel_set.h"

namespace vantrel {

// One entry of the 12-bit lookup.
struct ac_table_entry {
    std::int16_t level;   // signed level of a short code (sign bit inside the 12 bits)
    std::uint8_t run;
    std::uint8_t length;  // whole length with the sign bit, or one of the kinds below
};

inline constexpr std::uint8_t ac_kind_invalid = 0;     // twelve zero bits
inline constexpr std::uint8_t ac_kind_long = 0xF0;     // finish by the long table
inline constexpr std::uint8_t ac_kind_escape = 0xF1;   // 6-bit run, 12-bit level field
inline constexpr std::uint8_t ac_kind_end = 0xF2;      // end of block

// The kernel path's first lookup, by the next 10 bits only, so that the
// lookup of every step stays in the first-level cache beside the block and
// the data (the 12-bit tables fill it by themselves): the short codes that
// lie wholly in those bits, one or two of them, or one and the end of block,
// in one 8-byte entry. A lone code stores its level twice at the same
// position (delta 0), so a step stores two levels without a branch.
struct ac_pair_entry {
    std::uint8_t length;  // bits of the codes (and of the end of block behind them)
    std::uint8_t kind;    // one of the kinds below
    std::uint8_t run1;
    std::uint8_t delta2;  // the second level's position after the first (its run + 1, or 0)
    std::int16_t level1;
    std::int16_t level2;
};
inline constexpr std::uint8_t ac_pair_codes = 0;  // one or two codes
inline constexpr std::uint8_t ac_pair_end = 1;    // one code, then the end of block
inline constexpr std::uint8_t ac_pair_eob = 2;    // the end of block alone
inline constexpr std::uint8_t ac_pair_other = 3;  // a longer code, an escape or a fault: see `first`
inline constexpr unsigned ac_pair_bits = 10;

struct ac_code_table {
    std::array<ac_table_entry, 4096> first;  // by the next 12 bits
    // Codes longer than 12 bits begin with seven 0 bits; their bits 7..16
    // select the entry (level unsigned, its sign bit at length - 1).
    std::array<ac_table_entry, 1024> long_codes;
    // Where the 12 bits hold a short code and, wholly after it, another short
    // code or the end of block: that second code, `length` the bits of both
    // (0 when there is none; run ac_second_end for the end of block).
    std::array<ac_table_entry, 4096> second;
    std::array<ac_pair_entry, 1 << ac_pair_bits> pairs;
};

inline constexpr std::uint8_t ac_second_end = 0xFF;

ac_code_table build_ac_decode_table();
// Inline, so that the per-block loops test the guard in place of a call.
inline const ac_code_table& ac_decode_table()
{
    static const ac_code_table t = build_ac_decode_table();
    return t;
}

// Decodes the AC part of `block` (coefficients 1..63 zero on entry) from
// row.bits, starting at row.scan_position. Returns false when the row failed.
// On return the reader is just past the end-of-block code with nothing pending,
// and scan_position is one past the last coefficient stored (still 1 when the
// first code was the end of block).
bool decode_ac_coefficients(row_context& row, std::int16_t* block);

}  // namespace vantrel
