#pragma once
// The DC decoders: a block's DC is coded as a size code and `size` extra bits,
// a difference d from the component's predictor; the new DC is predictor - d.
// Luma and alpha use the luma size codes, Cb and Cr the chroma ones.
#include <array>
#include <cstdint>

#include "codec/vantrel/decoder/kernel_set.h"

namespace vantrel {

// Second level of a DC code table, one entry per size category s (0..11).
struct dc_size_entry {
    std::uint16_t lengths;     // code length in the low byte, code length + s in the high byte
    std::uint16_t offset;      // 1 - 2^s as a 16-bit two's complement number (0 for s = 0)
    std::uint16_t sign_mask;   // 2^(s-1) (0 for s = 0)
    std::uint16_t value_mask;  // 2^s - 1
};

// First level: the size that the next `index_bits` stream bits begin with.
struct dc_code_table {
    unsigned index_bits;                  // 9 for luma, 10 for chroma
    std::array<std::uint8_t, 1024> size;  // by the next index_bits bits
    std::array<dc_size_entry, 12> sizes;
};

dc_code_table build_dc_luma_code_table();
dc_code_table build_dc_chroma_code_table();
// Inline, so that the per-block decoders test the guard in place of a call.
inline const dc_code_table& dc_luma_code_table()
{
    static const dc_code_table t = build_dc_luma_code_table();
    return t;
}
inline const dc_code_table& dc_chroma_code_table()
{
    static const dc_code_table t = build_dc_chroma_code_table();
    return t;
}

// Decodes the difference at the start of `window` (first bit in bit 0);
// `total` receives the code's whole length (size code and extra bits).
inline std::int16_t decode_dc_difference(const dc_code_table& table, std::uint32_t window, unsigned& total)
{
    const dc_size_entry& e = table.sizes[table.size[window & ((1u << table.index_bits) - 1)]];
    const unsigned code_length = e.lengths & 0xFF;
    total = e.lengths >> 8;
    const auto v = std::uint16_t((window >> code_length) & e.value_mask);
    return std::int16_t((v & e.sign_mask) ? v : std::uint16_t(v + e.offset));
}

// The DC-only members.
void decode_dc_y(row_context& row, std::int16_t* block);
void decode_dc_cb(row_context& row, std::int16_t* block);
void decode_dc_cr(row_context& row, std::int16_t* block);
void decode_dc_a(row_context& row, std::int16_t* block);
// The DC-then-AC members.
void decode_dc_y_then_ac(row_context& row, std::int16_t* block);
void decode_dc_cb_then_ac(row_context& row, std::int16_t* block);
void decode_dc_cr_then_ac(row_context& row, std::int16_t* block);
void decode_dc_a_then_ac(row_context& row, std::int16_t* block);

}  // namespace vantrel
