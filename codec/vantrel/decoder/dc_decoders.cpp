/*
 * Builds the two-level DC tables and decodes a block's DC against the running predictor of its
 * component. The size code selects an entry that holds the lengths, masks and offset needed to
 * turn the extra bits into a signed difference. The DC-only members consume their code at once,
 * while the DC-then-AC members also clear the block and leave the code's length pending for the AC
 * decoder.
 */
#include "codec/vantrel/decoder/dc_decoders.h"

#include <emmintrin.h>

#include <cstring>

#include "codec/vantrel/bitstream/code_list.h"

namespace vantrel {

namespace {

// `index_bits` must be no less than the longest size code, or the shift that counts the filler
// indexes would be negative.
dc_code_table build_dc_table(code_word (*size_code)(unsigned), unsigned index_bits)
{
    dc_code_table t{};
    t.index_bits = index_bits;
    for (unsigned s = 0; s < 12; ++s) {
        const code_word c = size_code(s);
        // Every index whose first bits are the size code takes that size.
        for (unsigned rest = 0; rest < (1u << (index_bits - c.length)); ++rest)
            t.size[c.bits | (rest << c.length)] = std::uint8_t(s);
        auto& e = t.sizes[s];
        e.lengths = std::uint16_t(c.length | ((c.length + s) << 8));
        // Extra bits with a clear top bit stand for negative differences. For s = 3 the offset is
        // -7 and the sign mask 4: extra bits 2 give 2 - 7 = -5, while 5 stays 5.
        e.offset = s ? std::uint16_t(1 - (1 << s)) : 0;
        e.sign_mask = s ? std::uint16_t(1u << (s - 1)) : 0;
        e.value_mask = std::uint16_t((1u << s) - 1);
    }
    return t;
}

template <const dc_code_table& (*table)(), int component, bool then_ac>
void decode_dc(row_context& row, std::int16_t* block)
{
    unsigned total = 0;
    const std::int16_t d = decode_dc_difference(table(), row.bits.peek32(), total);
    auto& pred = row.k.dc_predictors[component];
    // The difference is subtracted and the result cut to 16 bits: predictor 1024 and d = -5 give
    // 1029.
    const auto dc = std::int16_t(std::uint16_t(pred) - std::uint16_t(d));
    pred = std::uint16_t(dc);
    if constexpr (then_ac) {
        // Eight stores, the DC in the first: written out so that the
        // compiler keeps them and makes no string store of the clear, whose
        // start-up costs more than the whole block.
        const __m128i zero = _mm_setzero_si128();
        auto* lines = reinterpret_cast<__m128i*>(block);
        // The cast to unsigned keeps the upper half of the 32-bit value zero; a negative DC would
        // otherwise be sign-extended and put -1 in coefficient 1.
        _mm_storeu_si128(lines, _mm_cvtsi32_si128(std::uint16_t(dc)));
        _mm_storeu_si128(lines + 1, zero);
        _mm_storeu_si128(lines + 2, zero);
        _mm_storeu_si128(lines + 3, zero);
        _mm_storeu_si128(lines + 4, zero);
        _mm_storeu_si128(lines + 5, zero);
        _mm_storeu_si128(lines + 6, zero);
        _mm_storeu_si128(lines + 7, zero);
        row.scan_position = 1;
        // The code is not consumed yet: decode_ac_coefficients adds `pending` to the reader's
        // position to find the first AC code.
        row.bits.pending = std::uint8_t(total);
    } else {
        block[0] = dc;
        row.bits.consume_and_reload(total);
    }
}

}  // namespace

dc_code_table build_dc_luma_code_table() { return build_dc_table(dc_size_code_luma, 9); }
dc_code_table build_dc_chroma_code_table() { return build_dc_table(dc_size_code_chroma, 10); }

void decode_dc_y(row_context& row, std::int16_t* block) { decode_dc<dc_luma_code_table, 0, false>(row, block); }
void decode_dc_cb(row_context& row, std::int16_t* block) { decode_dc<dc_chroma_code_table, 1, false>(row, block); }
void decode_dc_cr(row_context& row, std::int16_t* block) { decode_dc<dc_chroma_code_table, 2, false>(row, block); }
void decode_dc_a(row_context& row, std::int16_t* block) { decode_dc<dc_luma_code_table, 3, false>(row, block); }
void decode_dc_y_then_ac(row_context& row, std::int16_t* block) { decode_dc<dc_luma_code_table, 0, true>(row, block); }
void decode_dc_cb_then_ac(row_context& row, std::int16_t* block) { decode_dc<dc_chroma_code_table, 1, true>(row, block); }
void decode_dc_cr_then_ac(row_context& row, std::int16_t* block) { decode_dc<dc_chroma_code_table, 2, true>(row, block); }
void decode_dc_a_then_ac(row_context& row, std::int16_t* block) { decode_dc<dc_luma_code_table, 3, true>(row, block); }

}  // namespace vantrel
