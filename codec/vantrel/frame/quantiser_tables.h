#pragma once
// Quality to quantiser: a quality q from 51 to 99 scales the MPEG-2 default
// intra matrix by s = 100 - q, using only the scales the MPEG-2 quantiser can
// express, so that transcoding can carry coefficients over unchanged.
#include <array>
#include <cstdint>

namespace vantrel {

// The default intra quantiser matrix of ISO/IEC 13818-2, raster order.
extern const std::array<std::uint8_t, 64> default_intra_matrix;
// The quantiser_scale values of q_scale_type 1 for codes 1..31.
extern const std::array<std::uint8_t, 31> nonlinear_quantiser_scale;

// The quality actually used for a requested one.
int representable_quality(int quality);

// The three tables a quality gives the coders.
struct quantiser_tables {
    alignas(16) std::array<float, 64> recip_quant{};        // reciprocal steps
    alignas(16) std::array<std::int16_t, 64> encode_quant{};  // encoder's 16.16 multipliers, halved
    alignas(16) std::array<std::int16_t, 64> decode_quant{};  // decoder's dequantiser steps
};

// The tables of a representable quality (51..99 are taken as they are).
void build_quantiser_tables(int representable, quantiser_tables& out);

}  // namespace vantrel
