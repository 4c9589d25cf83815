#pragma once
// Block quantisers. A matrix entry is a multiplier in units of 1/32768
// (0 to 32767), applied with rounding halves up: (x * m + 16384) >> 15.
#include <cstdint>

namespace vantrel {

// (x * m + 16384) >> 15, low 16 bits.
constexpr std::int16_t quantise_value(std::int16_t x, std::int16_t m) {
    return static_cast<std::int16_t>((static_cast<std::int32_t>(x) * m + 16384) >> 15);
}

// The fused coder's step: quantise the transform output in natural order,
// then take 1024 off the DC with saturation (so a flat block of 128 has DC 0).
void quantise_coefficients(std::int16_t* block, const std::int16_t* matrix);

// The per-mode coders' three variants: 1024 off the DC (wrapping), quantise,
// then code the result as it is (quantise_block), also keep it in the
// reference record (quantise_block_store), or code its difference from the
// record and keep the new values (quantise_block_delta). Each moves the
// reference cursor on by one record of 64 values; quantise_block never
// touches the record.
void quantise_block(std::int16_t* block, const std::int16_t* matrix, std::int16_t*& reference);
void quantise_block_store(std::int16_t* block, const std::int16_t* matrix, std::int16_t*& reference);
void quantise_block_delta(std::int16_t* block, const std::int16_t* matrix, std::int16_t*& reference);

}  // namespace vantrel
