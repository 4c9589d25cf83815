#pragma once
// The portable decoder's block reconstruction: one block of decoded levels
// (natural order) becomes 64 samples, packed two rows per 16 bytes of the
// block's 128 bytes (row y at byte 32 * (y / 2) + 8 * (y % 2)), through the
// reference step of its mode, dequantisation, the DC level and the
// fixed-point inverse transform.
//
// Value 1 of a block equal to dc_only_marker says the block has no AC code:
// its true value is 0. The plain variant then fills the block from its DC.
#include <cstdint>

namespace vantrel {

inline constexpr std::int16_t dc_only_marker = 16384;

// The inverse transform of 64 dequantised coefficients (DC level included),
// in place, natural order in, samples (not yet clamped) out in natural order.
void inverse_dct(std::int16_t* block);

// The three variants. `dequant` holds 64 steps in 1/16 units; `reference`
// walks the slice's records (store and delta move it by 64 values; plain
// leaves it).
void reconstruct_block(std::int16_t* block, const std::int16_t* dequant);
void reconstruct_block_store(std::int16_t* block, const std::int16_t* dequant, std::int16_t*& reference);
void reconstruct_block_delta(std::int16_t* block, const std::int16_t* dequant, std::int16_t*& reference);

}  // namespace vantrel
