/*
 * Turns a requested quality into the tables the coders multiply by. representable_quality first
 * moves the request to a quality whose scale the quantiser has, and build_quantiser_tables then
 * fills the tables from that result without rounding again. A quality that skips the first call
 * gets tables for its raw scale.
 */
#include "codec/vantrel/frame/quantiser_tables.h"

#include <algorithm>

namespace vantrel {

const std::array<std::uint8_t, 64> default_intra_matrix{
    8,  16, 19, 22, 26, 27, 29, 34,
    16, 16, 22, 24, 27, 29, 34, 37,
    19, 22, 26, 27, 29, 34, 34, 38,
    22, 22, 26, 27, 29, 34, 37, 40,
    22, 26, 27, 29, 32, 35, 40, 48,
    26, 27, 29, 32, 35, 40, 48, 58,
    26, 27, 29, 34, 38, 46, 56, 69,
    27, 29, 35, 38, 46, 56, 69, 83,
};

const std::array<std::uint8_t, 31> nonlinear_quantiser_scale{
    1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18, 20, 22, 24,
    28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112,
};

int representable_quality(int quality)
{
    const int s = 100 - std::max(quality, 52);
    if (s <= 0) return 99;
    // s is at most 48 here, so even values return at once and only odd ones reach the table. An
    // odd s above 7 has no entry and moves to the next even one: quality 91 gives s = 9, becomes
    // 10 and returns 90.
    if (s % 2 == 0 && s <= 62) return 100 - s;
    for (int entry : nonlinear_quantiser_scale) {
        if (entry == s) return 100 - s;
        if (entry > s) return 100 - (s + 1);
    }
    return 100 - s;
}

void build_quantiser_tables(int representable, quantiser_tables& out)
{
    const int s = 100 - representable;
    for (int i = 0; i < 64; ++i) {
        // The step is matrix * s / 16, so s must not be 0. Entry 0, the DC, keeps step 1 at any
        // quality.
        const double step = i == 0 ? 1.0 : default_intra_matrix[i] * 2.0 * s * 0.03125;
        out.decode_quant[i] = std::int16_t(i == 0 ? 16 : default_intra_matrix[i] * s);
        out.recip_quant[i] = 1.0f / float(step);
        const double multiplier = (65536.0 / step + 0.5) * 0.5;
        // A step of 1 gives 32768, one more than int16 holds, hence the cap; a step of 2 gives
        // 16384.
        out.encode_quant[i] = std::int16_t(std::min(32767.0, double(std::int64_t(multiplier))));
    }
}

}  // namespace vantrel
