#pragma once
// The process-wide code tables of the intra codec, generated once from the
// code lists (code_list.h) and shared read-only by every coder, scanner and
// decoder. They are built on first use; `init_codec_tables` builds them at
// load time so that no coder pays for it later.
#include <array>
#include <cstdint>

namespace vantrel {

enum class e_block_kind : std::uint8_t { luma, cb, cr, alpha };

// Luma and alpha blocks use the luma DC codes, Cb and Cr the chroma ones.
constexpr bool uses_chroma_dc(e_block_kind kind) { return kind == e_block_kind::cb || kind == e_block_kind::cr; }

struct vlc_tables {
    // DC codes by (difference + 2048) & 4095, difference = predictor - DC.
    // Index 0 (difference -2048, which has no code) repeats the entry of -2047;
    // the block coders never look it up, they clamp the difference first.
    std::array<std::uint32_t, 4096> dc_luma_codes;
    std::array<std::uint8_t, 4096> dc_luma_lengths;
    std::array<std::uint32_t, 4096> dc_chroma_codes;
    std::array<std::uint8_t, 4096> dc_chroma_lengths;
    // Run/level codes with their sign bit, or the 24-bit escape: bits 8..31
    // the code bits in stream order, bits 0..7 the length. Index
    // (level + 2048) * 64 + run, run 0..63, level -2048..2047: the small
    // levels of every run, the ones most blocks use, lie together.
    std::array<std::uint32_t, 64 * 4096> ac_codes;

    // Alpha run codes: the skip code of k zero differences (k 0..127) then the
    // difference code of v (0..255), in stream order, and their lengths.
    std::array<std::array<std::uint32_t, 128>, 256> alpha_codes;
    std::array<std::array<std::uint8_t, 128>, 256> alpha_lengths;
    // Alpha decode tables by the next 10 stream bits: low byte the skip count
    // (alpha_run_decode) or difference (alpha_value_decode), high byte the bits
    // used. 0x3FF in alpha_run_decode is the end code 110.
    std::array<std::uint16_t, 1024> alpha_run_decode;
    std::array<std::uint16_t, 1024> alpha_value_decode;

    // The same alpha codes alone, as the fast writers append them: the run
    // code of n zero differences (n 0..127) and the value code of a
    // difference byte, each code word << 8 | length.
    std::array<std::uint32_t, 128> alpha_zero_run_codes;
    std::array<std::uint32_t, 256> alpha_value_codes;

    // Row frames' count of c pending flat macroblocks (c 0..30): k zero bits,
    // a one, then the low k bits of c + 1 first bit least significant, with
    // k = floor(log2(c + 1)). Five zero bits start no entry; they stand for
    // 31 more.
    std::array<std::uint16_t, 31> skip_run_codes;
    std::array<std::uint8_t, 31> skip_run_lengths;
};

// Bits the flagged form of a macroblock saves on a block against the plain
// form, by the block's flag 2 * (DC difference nonzero) + (some AC nonzero):
// an empty block's zero DC code and end code give way to the two bits 10, a
// DC-only block's end code to the two bits 11, and a block with AC
// coefficients pays the one bit 0. Luma and DCT-coded alpha take the first
// table, Cb and Cr the second.
inline constexpr std::array<std::int8_t, 4> block_flag_weights_luma = {5, -1, 2, -1};
inline constexpr std::array<std::int8_t, 4> block_flag_weights_chroma = {4, -1, 2, -1};

inline constexpr std::uint16_t alpha_end_entry = 0x3FF;
// The end code of an alpha half, 1 1 0 in stream order.
inline constexpr std::uint32_t alpha_end_code = 0b011;
inline constexpr unsigned alpha_end_length = 3;

// The tables, built on the first call (thread-safe).
const vlc_tables& codec_tables();

inline std::uint32_t ac_code_entry(const vlc_tables& t, unsigned run, int level) {
    return t.ac_codes[static_cast<unsigned>(level + 2048) * 64u + run];
}

// Load-time set-up: the code tables, then the bit tables of static_tables.h.
// Returns true; later calls change nothing.
bool init_codec_tables();

// The low n bits of value in reverse order.
std::uint32_t reverse_bits(std::uint32_t value, unsigned n);

}  // namespace vantrel
