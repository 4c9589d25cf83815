// The three-plane 16-bit re-layouts as harness cases, each against a
// sample-by-sample reference.
#include "codec/fxlib/planes/planar16.h"
#include "codec/fxlib/tests/kernel_cases.h"

#include <cstring>

namespace fxlib_test {

namespace {

// The shift binds tighter than the OR, so bytes 0x34, 0x12 read as 0x1234.
int word16(const uint8_t* p) { return p[0] | p[1] << 8; }
void put16(uint8_t* p, int v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Shape of a plane with per_pixel 16-bit samples for each pixel: words(2) at width 5 has rows of
// 20 bytes.
plane_shape words(int per_pixel) { return custom([=](int w) { return 2 * per_pixel * w; }, [](int h) { return h; }, 2); }

}  // namespace

std::vector<kernel_case> planar16_cases()
{
    kernel_case semi;
    semi.name = "planar16_to_semiplanar16";
    semi.sources = {words(1), words(1), words(1)};
    semi.destinations = {words(2), words(1)};
    semi.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::planar16_to_semiplanar16(s[0].data, s[0].stride, s[1].data, s[1].stride, s[2].data, s[2].stride,
                                        d[0].data, d[0].stride, d[1].data, d[1].stride, w, h);
    };
    semi.reference = [](const planes& s, const planes& d, int w, int h) {
        if (w <= 0 || h <= 0) return;
        for (int r = 0; r < h; ++r) {
            // Source plane 1 is copied through to the second destination, while planes 0 and 2 are
            // interleaved into the first. Keeping the planes in that order matters, since all
            // three sources have the same shape and a swap would still run.
            std::memcpy(d[1].row(r), s[1].row(r), size_t(w) * 2);
            for (int i = 0; i < w; ++i) {
                std::memcpy(d[0].row(r) + 4 * i, s[0].row(r) + 2 * i, 2);
                std::memcpy(d[0].row(r) + 4 * i + 2, s[2].row(r) + 2 * i, 2);
            }
        }
    };

    kernel_case pack;
    pack.name = "planar16_to_packed10x3";
    pack.sources = {words(1), words(1), words(1)};
    pack.destinations = {custom([](int w) { return 4 * w; }, [](int h) { return h; }, 4)};
    pack.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::planar16_to_packed10x3(s[0].data, s[0].stride, s[1].data, s[1].stride, s[2].data, s[2].stride,
                                      d[0].data, d[0].stride, w, h);
    };
    pack.reference = [](const planes& s, const planes& d, int w, int h) {
        if (w <= 0 || h <= 0) return;
        for (int r = 0; r < h; ++r)
            for (int i = 0; i < w / 2 * 2; ++i) {
                // Each sample keeps its top 10 bits. Plane 0 goes to bits 0 to 9, plane 1 to bits
                // 10 to 19 and plane 2 to bits 20 to 29, with bits 30 and 31 zero. A sample of
                // 0x8000 in plane 1 becomes 512 << 10, which is bit 19.
                const uint32_t v = uint32_t(word16(s[0].row(r) + 2 * i) >> 6) |
                                   uint32_t(word16(s[1].row(r) + 2 * i) >> 6) << 10 |
                                   uint32_t(word16(s[2].row(r) + 2 * i) >> 6) << 20;
                std::memcpy(d[0].row(r) + 4 * i, &v, 4);
            }
    };

    kernel_case unpack;
    unpack.name = "packed10x3_to_planar16";
    unpack.sources = {custom([](int w) { return 4 * w; }, [](int h) { return h; }, 4)};
    unpack.destinations = {words(1), words(1), words(1)};
    unpack.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::packed10x3_to_planar16(s[0].data, s[0].stride, d[0].data, d[0].stride, d[1].data, d[1].stride,
                                      d[2].data, d[2].stride, w, h);
    };
    unpack.reference = [](const planes& s, const planes& d, int w, int h) {
        if (w <= 0 || h <= 0) return;
        for (int r = 0; r < h; ++r)
            for (int i = 0; i < w / 2 * 2; ++i) {
                uint32_t v;
                std::memcpy(&v, s[0].row(r) + 4 * i, 4);
                // Field k starts at bit 10 * k and returns to the top of a 16-bit word with its
                // low six bits zero, so 1023 becomes 65472. The mask drops bits 30 and 31 of the
                // packed word for the last field.
                for (int k = 0; k < 3; ++k) put16(d[k].row(r) + 2 * i, int((v >> (10 * k)) & 0x3FF) << 6);
            }
    };
    return {semi, pack, unpack};
}

}  // namespace fxlib_test
