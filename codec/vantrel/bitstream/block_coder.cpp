/*
 * Codes one block of 64 coefficients, held in scan order, as variable-length codes. code_block
 * replaces the DC by its difference from the predictor, lets write_block_codes emit the block,
 * then stores the DC a decoder will arrive at in both the block and the predictor. Calls that
 * share a predictor therefore depend on their order. A clamp does not stop the coding; it only
 * raises a bit in the returned status.
 */
#include "codec/vantrel/bitstream/block_coder.h"

#include <bit>

#include <emmintrin.h>

namespace vantrel {

namespace {

constexpr std::uint32_t end_of_block_entry = (0b0110u << 8) | 4u;

std::int16_t clamp_to(int value, int low, int high, std::uint16_t& status, std::uint16_t bit) {
    if (value < low) {
        status |= bit;
        return static_cast<std::int16_t>(low);
    }
    if (value > high) {
        status |= bit;
        return static_cast<std::int16_t>(high);
    }
    return static_cast<std::int16_t>(value);
}

// Bit j: scan position j + 1 holds a nonzero coefficient. Packing to bytes
// saturates, which keeps every nonzero value nonzero.
std::uint64_t nonzero_ac_mask(const std::int16_t* scan) {
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t zeros = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scan + 16 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scan + 16 * i + 8));
        const __m128i bytes = _mm_packs_epi16(a, b);
        zeros |= std::uint64_t(static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)))) << (16 * i);
    }
    // The inversion turns zero flags into nonzero flags. The shift drops the DC's flag and clears
    // bit 63, so a run is at most 62.
    return ~zeros >> 1;
}

}  // namespace

std::uint16_t write_block_codes(bit_writer& out, std::int16_t* scan, bool chroma_dc, const vlc_tables& t) {
    std::uint16_t status = 0;
    scan[0] = clamp_to(scan[0], dc_difference_min, dc_difference_max, status, e_status_dc_clamped);
    const unsigned dc_index = static_cast<unsigned>(scan[0] + 2048);
    if (chroma_dc) out.put(t.dc_chroma_codes[dc_index], t.dc_chroma_lengths[dc_index]);
    else out.put(t.dc_luma_codes[dc_index], t.dc_luma_lengths[dc_index]);

    std::uint64_t mask = nonzero_ac_mask(scan);
    unsigned position = 1;
    // With nonzero coefficients at positions 1 and 4 the mask is 0b1001: run 0 codes position 1,
    // the mask becomes 0b100, and run 2 from position 2 codes position 4.
    while (mask != 0) {
        const unsigned run = static_cast<unsigned>(std::countr_zero(mask));
        position += run;
        std::int16_t& level = scan[position];
        level = clamp_to(level, level_min, level_max, status, e_status_ac_clamped);
        out.put_entry(ac_code_entry(t, run, level));
        mask >>= run;
        mask >>= 1;
        ++position;
    }
    out.put_entry(end_of_block_entry);
    // Overflow is sticky in the writer, so this one test covers every put above.
    if (!out.ok()) status |= e_status_overflow;
    return status;
}

std::uint16_t code_block(bit_writer& out, std::int16_t* scan, std::int16_t& predictor, e_block_kind kind,
                         const vlc_tables& tables) {
    const int dc = scan[0];
    // The difference is formed in full: a wrapped difference would decode to
    // another DC than the one coded.
    std::uint16_t status = 0;
    const std::int16_t difference = clamp_to(predictor - dc, dc_difference_min, dc_difference_max, status,
                                             e_status_dc_clamped);
    scan[0] = difference;
    status |= write_block_codes(out, scan, uses_chroma_dc(kind), tables);
    // With predictor 3000 and DC 0 the difference is clamped to 2047, and the DC becomes 953.
    // Without a clamp this gives back the original DC exactly.
    const std::int16_t decoded_dc = static_cast<std::int16_t>(predictor - difference);
    scan[0] = decoded_dc;
    predictor = decoded_dc;
    return status;
}

}  // namespace vantrel
