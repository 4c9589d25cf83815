// The grouped 10-bit routines and the PA16 over-black routines as harness
// cases, against the layout written sample by sample.
#include "codec/fxlib/p216/yuy2p10.h"
#include "codec/fxlib/tests/kernel_cases.h"

#include <cstring>

namespace fxlib_test {

namespace {

int get16(const uint8_t* p) { return p[0] | p[1] << 8; }
// Writes the low byte first and keeps 16 bits without saturating.
void put16(uint8_t* p, int v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
plane_shape words() { return custom([](int w) { return 2 * w; }, [](int h) { return h; }, 2); }
// Chroma exists for whole pairs only: width 17 gives 32 bytes, the same as width 16.
plane_shape chroma_words() { return custom([](int w) { return w / 2 * 4; }, [](int h) { return h; }, 2); }

// Pair k of a row: group k / 8, its high bytes at 4 (k % 8) and its low byte
// at 32 + k % 8.
uint8_t* high_of(uint8_t* row, int k) { return row + k / 8 * 40 + 4 * (k % 8); }
// A group is 16 pixels in 40 bytes: eight pairs of four high bytes, then one low byte for each
// pair. Pair 9 is the second pair of group 1, so its high bytes start at 44 and its low byte is at
// 40 + 32 + 1 = 73.
uint8_t* low_of(uint8_t* row, int k) { return row + k / 8 * 40 + 32 + k % 8; }

// Stores the top ten bits of four words. Bits 15 to 8 go to the high bytes in the order Y0, Cb,
// Y1, Cr; bits 7 and 6 share the low byte, with Y0 in its lowest two bits and Cr in its highest.
// The lower six bits of each word are lost.
void put_pair(uint8_t* row, int k, int y0, int cb, int y1, int cr)
{
    uint8_t* h = high_of(row, k);
    h[0] = uint8_t(y0 >> 8);
    h[1] = uint8_t(cb >> 8);
    h[2] = uint8_t(y1 >> 8);
    h[3] = uint8_t(cr >> 8);
    *low_of(row, k) = uint8_t((y0 >> 6 & 3) | (cb >> 6 & 3) << 2 | (y1 >> 6 & 3) << 4 | (cr >> 6 & 3) << 6);
}

// Moves v towards m as alpha falls. The factor a + 1 makes alpha 65535 return v exactly. The shift
// rounds down, so at alpha 0 a value below m ends one under it: v 0 with m 32768 gives 32767. The
// product needs 64 bits, since 61439 * 65536 exceeds an int.
int blend(int v, int a, int m) { return m + int((int64_t(v - m) * (a + 1)) >> 16); }
// Differs from blend in two ways: luma at or below 4096 becomes 4096, and the factor is a instead
// of a + 1. An opaque 60160 therefore comes out as 60159, where blend would keep 60160.
int vector_luma(int y, int a) { return 4096 + (y > 4096 ? int((int64_t(y - 4096) * a) >> 16) : 0); }

// Builds a case from its parts and gives each the same widths and the same guard for empty
// pictures, so the references passed in can assume a positive width and height.
kernel_case make(const char* name, std::vector<plane_shape> src, std::vector<plane_shape> dst, kernel_fn run,
                 kernel_fn reference)
{
    kernel_case c;
    c.name = name;
    c.sources = std::move(src);
    c.destinations = std::move(dst);
    c.run = std::move(run);
    // Captured by copy because the parameter is gone by the time the case runs.
    c.reference = [reference](const planes& s, const planes& d, int w, int h) {
        if (w > 0 && h > 0) reference(s, d, w, h);
    };
    // Values on and beside the multiples of 8 and 16, where a block or group ends and a tail
    // begins; 0 and 1 hold no pair at all, and 1920 is exactly 120 groups.
    c.widths = {0, 1, 2, 7, 8, 15, 16, 17, 20, 31, 32, 33, 47, 48, 64, 1920};
    return c;
}

// Bytes in a row up to the last one used. A partial group keeps its low bytes at offset 32, so
// even one pair there needs 33 bytes. Width 20 gives 40 + 32 + 2 = 74; width 17 stays at 40
// because its last pixel forms no pair.
plane_shape yuy2p10_plane()
{
    return custom([](int w) { return w <= 0 ? 0 : w / 16 * 40 + (w % 16 >= 2 ? 32 + w % 16 / 2 : 0); },
                  [](int h) { return h; });
}

}  // namespace

std::vector<kernel_case> yuy2p10_cases()
{
    std::vector<kernel_case> list;
    list.push_back(make(
        "p216_to_yuy2p10", {words(), chroma_words()}, {yuy2p10_plane()},
        [](const planes& s, const planes& d, int w, int h) {
            fxlib::p216_to_yuy2p10(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride, w, h);
        },
        [](const planes& s, const planes& d, int w, int h) {
            // Pair k starts at byte 4k in both source planes: two luma words in one, Cb and Cr in
            // the other.
            for (int r = 0; r < h; ++r)
                for (int k = 0; k < w / 2; ++k)
                    put_pair(d[0].row(r), k, get16(s[0].row(r) + 4 * k), get16(s[1].row(r) + 4 * k),
                             get16(s[0].row(r) + 4 * k + 2), get16(s[1].row(r) + 4 * k + 2));
        }));
    list.push_back(make(
        "yuy2p10_to_p216", {yuy2p10_plane()}, {words(), chroma_words()},
        [](const planes& s, const planes& d, int w, int h) {
            fxlib::yuy2p10_to_p216(s[0].data, s[0].stride, d[0].data, d[0].stride, d[1].data, d[1].stride, w, h);
        },
        [](const planes& s, const planes& d, int w, int h) {
            for (int r = 0; r < h; ++r)
                for (int k = 0; k < w / 2; ++k) {
                    const uint8_t* hi = high_of(s[0].row(r), k);
                    const int low = *low_of(s[0].row(r), k);
                    // Puts the two low bits back at bits 7 and 6 and leaves the six below them
                    // zero: high byte 0xFF with low bits 3 gives 0xFFC0.
                    put16(d[0].row(r) + 4 * k, hi[0] << 8 | (low & 3) << 6);
                    put16(d[1].row(r) + 4 * k, hi[1] << 8 | (low >> 2 & 3) << 6);
                    put16(d[0].row(r) + 4 * k + 2, hi[2] << 8 | (low >> 4 & 3) << 6);
                    put16(d[1].row(r) + 4 * k + 2, hi[3] << 8 | (low >> 6 & 3) << 6);
                }
        }));
    list.push_back(make(
        "yuy2p10_to_uyvy", {yuy2p10_plane()}, {full_plane(2)},
        [](const planes& s, const planes& d, int w, int h) {
            fxlib::yuy2p10_to_uyvy(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
        },
        [](const planes& s, const planes& d, int w, int h) {
            for (int r = 0; r < h; ++r)
                for (int k = 0; k < w / 2; ++k) {
                    // Only the high bytes are read, so the two extra bits of each sample are cut
                    // off without rounding.
                    const uint8_t* hi = high_of(s[0].row(r), k);
                    uint8_t* q = d[0].row(r) + 4 * k;
                    // The group stores Y0, Cb, Y1, Cr while the destination wants Cb, Y0, Cr, Y1,
                    // so the bytes swap within each half.
                    q[0] = hi[1];
                    q[1] = hi[0];
                    q[2] = hi[3];
                    q[3] = hi[2];
                }
        }));
    list.push_back(make(
        "gray16_to_yuy2p10", {words()}, {yuy2p10_plane()},
        [](const planes& s, const planes& d, int w, int h) {
            fxlib::gray16_to_yuy2p10(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
        },
        [](const planes& s, const planes& d, int w, int h) {
            // The source has luma only; both chroma samples are set to the neutral 0x8000, whose
            // low bits are zero.
            for (int r = 0; r < h; ++r)
                for (int k = 0; k < w / 2; ++k)
                    put_pair(d[0].row(r), k, get16(s[0].row(r) + 4 * k), 0x8000, get16(s[0].row(r) + 4 * k + 2), 0x8000);
        }));
    list.push_back(make(
        "fill_yuy2p10_black", {}, {yuy2p10_plane()},
        [](const planes&, const planes& d, int w, int h) { fxlib::fill_yuy2p10_black(d[0].data, d[0].stride, w, h); },
        [](const planes&, const planes& d, int w, int h) {
            // Each pair becomes the high bytes 0x10, 0x80, 0x10, 0x80 and a low byte of 0. In a
            // partial group the bytes between the last high byte and offset 32 are not written.
            for (int r = 0; r < h; ++r)
                for (int k = 0; k < w / 2; ++k) put_pair(d[0].row(r), k, 0x1000, 0x8000, 0x1000, 0x8000);
        }));
    // Over black: the luma of the first 8 (16) * floor(width / 8 (16)) pixels
    // of a row by the vector form, the rest exactly.
    for (int block : {8, 16}) {
        // Two lambdas have unrelated types, so each is wrapped in kernel_fn to give the
        // conditional expression a common one.
        kernel_fn run = block == 8 ? kernel_fn([](const planes& s, const planes& d, int w, int h) {
            fxlib::pa16_to_p216_over_black(s[0].data, s[0].stride, s[1].data, s[1].stride, s[2].data, s[2].stride,
                                           d[0].data, d[0].stride, d[1].data, d[1].stride, w, h);
        })
                                   : kernel_fn([](const planes& s, const planes& d, int w, int h) {
                                         fxlib::pa16_to_yuy2p10_over_black(s[0].data, s[0].stride, s[1].data,
                                                                           s[1].stride, s[2].data, s[2].stride,
                                                                           d[0].data, d[0].stride, w, h);
                                     });
        kernel_fn reference = [block](const planes& s, const planes& d, int w, int h) {
            for (int r = 0; r < h; ++r)
                for (int k = 0; k < w / 2; ++k) {
                    int y[2], c[2];
                    // Chroma is shared by the pair but alpha is not: the alpha of the first pixel
                    // weights both Cb and Cr, and that of the second affects only its own luma.
                    const int a0 = get16(s[2].row(r) + 4 * k);
                    for (int j = 0; j < 2; ++j) {
                        const int px = 2 * k + j, a = get16(s[2].row(r) + 2 * px), v = get16(s[0].row(r) + 2 * px);
                        // The choice is made for each pixel from the block size. At width 15,
                        // block 8 uses the vector form for pixels 0 to 7 and blend for 8 to 13,
                        // while block 16 uses blend throughout.
                        y[j] = px < w / block * block ? vector_luma(v, a) : blend(v, a, 4096);
                        // Chroma fades to the neutral 32768 and uses the exact form at every
                        // position, inside a block or not.
                        c[j] = blend(get16(s[1].row(r) + 4 * k + 2 * j), a0, 32768);
                    }
                    // The block size also tells the two layouts apart: 16 writes the grouped
                    // plane, 8 the separate luma and chroma planes. The destination list passed to
                    // make below has to follow the same choice, because d[1] exists only for block
                    // 8.
                    if (block == 16) {
                        put_pair(d[0].row(r), k, y[0], c[0], y[1], c[1]);
                    } else {
                        put16(d[0].row(r) + 4 * k, y[0]);
                        put16(d[0].row(r) + 4 * k + 2, y[1]);
                        put16(d[1].row(r) + 4 * k, c[0]);
                        put16(d[1].row(r) + 4 * k + 2, c[1]);
                    }
                }
        };
        list.push_back(make(block == 8 ? "pa16_to_p216_over_black" : "pa16_to_yuy2p10_over_black",
                            {words(), chroma_words(), words()},
                            block == 8 ? std::vector<plane_shape>{words(), chroma_words()}
                                       : std::vector<plane_shape>{yuy2p10_plane()},
                            run, reference));
    }
    return list;
}

}  // namespace fxlib_test
