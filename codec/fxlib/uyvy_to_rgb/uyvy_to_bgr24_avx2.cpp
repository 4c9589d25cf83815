// UYVY to 24-bit BGR on AVX2: the baseline's 16-pixel step on both 128-bit
// lanes at once (its shuffles and multiply-adds stay within a lane), lane 0
// taking pixels 0-15 and lane 1 pixels 16-31 of a 32-pixel step; the baseline
// steps and pairs finish the row.
#include "codec/fxlib/uyvy_to_rgb/uyvy_bgr24_paths.h"
#include "codec/fxlib/uyvy_to_rgb/uyvy_bgr24_row.h"

#include <immintrin.h>

namespace fxlib::bgr24_detail {

namespace {

inline __m128i load128(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The 16 source bytes at p in lane 0 and those at p + 32 in lane 1.
inline __m256i load_lanes(const uint8_t* p)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load128(p)), load128(p + 32), 1);
}

template <const matrix& M>
void wide_row_of(const uint8_t* src, uint8_t* dst, int32_t count)
{
    if (count < 2) return;
    const ptrdiff_t n = count;
    ptrdiff_t i = 0;
    if (n >= 8) {
        const step_constants<lanes128> c = make_constants<lanes128, M>();
        if (n >= 32) {
            const step_constants<lanes256> w = make_constants<lanes256, M>();
            for (; n - i >= 32; i += 32) {
                __m256i o0, o1, o2;
                step16<lanes256, M>(w, load_lanes(src + 2 * i), load_lanes(src + 2 * i + 16), o0, o1, o2);
                store48(dst + 3 * i, _mm256_castsi256_si128(o0), _mm256_castsi256_si128(o1),
                        _mm256_castsi256_si128(o2));
                store48(dst + 3 * i + 48, _mm256_extracti128_si256(o0, 1), _mm256_extracti128_si256(o1, 1),
                        _mm256_extracti128_si256(o2, 1));
            }
        }
        if (n - i >= 16) {
            __m128i o0, o1, o2;
            step16<lanes128, M>(c, load128(src + 2 * i), load128(src + 2 * i + 16), o0, o1, o2);
            store48(dst + 3 * i, o0, o1, o2);
            i += 16;
        }
        if (n - i >= 8) {
            __m128i out0, out1;
            step8<M>(c, load128(src + 2 * i), out0, out1);
            store24(dst + 3 * i, out0, out1);
            i += 8;
        }
    }
    pairs<M>(src + 2 * i, dst + 3 * i, (n - i) / 2);
}

}  // namespace

// The 256-bit loads are unaligned in every variant; alignment changes no byte.
const wide_row rows601_avx2[4] = {wide_row_of<bt601>, wide_row_of<bt601>, wide_row_of<bt601>, wide_row_of<bt601>};
const wide_row rows709_avx2[4] = {wide_row_of<bt709>, wide_row_of<bt709>, wide_row_of<bt709>, wide_row_of<bt709>};

}  // namespace fxlib::bgr24_detail
