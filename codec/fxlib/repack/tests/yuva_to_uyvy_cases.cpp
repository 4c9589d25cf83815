// The 4:4:4 to UYVY and UYVA repackers as harness cases, against the pair
// mapping with an odd last pixel of every run left alone, and the opaque
// result over the alpha bytes written.
#include "codec/fxlib/repack/yuva_to_uyvy.h"
#include "codec/fxlib/tests/kernel_cases.h"

#include <string>

namespace fxlib_test {

namespace {

// Byte offsets of the components inside a 4-byte pixel.
struct order {
    int y, cb, cr, a;
};
constexpr order yuva{0, 1, 2, 3};
// In memory this is Cr, Cb, Y, A. Alpha is byte 3 in both orders, which nearly_opaque relies on.
constexpr order ayuv{2, 1, 0, 3};

// Rounds down where plain division would round toward zero: -1 gives -(256 / 256) = -1, and -257
// gives -(512 / 256) = -2.
int floor256(int v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }

// Converts one run of count pixels. Each pair keeps both lumas but only the first pixel's chroma.
// The result covers just the alpha bytes written, so it stays true when a is null or blend is set.
bool run_of(const order& o, const uint8_t* s, uint8_t* d, uint8_t* a, int64_t count, bool blend = false)
{
    bool opaque = true;
    // Blending rounds differently in whole 8-pixel blocks and in the pairs after them. With count
    // 21, pixels 0 to 15 use the block form, 16 to 19 the other, and pixel 20 is not written.
    const int64_t block_pixels = count / 8 * 8;
    for (int64_t i = 0; i + 1 < count; i += 2) {
        const uint8_t* p = s + 4 * i;
        uint8_t* q = d + 2 * i;
        if (blend) {
            const int v[4] = {p[o.cb], p[o.y], p[o.cr], p[4 + o.y]};
            // Weights go by output position: the first two bytes take the first pixel's alpha, the
            // last two the second's, Cr included.
            const int w[4] = {p[o.a], p[o.a], p[4 + o.a], p[4 + o.a]};
            const int m[4] = {128, 16, 128, 16};
            // At alpha 255 both forms return v. At alpha 0 with v = 200 and m = 16 they differ:
            // the block form gives 0 + 4080 / 256 = 15, the other floor256(184) + 16 = 16. They
            // cannot be interchanged.
            for (int k = 0; k < 4; ++k)
                q[k] = uint8_t(i < block_pixels ? (w[k] + 1) * v[k] / 256 + (255 - w[k]) * m[k] / 256
                                                : floor256((v[k] - m[k]) * (w[k] + 1)) + m[k]);
            continue;
        }
        q[0] = p[o.cb];
        q[1] = p[o.y];
        q[2] = p[o.cr];
        q[3] = p[4 + o.y];
        if (a) {
            a[i] = p[o.a];
            a[i + 1] = p[4 + o.a];
            opaque = opaque && a[i] == 255 && a[i + 1] == 255;
        }
    }
    return opaque;
}

bool reference(const order& o, bool with_alpha, const planes& s, const planes& d, int w, int h, bool blend = false)
{
    if (w <= 0 || h <= 0) return true;
    // Run length changes the result. At 5 x 2 without padding, the run of 10 pixels pairs pixel 4
    // with the next row's first and has one 8-pixel block; row by row, pixel 4 is left alone and
    // no block exists.
    const bool one_run = h == 1 || (s[0].stride == 4 * w && d[0].stride == 2 * w && (!with_alpha || d[1].stride == w));
    if (one_run) return run_of(o, s[0].data, d[0].data, with_alpha ? d[1].data : nullptr, int64_t(w) * h, blend);
    bool opaque = true;
    // run_of stands left of &&, so later rows are still converted after one was not opaque.
    for (int r = 0; r < h; ++r)
        opaque = run_of(o, s[0].row(r), d[0].row(r), with_alpha ? d[1].row(r) : nullptr, w, blend) && opaque;
    return opaque;
}

// Random colours with every alpha 255, except that a seed not divisible by 3 sets one scattered
// alpha to 254. Both outcomes of the opaque test thus occur, and fully random alpha would almost
// never give true.
void nearly_opaque(size_t, uint8_t* bytes, size_t size, uint32_t seed)
{
    fill_random(bytes, size, seed);
    for (size_t i = 3; i < size; i += 4) bytes[i] = 255;
    if (size >= 4 && seed % 3 != 0) bytes[(size_t(seed) * 2654435761u % (size / 4)) * 4 + 3] = 254;
}

using uyvy_fn = void (*)(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t);
using uyva_fn = void (*)(const uint8_t*, int32_t, uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t, uint8_t*);

}  // namespace

std::vector<kernel_case> yuva_repack_cases()
{
    std::vector<kernel_case> list;
    struct uyvy_entry {
        const char* name;
        const order* o;
        uyvy_fn f;
    };
    for (const uyvy_entry& e : {uyvy_entry{"yuva_to_uyvy", &yuva, fxlib::yuva_to_uyvy},
                                uyvy_entry{"ayuv_to_uyvy", &ayuv, fxlib::ayuv_to_uyvy}}) {
        kernel_case c;
        c.name = e.name;
        c.sources = {full_plane(4)};
        c.destinations = {full_plane(2)};
        // The function pointer is copied because e ends with the loop, while the case lives on.
        c.run = [f = e.f](const planes& s, const planes& d, int w, int h) {
            f(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
        };
        c.reference = [o = e.o](const planes& s, const planes& d, int w, int h) { reference(*o, false, s, d, w, h); };
        list.push_back(std::move(c));
    }
    for (const uyvy_entry& e : {uyvy_entry{"yuva_to_uyvy_over_black", &yuva, fxlib::yuva_to_uyvy_over_black},
                                uyvy_entry{"ayuv_to_uyvy_over_black", &ayuv, fxlib::ayuv_to_uyvy_over_black}}) {
        kernel_case c;
        c.name = e.name;
        c.sources = {full_plane(4)};
        c.destinations = {full_plane(2)};
        c.run = [f = e.f](const planes& s, const planes& d, int w, int h) {
            f(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
        };
        // Here alpha is used up by the blend, so there is no alpha plane to compare.
        c.reference = [o = e.o](const planes& s, const planes& d, int w, int h) {
            reference(*o, false, s, d, w, h, true);
        };
        list.push_back(std::move(c));
    }
    struct uyva_entry {
        const char* name;
        const order* o;
        uyva_fn f;
    };
    for (const uyva_entry& e : {uyva_entry{"yuva_to_uyva", &yuva, fxlib::yuva_to_uyva},
                                uyva_entry{"ayuv_to_uyva", &ayuv, fxlib::ayuv_to_uyva}}) {
        // Each entry runs with a null result pointer and with a real one.
        for (bool tested : {false, true}) {
            kernel_case c;
            c.name = std::string(e.name) + (tested ? " with opaque result" : "");
            c.sources = {full_plane(4)};
            c.destinations = {full_plane(2), full_plane(1)};
            if (tested) {
                // The flag is a 1 x 1 destination, compared like picture bytes, so the entry must
                // store exactly 1 or 0.
                c.destinations.push_back(custom([](int) { return 1; }, [](int) { return 1; }));
                c.fill = nearly_opaque;
            }
            c.run = [f = e.f, tested](const planes& s, const planes& d, int w, int h) {
                f(s[0].data, s[0].stride, d[0].data, d[0].stride, d[1].data, d[1].stride, w, h,
                  tested ? d[2].data : nullptr);
            };
            c.reference = [o = e.o, tested](const planes& s, const planes& d, int w, int h) {
                const bool opaque = reference(*o, true, s, d, w, h);
                if (tested) d[2].data[0] = opaque ? 1 : 0;
            };
            list.push_back(std::move(c));
        }
    }
    return list;
}

}  // namespace fxlib_test
