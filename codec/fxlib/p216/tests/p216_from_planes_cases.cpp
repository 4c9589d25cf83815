// The plane converters to P216 and PA16 as harness cases, each against its
// per-sample rule; the float source is filled with values in and beyond the
// nominal ranges, infinities and NaN.
#include "codec/fxlib/p216/p216_from_planes.h"
#include "codec/fxlib/tests/kernel_cases.h"

#include <cfenv>
#include <cmath>
#include <cstring>

namespace fxlib_test {

namespace {

// Samples are little-endian words, put together byte by byte so the result does not depend on the
// host's byte order or on the alignment of p.
int get16(const uint8_t* p) { return p[0] | p[1] << 8; }
// Keeps the low 16 bits only, so a caller that needs saturation has to pass the value through
// word() first.
void put16(uint8_t* p, int v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
// Saturates before the conversion to int and drops any fraction, so -4096 gives 0 and 1e9 gives
// 65535.
int word(double v) { return v < 0 ? 0 : v > 65535 ? 65535 : int(v); }

// NaN as 0; the block form rounds to nearest, the pair form truncates.
double as_integer(float v, bool block)
{
    if (std::isnan(v)) return 0;
    if (std::isinf(v)) return v > 0 ? 1e9 : -1e9;
    // With the default rounding mode ties go to even: alpha 0.5 scales to 32767.5, which is 32768
    // in the block form and 32767 in the pair form.
    return block ? std::nearbyint(double(v)) : std::trunc(double(v));
}

plane_shape words(int per_pixel) { return custom([=](int w) { return 2 * per_pixel * w; }, [](int h) { return h; }, 2); }
// Rounds the width down to whole pairs, 4 bytes each: width 5 gives 8 bytes, and the odd last
// pixel has no chroma.
plane_shape chroma_pairs() { return custom([](int w) { return w / 2 * 4; }, [](int h) { return h; }, 2); }

// Turns random bytes into floats in place. Each 32-bit word supplies both the value and, in its
// top four bits, the choice of a special case, so a seed fixes the whole plane. Fewer than 4 bytes
// left at the end stay random.
void float_fill(size_t, uint8_t* bytes, size_t size, uint32_t seed)
{
    fill_random(bytes, size, seed);
    for (size_t i = 0; i + 4 <= size; i += 4) {
        uint32_t r;
        std::memcpy(&r, bytes + i, 4);
        // The cast to int comes before the subtraction because an unsigned remainder below 1000
        // would wrap to a huge value.
        float f = float(int(r % 2001) - 1000) / 800.0f;  // -1.25 to 1.25
        // Four of the sixteen top-nibble values select a special sample; the other twelve keep the
        // value computed above.
        switch (r >> 28) {
        case 0: f = std::nanf(""); break;
        case 1: f = r & 1 ? INFINITY : -INFINITY; break;
        case 2: f = r & 1 ? 1e9f : -1e9f; break;
        // A luma of 1/512 scales to 109.5, a tie that separates the two forms: 110 when rounded,
        // 109 when truncated.
        case 3: f = 1.0f / 512; break;
        default: break;
        }
        std::memcpy(bytes + i, &f, 4);
    }
}

}  // namespace

std::vector<kernel_case> p216_from_planes_cases()
{
    std::vector<kernel_case> list;

    kernel_case u16;
    u16.name = "ayuv_u16_to_pa16";
    u16.sources = {words(4)};
    u16.destinations = {words(1), chroma_pairs(), words(1)};
    u16.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::ayuv_u16_to_pa16(s[0].data, s[0].stride, d[0].data, d[0].stride, d[1].data, d[1].stride, d[2].data,
                                d[2].stride, w, h);
    };
    u16.reference = [](const planes& s, const planes& d, int w, int h) {
        for (int r = 0; r < h; ++r)
            for (int i = 0; i + 1 < w; i += 2) {
                for (int k = 0; k < 2; ++k) {
                    // A source pixel is four words: two chroma at byte 0, luma at byte 4 and alpha
                    // at byte 6.
                    std::memcpy(d[0].row(r) + 2 * (i + k), s[0].row(r) + 8 * (i + k) + 4, 2);
                    std::memcpy(d[2].row(r) + 2 * (i + k), s[0].row(r) + 8 * (i + k) + 6, 2);
                }
                // Both chroma words come from the first pixel of the pair; those of the second are
                // dropped, not averaged.
                std::memcpy(d[1].row(r) + 2 * i, s[0].row(r) + 8 * i, 4);
            }
    };
    list.push_back(u16);

