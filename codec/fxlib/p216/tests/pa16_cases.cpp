// The PA16 routines as harness cases: 8-bit yuva to PA16 (with and without
// the opaque result) and PA16 to packed 16-bit and float 4:4:4.
#include "codec/fxlib/p216/pa16.h"
#include "codec/fxlib/tests/kernel_cases.h"

#include <algorithm>
#include <cstring>

namespace fxlib_test {

namespace {

int get16(const uint8_t* p) { return p[0] | p[1] << 8; }
// Stores the low byte first and drops everything above bit 15.
void put16(uint8_t* p, int v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
plane_shape words() { return custom([](int w) { return 2 * w; }, [](int h) { return h; }, 2); }
// One Cb, Cr pair of words for two pixels; an odd last pixel adds nothing.
plane_shape chroma_pairs() { return custom([](int w) { return w / 2 * 4; }, [](int h) { return h; }, 2); }

// Makes every fourth byte, the alpha of a packed pixel, 255 and then, for two seeds out of three,
// lowers one of them to 254. Plain random alpha would hardly ever give an opaque picture, and a
// single 254 shows whether one pixel is enough to clear the result.
void nearly_opaque(size_t, uint8_t* bytes, size_t size, uint32_t seed)
{
    fill_random(bytes, size, seed);
    for (size_t i = 3; i < size; i += 4) bytes[i] = 255;
    // The size check keeps the modulo from dividing by zero; the multiplication spreads the chosen
    // pixel over the plane from seed to seed.
    if (size >= 4 && seed % 3 != 0) bytes[(size_t(seed) * 2654435761u % (size / 4)) * 4 + 3] = 254;
}

}  // namespace

std::vector<kernel_case> pa16_cases()
{
    std::vector<kernel_case> list;
    for (bool tested : {false, true}) {
        kernel_case c;
        c.name = tested ? "yuva_to_pa16 with opaque result" : "yuva_to_pa16";
        c.sources = {full_plane(4)};
        c.destinations = {words(), chroma_pairs(), words()};
        if (tested) {
            // The opaque result is treated as a further plane of one byte whose size ignores the
            // picture's, so it exists even at width or height 0.
            c.destinations.push_back(custom([](int) { return 1; }, [](int) { return 1; }));
            c.fill = nearly_opaque;
        }
        // The fourth destination exists only in the tested case; the other one passes a null
        // pointer for the result.
        c.run = [tested](const planes& s, const planes& d, int w, int h) {
            fxlib::yuva_to_pa16(s[0].data, s[0].stride, d[0].data, d[0].stride, d[1].data, d[1].stride, d[2].data,
                                d[2].stride, w, h, tested ? d[3].data : nullptr);
        };
        c.reference = [tested](const planes& s, const planes& d, int w, int h) {
            // Starts as true, so a picture without a single whole pair counts as opaque.
            bool opaque = true;
            for (int r = 0; r < h && w > 0; ++r)
                for (int i = 0; i + 1 < w; i += 2) {
                    const uint8_t* p = s[0].row(r) + 4 * i;
                    put16(d[0].row(r) + 2 * i, p[0] << 8);
                    put16(d[0].row(r) + 2 * i + 2, p[4] << 8);
                    // Chroma is taken from the first pixel of the pair; bytes 5 and 6, the chroma
                    // of the second, are not used.
                    put16(d[1].row(r) + 2 * i, p[1] << 8);
                    put16(d[1].row(r) + 2 * i + 2, p[2] << 8);
                    // Multiplying by 257 repeats the byte in both halves, so 255 reaches the full
                    // 65535; the shift used for luma and chroma would stop at 65280.
                    put16(d[2].row(r) + 2 * i, p[3] * 257);
                    put16(d[2].row(r) + 2 * i + 2, p[7] * 257);
                    opaque = opaque && p[3] == 255 && p[7] == 255;
                }
            // Stands outside the loops so that the result is also written when no row or pair was
            // visited.
            if (tested) d[3].data[0] = opaque ? 1 : 0;
        };
        list.push_back(std::move(c));
    }

    kernel_case packed;
    packed.name = "pa16_to_cbcrya64";
    packed.sources = {words(), chroma_pairs(), words()};
    packed.destinations = {custom([](int w) { return 8 * w; }, [](int h) { return h; }, 2)};
    packed.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::pa16_to_cbcrya64(s[0].data, s[0].stride, s[1].data, s[1].stride, s[2].data, s[2].stride, d[0].data,
                                d[0].stride, w, h);
    };
    packed.reference = [](const planes& s, const planes& d, int w, int h) {
        for (int r = 0; r < h && w > 0; ++r)
            for (int i = 0; i < w / 2 * 2; ++i) {
                uint8_t* q = d[0].row(r) + 8 * i;
                // Both pixels of a pair receive the same chroma words: pixels 2 and 3 each copy
                // the four bytes at offset 4. Luma and alpha follow, giving the order Cb, Cr, Y,
                // A.
                std::memcpy(q, s[1].row(r) + 2 * (i / 2 * 2), 4);
                std::memcpy(q + 4, s[0].row(r) + 2 * i, 2);
                std::memcpy(q + 6, s[2].row(r) + 2 * i, 2);
            }
    };
    list.push_back(packed);

    kernel_case floats;
    floats.name = "pa16_to_ayuvf32";
    floats.sources = {words(), chroma_pairs(), words()};
    floats.destinations = {custom([](int w) { return 16 * w; }, [](int h) { return h; }, 4)};
    floats.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::pa16_to_ayuvf32(s[0].data, s[0].stride, s[1].data, s[1].stride, s[2].data, s[2].stride, d[0].data,
                               d[0].stride, w, h);
    };
    floats.reference = [](const planes& s, const planes& d, int w, int h) {
        // The scales are rounded float reciprocals, and multiplying by them can differ in the last
        // bit from a division.
        const float ys = 1.0f / 56064.0f, cs = 1.0f / 57344.0f, as = 1.0f / 65535.0f;
        // Clamps at both ends: a word below 4096 gives -0.5, 32768 gives 0, and 61440 or more
        // gives 0.5.
        auto chroma = [&](int v) { return std::min(float(std::max(v - 4096, 0)) * cs - 0.5f, 0.5f); };
        for (int r = 0; r < h && w > 0; ++r)
            for (int i = 0; i < w / 2 * 2; ++i) {
                const uint8_t* c = s[1].row(r) + 2 * (i / 2 * 2);
                // Cr is the second word of the pair but the first float of the pixel, so the two
                // are read in reverse.
                const float px[4] = {chroma(get16(c + 2)), chroma(get16(c)),
                                     std::min(float(std::max(get16(s[0].row(r) + 2 * i) - 4096, 0)) * ys, 1.0f),
                                     float(get16(s[2].row(r) + 2 * i)) * as};
                // Copied as bytes because the destination row is a byte pointer, not a float one.
                std::memcpy(d[0].row(r) + 16 * i, px, 16);
            }
    };
    list.push_back(floats);
    return list;
}

}  // namespace fxlib_test
