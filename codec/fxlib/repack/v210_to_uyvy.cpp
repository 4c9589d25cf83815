#include "codec/fxlib/repack/v210_to_uyvy.h"

#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/vector_access.h"

#include <cstring>

namespace fxlib {

namespace {

// Component i of the group at g (i = 0 .. 11), reduced to its top 8 bits.
// Reads only the word that holds it, so a short last group reads no word it
// does not need.
inline uint8_t component(const uint8_t* g, int i)
{
    uint32_t word;
    std::memcpy(&word, g + 4 * (i / 3), 4);
    return uint8_t(word >> (10 * (i % 3) + 2));
}

void v210_run(const uint8_t* s, uint8_t* d, int64_t count)
{
    const int64_t pairs = count / 2;
    int64_t p = 0;
    for (; p + 3 <= pairs; p += 3, s += 16, d += 12) {
        uint32_t w[4];
        std::memcpy(w, s, 16);
        for (int k = 0; k < 4; ++k) {
            d[3 * k] = uint8_t(w[k] >> 2);
            d[3 * k + 1] = uint8_t(w[k] >> 12);
            d[3 * k + 2] = uint8_t(w[k] >> 22);
        }
    }
    // One or two pairs of a last group: 4 components each.
    for (int i = 0; i < 4 * int(pairs - p); ++i) d[i] = component(s, i);
}

}  // namespace

void v210_to_uyvy(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                  int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    if (height == 1 || (int64_t(source_stride) * 6 == int64_t(width) * 16 &&
                        int64_t(destination_stride) == int64_t(width) * 2)) {
        v210_run(source, destination, int64_t(width) * height);
        return;
    }
    for (int32_t r = 0; r < height; ++r)
        v210_run(simd::row(source, source_stride, r), simd::row(destination, destination_stride, r), width);
}

}  // namespace fxlib