    kernel_case f32;
    f32.name = "ayuv_f32_to_pa16";
    f32.sources = {custom([](int w) { return 16 * w; }, [](int h) { return h; }, 4)};
    f32.destinations = {words(1), chroma_pairs(), words(1)};
    f32.fill = float_fill;
    f32.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::ayuv_f32_to_pa16(s[0].data, s[0].stride, d[0].data, d[0].stride, d[1].data, d[1].stride, d[2].data,
                                d[2].stride, w, h);
    };
    f32.reference = [](const planes& s, const planes& d, int w, int h) {
        for (int r = 0; r < h; ++r)
            for (int i = 0; i + 1 < w; i += 2) {
                // Pixels in whole groups of eight follow the block rule and the rest the pair
                // rule: at width 10, pixels 0 to 7 are block and 8 and 9 are a pair.
                const bool block = i < w / 8 * 8;
                for (int k = 0; k < 2; ++k) {
                    float f[4];
                    std::memcpy(f, s[0].row(r) + 16 * (i + k), 16);
                    // The offset is added after the conversion to integer, so a NaN gives 4096.
                    // Luma 0.5 gives 28032 + 4096 = 32128.
                    put16(d[0].row(r) + 2 * (i + k), word(as_integer(f[2] * 56064.0f, block) + 4096));
                    put16(d[2].row(r) + 2 * (i + k), word(as_integer(f[3] * 65535.0f, block)));
                }
                float f[4];
                std::memcpy(f, s[0].row(r) + 16 * i, 16);
                for (int k = 0; k < 2; ++k) {
                    // The source holds Cr before Cb while the destination wants Cb first, hence
                    // the reversed index.
                    const float c = f[1 - k];
                    // Both forms are equal in exact arithmetic, but float rounding may differ, so
                    // each keeps its own order of operations. For -0.25 either gives 14336, and
                    // the word is 18432.
                    const float v = block ? (c + 0.5f) * 57344.0f : c * 57344.0f + 28672.0f;
                    put16(d[1].row(r) + 2 * i + 2 * k, word(as_integer(v, block) + 4096));
                }
            }
    };
    list.push_back(f32);

    for (int bits : {10, 12}) {
        kernel_case c;
        c.name = bits == 10 ? "i444_u10_to_p216" : "i444_u12_to_p216";
        c.sources = {words(1), words(1), words(1)};
        c.destinations = {words(1), chroma_pairs()};
        auto f = bits == 10 ? fxlib::i444_u10_to_p216 : fxlib::i444_u12_to_p216;
        // f is captured by value because the case is run after this loop iteration has ended.
        c.run = [f](const planes& s, const planes& d, int w, int h) {
            f(s[0].data, s[0].stride, s[1].data, s[1].stride, s[2].data, s[2].stride, d[0].data, d[0].stride,
              d[1].data, d[1].stride, w, h);
        };
        // Moves the sample to the top of the word: 1023 in 10 bits becomes 65472. The masks below
        // discard bits above the sample depth, so 1024 becomes 0 instead of saturating.
        const int shift = 16 - bits;
        c.reference = [shift](const planes& s, const planes& d, int w, int h) {
            for (int r = 0; r < h; ++r)
                for (int i = 0; i + 1 < w; i += 2) {
                    for (int k = 0; k < 2; ++k)
                        put16(d[0].row(r) + 2 * (i + k), (get16(s[0].row(r) + 2 * (i + k)) << shift) & 0xFFFF);
                    // The chroma planes are full width; only the sample of the even pixel is used,
                    // Cb and then Cr.
                    put16(d[1].row(r) + 2 * i, (get16(s[1].row(r) + 2 * i) << shift) & 0xFFFF);
                    put16(d[1].row(r) + 2 * i + 2, (get16(s[2].row(r) + 2 * i) << shift) & 0xFFFF);
                }
        };
        list.push_back(std::move(c));
    }
    return list;
}

}  // namespace fxlib_test
