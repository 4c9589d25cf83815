#pragma once
// The AVX2 rows of UYVY to 24-bit BGR, in _aa, _au, _ua, _uu order: 32
// pixels a step, then the baseline steps and pairs, the same bytes.
#include <cstdint>

namespace fxlib::bgr24_detail {

using wide_row = void (*)(const uint8_t*, uint8_t*, int32_t);
extern const wide_row rows601_avx2[4];
extern const wide_row rows709_avx2[4];

}  // namespace fxlib::bgr24_detail
