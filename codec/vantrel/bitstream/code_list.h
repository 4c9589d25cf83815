#pragma once
// The code words of the block syntax, written once: every table the codec
// builds (the encoder's DC and AC tables, the scanner's length tables, the
// decoders' tables) derives from these lists.
#include <cstdint>
#include <span>

namespace vantrel {

// A code word as its stream bits: bit 0 is the first bit sent.
struct code_word {
    std::uint32_t bits = 0;
    std::uint8_t length = 0;
};

// One (run, level) pair of the run/level code set and its code word, without
// the sign bit that follows it in the stream.
struct ac_code_pair {
    std::uint8_t run = 0;
    std::uint8_t level = 0;
    code_word word;
};

// The 121 pairs that have a code word; every other pair is escaped.
std::span<const ac_code_pair> ac_code_pairs();

// The DC size code words (size 0 to 11) for luma and alpha blocks, and for
// chroma blocks.
code_word dc_size_code_luma(unsigned size);
code_word dc_size_code_chroma(unsigned size);

// End of block: 0110.
inline constexpr code_word end_of_block_code{0b0110, 4};
// The escape prefix 000001, followed by the run (6 bits) and level + 2048
// (12 bits), both least significant bit first: 24 bits in all.
inline constexpr code_word escape_code{0b100000, 6};
inline constexpr unsigned escape_length = 24;

// Builds a code word from its digits as printed ("0110": first digit first).
code_word code_word_from_digits(const char* digits);

}  // namespace vantrel
