// Planar 4:2:0, 4:2:2 and 4:2:2-with-alpha to BGRA and RGBA: every entry
// against the reference in the shared harness, the worked values, the 16-bit
// arithmetic against the rule for every sample triple, the size guards, the
// selectors and the row kernels.
#include "codec/fxlib/frame/cpu_flags.h"
#include "codec/fxlib/tests/kernel_harness.h"
#include "codec/fxlib/yuv_to_rgb/i420_to_rgb.h"
#include "codec/fxlib/yuv_to_rgb/i422_to_rgb.h"
#include "codec/fxlib/yuv_to_rgb/i422a_to_rgb.h"
#include "codec/fxlib/yuv_to_rgb/tests/rgb_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace fxlib_test;

namespace {

using entry3 = void (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t,
                        int32_t, int32_t);
using entry4 = void (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, const uint8_t*, int32_t, const uint8_t*,
                        int32_t, uint8_t*, int32_t, int32_t, int32_t);
using selector3 = void (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*,
                           int32_t, int32_t, int32_t, int32_t);
using selector4 = void (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, const uint8_t*, int32_t, const uint8_t*,
                           int32_t, uint8_t*, int32_t, int32_t, int32_t, int32_t);
using row3 = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int32_t);
using row4 = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int32_t);

// The kind settles how many chroma rows a picture has (height / 2 for i420, one per luma row for
// the others) and whether an alpha plane belongs to it, which is so for i422a alone.
enum class layout { i420, i422, i422a };

// One conversion entry and what to expect of it. Each row of the list below sets exactly one of
// three and four. The callers choose the signature by testing four, while the planes and the
// reference are chosen by kind, so the two must agree.
struct entry {
    const char* name;
    layout kind;
    bool bt601;
    bool bgra;
    entry3 three = nullptr;  // i420 and i422
    entry4 four = nullptr;   // i422a
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// Fields are filled by position, which is why the i422a rows spell out nullptr for three while the
// others let four default to null. A row added here is picked up by the harness, worked-value and
// empty-size tests.
const std::vector<entry>& entries()
{
    static const std::vector<entry> list{
        {"i420_to_bgra_bt709", layout::i420, false, true, fxlib::i420_to_bgra_bt709},
        {"i420_to_bgra_bt601", layout::i420, true, true, fxlib::i420_to_bgra_bt601},
        {"i420_to_rgba_bt709", layout::i420, false, false, fxlib::i420_to_rgba_bt709},
        {"i420_to_rgba_bt601", layout::i420, true, false, fxlib::i420_to_rgba_bt601},
        {"i422_to_bgra_bt709", layout::i422, false, true, fxlib::i422_to_bgra_bt709},
        {"i422_to_bgra_bt601", layout::i422, true, true, fxlib::i422_to_bgra_bt601},
        {"i422_to_rgba_bt709", layout::i422, false, false, fxlib::i422_to_rgba_bt709},
        {"i422_to_rgba_bt601", layout::i422, true, false, fxlib::i422_to_rgba_bt601},
        {"i422a_to_bgra_bt709", layout::i422a, false, true, nullptr, fxlib::i422a_to_bgra_bt709},
        {"i422a_to_bgra_bt601", layout::i422a, true, true, nullptr, fxlib::i422a_to_bgra_bt601},
        {"i422a_to_rgba_bt709", layout::i422a, false, false, nullptr, fxlib::i422a_to_rgba_bt709},
        {"i422_alpha_to_rgba_bt601", layout::i422a, true, false, nullptr, fxlib::i422_alpha_to_rgba_bt601},
        {"i422_alpha_to_rgba_bt709", layout::i422a, false, false, nullptr, fxlib::i422_alpha_to_rgba_bt709},
        {"i422_alpha_to_bgra_bt709", layout::i422a, false, true, nullptr, fxlib::i422_alpha_to_bgra_bt709},
    };
    return list;
}

// Expects the planes in the order harness_case lists them: Y, Cb, Cr, then A. s[3] is touched only
// when four is set, because the other cases hold just three sources.
void run_entry(const entry& e, const planes& s, const planes& d, int w, int h)
{
    if (e.four)
        e.four(s[0].data, s[0].stride, s[1].data, s[1].stride, s[2].data, s[2].stride, s[3].data, s[3].stride,
               d[0].data, d[0].stride, w, h);
    else e.three(s[0].data, s[0].stride, s[1].data, s[1].stride, s[2].data, s[2].stride, d[0].data, d[0].stride, w, h);
}

// Describes one entry to the shared harness: the shapes of its planes, the call to make and the
// reference to compare with. Chroma has half the luma width in every layout, and only i420 halves
// its rows as well.
kernel_case harness_case(const entry& e)
{
    kernel_case c;
    c.name = e.name;
    if (e.kind == layout::i420) c.sources = {full_plane(1), half_width_half_rows(), half_width_half_rows()};
    else c.sources = {full_plane(1), half_width_full_rows(), half_width_full_rows()};
    // This fourth source serves both sides: run_entry passes it as the alpha plane, and
    // picture_422, seeing more than three sources, takes alpha from it instead of writing 255.
    if (e.kind == layout::i422a) c.sources.push_back(full_plane(1));
    c.destinations = {full_plane(4)};
    // The entry is captured by value, so the case does not depend on how long the caller's e
    // lives.
    c.run = [e](const planes& s, const planes& d, int w, int h) { run_entry(e, s, d, w, h); };
    const bool bt601 = e.bt601, bgra = e.bgra;
    if (e.kind == layout::i420)
        c.reference = [=](const planes& s, const planes& d, int w, int h) {
            rgb_ref::picture_420(s, d, w, h, bt601, bgra);
        };
    else
        c.reference = [=](const planes& s, const planes& d, int w, int h) {
            rgb_ref::picture_422(s, d, w, h, bt601, bgra);
        };
    return c;
}

// A picture of one sample triple in every pixel, in memory that the entries
// may read and write; its destination starts filled with 0x5A.
struct flat_picture {
    int width, height;
    std::vector<uint8_t> y, cb, cr, a, d;
    // Rows are packed without padding: a width of 30 gives strides of 30, 15 and 120.
    int y_stride, c_stride, d_stride;

    // Sizes the buffers once, from w and h, which must not be negative; changing the size fields
    // later does not resize them. A 30 x 2 i420 picture gets one chroma row of 15 samples, a 4:2:2
    // one gets two. The alpha plane is filled for every kind but handed over only to entries with
    // four set.
    flat_picture(layout kind, int w, int h, uint8_t yv, uint8_t cbv, uint8_t crv, uint8_t av)
        : width(w), height(h), y_stride(w), c_stride(w / 2), d_stride(4 * w)
    {
        const int chroma_rows = kind == layout::i420 ? h / 2 : h;
        y.assign(size_t(w * h), yv);
        a.assign(size_t(w * h), av);
        cb.assign(size_t(w / 2 * chroma_rows), cbv);
        cr.assign(size_t(w / 2 * chroma_rows), crv);
        d.assign(size_t(4 * w * h), 0x5A);
    }

    // Passes the fields as they stand at the call, so a test can change a stride or size first.
    // Alpha goes with y_stride, since both planes hold one byte per pixel.
    void convert(const entry& e)
    {
        if (e.four)
            e.four(y.data(), y_stride, cb.data(), c_stride, cr.data(), c_stride, a.data(), y_stride, d.data(),
                   d_stride, width, height);
        else e.three(y.data(), y_stride, cb.data(), c_stride, cr.data(), c_stride, d.data(), d_stride, width, height);
    }
};

// SSE4.1 is the baseline and is tested on every run; AVX2 joins only where best_isa reports it, so
// the tests do not force it on a processor without it.
std::vector<fxlib::isa> instruction_sets()
{
    std::vector<fxlib::isa> sets{fxlib::isa::sse41};
    if (fxlib::best_isa() == fxlib::isa::avx2) sets.push_back(fxlib::isa::avx2);
    return sets;
}

const char* name_of(fxlib::isa set) { return set == fxlib::isa::avx2 ? "avx2" : "sse4.1"; }

}  // namespace

// Every width, height (odd ones too), stride shape, offset and instruction
// set, against the reference. The tight shapes of the 4:2:2 entries take the
// one-run path for even widths; for odd widths they must go row by row and
// leave each row's last pixel alone. Odd 4:2:0 heights convert the last row
// with the last chroma row the plane holds.
TEST(yuv_to_rgb, every_entry_matches_the_reference)
{
    for (const entry& e : entries()) {
        SCOPED_TRACE(e.name);
        run_kernel_case(harness_case(e));
    }
}

// The worked values, at every position of a 30-pixel row (a 16-pixel and an
// 8-pixel step, three single pairs; two rows for 4:2:0), with either byte
// order and the alpha byte of the alpha plane where there is one.
TEST(yuv_to_rgb, worked_values)
{
    // want is in r, g, b order whatever the entry writes; rgb_ref::put brings it into the entry's
    // byte order before the comparison.
    struct worked {
        uint8_t y, cb, cr;
        bool bt601;
        rgb_ref::rgb want;
    };
    // These results are literals, so they check the entries without going through
    // rgb_ref::convert. For Y 81, Cb 90, Cr 240 in BT.601, y = 74 x 81 - 1192 = 4802, u = -38 and
    // v = 112. R = 16226 >> 6 = 253, G = -72 >> 6 = -2 and B = -62 >> 6 = -1, and the last two
    // clamp to 0.
    const worked table[] = {
        {255, 255, 128, false, {255, 248, 255}}, {255, 255, 128, true, {255, 226, 255}},
        {63, 102, 240, false, {255, 0, 2}},      {81, 90, 240, true, {253, 0, 0}},
        {81, 90, 240, false, {255, 23, 0}},      {255, 255, 255, true, {255, 123, 255}},
        {255, 255, 255, false, {255, 180, 255}}, {0, 0, 0, true, {0, 135, 0}},
        {0, 0, 0, false, {0, 77, 0}},            {16, 128, 128, false, {0, 0, 0}},
        {16, 128, 128, true, {0, 0, 0}},         {0, 128, 128, true, {0, 0, 0}},
        {126, 128, 128, false, {127, 127, 127}}, {128, 128, 128, true, {129, 129, 129}},
        {235, 128, 128, false, {253, 253, 253}}, {235, 128, 128, true, {253, 253, 253}},
        {255, 128, 128, false, {255, 255, 255}},
    };
    // None of these is 255, so an i422a entry that ignored its alpha plane and wrote opaque pixels
    // would fail with each of them.
    const uint8_t alphas[] = {0, 1, 254};
    for (fxlib::isa set : instruction_sets()) {
        ASSERT_TRUE(fxlib::force_isa(set));
        for (const entry& e : entries()) {
            for (const worked& v : table) {
                // The expected colours hold for one matrix only, so each entry takes just the rows
                // of its own.
                if (v.bt601 != e.bt601) continue;
                for (uint8_t alpha : alphas) {
                    flat_picture p(e.kind, 30, 2, v.y, v.cb, v.cr, alpha);
                    p.convert(e);
                    const uint8_t want_alpha = e.kind == layout::i422a ? alpha : 255;
                    // The destination has no padding, so 60 consecutive pixels cover both rows of
                    // 30.
                    for (int px = 0; px < 60; ++px) {
                        uint8_t want[4];
                        rgb_ref::put(want, v.want, e.bgra, want_alpha);
                        ASSERT_EQ(0, std::memcmp(want, &p.d[size_t(4 * px)], 4))
                            << e.name << " " << name_of(set) << " Y " << int(v.y) << " Cb " << int(v.cb) << " Cr "
                            << int(v.cr) << " pixel " << px << " alpha " << int(alpha);
                    }
                }
            }
        }
    }
    // The forced set outlasts the loop; going back to the best one keeps it from carrying over
    // into tests that run later.
    fxlib::force_isa(fxlib::best_isa());
}

// The vector steps rearrange the rule (luma offset folded into the chroma
// terms, 16-bit lanes, a saturating blue sum). Every (Y, Cb, Cr) triple goes
// through them here, with both matrices and every instruction set.
TEST(yuv_to_rgb, vector_arithmetic_equals_the_rule_for_every_sample_triple)
{
    // 256 Y values times 256 Cr values fill one row. Each Cr value lasts 128 pairs, or 256 pixels,
    // which is one full sweep of Y. Pixel 1000, for example, has Y = 1000 % 256 = 232 and belongs
    // to pair 500, so its Cr is 500 / 128 = 3.
    constexpr int count = 65536;  // one row per Cb: Cr = pair / 128, Y = pixel % 256
    std::vector<uint8_t> y(count), cb(count / 2), cr(count / 2), got(4 * count), want(4 * count);
    for (int x = 0; x < count; ++x) y[size_t(x)] = uint8_t(x);
    for (int k = 0; k < count / 2; ++k) cr[size_t(k)] = uint8_t(k / 128);
    struct kernel {
        row3 fn;
        bool bt601;
    };
    // The _uu variants are used because the vectors' memory is not guaranteed to have the
    // alignment the other variants ask for. The extreme to watch is blue at Y 255, Cb 255: 17678 +
    // 128 x 127 = 33934 is beyond a signed 16-bit lane, yet saturating to 32767 still gives 511
    // after the shift and clamps to 255.
    const kernel kernels[] = {{fxlib::i422_to_bgra_bt709_uu, false}, {fxlib::i422_to_bgra_bt601_uu, true}};
    for (const kernel& k : kernels) {
        for (int cb_value = 0; cb_value < 256; ++cb_value) {
            std::memset(cb.data(), cb_value, cb.size());
            // The expected row is worked out once per matrix and Cb value, outside the loop over
            // instruction sets, as it is the same for all of them.
            for (int x = 0; x < count; ++x)
                rgb_ref::put(&want[size_t(4 * x)], rgb_ref::convert(y[size_t(x)], cb_value, cr[size_t(x / 2)], k.bt601),
                             true, 255);
            for (fxlib::isa set : instruction_sets()) {
                ASSERT_TRUE(fxlib::force_isa(set));
                k.fn(y.data(), cb.data(), cr.data(), got.data(), count);
                if (got == want) continue;
                // The search needs no bound: it is reached only when the equally long buffers
                // differ, so it stops at a differing byte.
                size_t at = 0;
                while (got[at] == want[at]) ++at;
                // Four bytes per pixel: at / 4 is the pixel and at % 4 the channel, where byte 0
                // is blue because both kernels write BGRA.
                const size_t x = at / 4;
                FAIL() << name_of(set) << (k.bt601 ? " bt601" : " bt709") << ": Y " << int(y[x]) << " Cb "
                       << cb_value << " Cr " << int(cr[x / 2]) << " byte " << at % 4 << " is " << int(got[at])
                       << ", expected " << int(want[at]);
            }
        }
    }
    fxlib::force_isa(fxlib::best_isa());
}

// Nothing to convert: a Y stride of 0, a negative width or height.
TEST(yuv_to_rgb, empty_sizes_write_nothing)
{
    struct sizes {
        int32_t y_stride, width, height;
    };
    // In the last row both sizes are negative and their product is +64, so a guard that looked
    // only at the area would let it through.
    const sizes table[] = {{0, 16, 4}, {16, -2, 4}, {16, 16, -2}, {16, -16, -4}};
    for (const entry& e : entries()) {
        for (const sizes& s : table) {
            // The buffers are made for a real 16 x 4 picture, and only then are the stride and
            // sizes replaced. Alpha would come out as 7 or 255, so any pixel written would differ
            // from the 0x5A fill.
            flat_picture p(e.kind, 16, 4, 200, 90, 240, 7);
            p.y_stride = s.y_stride;
            p.width = s.width;
            p.height = s.height;
            p.convert(e);
            EXPECT_EQ(std::vector<uint8_t>(p.d.size(), 0x5A), p.d)
                << e.name << " Y stride " << s.y_stride << " width " << s.width << " height " << s.height;
        }
    }
}

// A selector gives the BT.601 bytes for 601 and the BT.709 bytes for anything else.
TEST(yuv_to_rgb, selectors_choose_bt601_only_for_601)
{
    // A selector with the two fixed-matrix entries it must agree with. Either the three-plane or
    // the four-plane pointers are set, and the others are null.
    struct selector {
        const char* name;
        layout kind;
        selector3 three;
        selector4 four;
        entry3 bt601_three, bt709_three;
        entry4 bt601_four, bt709_four;
    };
    const selector table[] = {
        {"i420_to_bgra", layout::i420, fxlib::i420_to_bgra, nullptr, fxlib::i420_to_bgra_bt601,
         fxlib::i420_to_bgra_bt709, nullptr, nullptr},
        {"i420_to_rgba", layout::i420, fxlib::i420_to_rgba, nullptr, fxlib::i420_to_rgba_bt601,
         fxlib::i420_to_rgba_bt709, nullptr, nullptr},
        {"i422_to_bgra", layout::i422, fxlib::i422_to_bgra, nullptr, fxlib::i422_to_bgra_bt601,
         fxlib::i422_to_bgra_bt709, nullptr, nullptr},
        {"i422_to_rgba", layout::i422, fxlib::i422_to_rgba, nullptr, fxlib::i422_to_rgba_bt601,
         fxlib::i422_to_rgba_bt709, nullptr, nullptr},
        {"i422a_to_bgra", layout::i422a, nullptr, fxlib::i422a_to_bgra, nullptr, nullptr, fxlib::i422a_to_bgra_bt601,
         fxlib::i422a_to_bgra_bt709},
        {"i422_alpha_to_rgba", layout::i422a, nullptr, fxlib::i422_alpha_to_rgba, nullptr, nullptr,
         fxlib::i422_alpha_to_rgba_bt601, fxlib::i422_alpha_to_rgba_bt709},
    };
    // 602 and the values 0 and -1 make sure that only an exact 601 selects BT.601.
    const int32_t matrices[] = {601, 709, 0, -1, 602};
    for (const selector& s : table) {
        for (int32_t matrix : matrices) {
            // Y 81, Cb 90, Cr 240 tells the matrices apart: (253, 0, 0) and (255, 23, 0).
            flat_picture by_selector(s.kind, 10, 2, 81, 90, 240, 9);
            // Copied before anything is converted: the vectors copy their contents, so both
            // pictures start equal and write to separate destinations.
            flat_picture direct = by_selector;
            const bool bt601 = matrix == 601;
            if (s.four) {
                // The literal strides 10, 5, 10 and 40 are those flat_picture computes for a width
                // of 10.
                s.four(by_selector.y.data(), 10, by_selector.cb.data(), 5, by_selector.cr.data(), 5,
                       by_selector.a.data(), 10, by_selector.d.data(), 40, 10, 2, matrix);
                // A throwaway entry that lets convert call the fixed-matrix function. convert
                // reads only the pointers, so the byte order given here has no effect on the
                // result.
                entry e{s.name, s.kind, bt601, true, nullptr, bt601 ? s.bt601_four : s.bt709_four};
                direct.convert(e);
            } else {
                s.three(by_selector.y.data(), 10, by_selector.cb.data(), 5, by_selector.cr.data(), 5,
                        by_selector.d.data(), 40, 10, 2, matrix);
                entry e{s.name, s.kind, bt601, true, bt601 ? s.bt601_three : s.bt709_three};
                direct.convert(e);
            }
            EXPECT_EQ(direct.d, by_selector.d) << s.name << " matrix " << matrix;
        }
    }
}

// The row kernels of their own: every variant, counts 0 to 40 and a long odd
// one, on aligned memory where the variant asks for it and on odd offsets
// otherwise, every instruction set; bytes past the converted pairs keep
// their values.
TEST(yuv_to_rgb, row_kernels_match_the_reference)
{
    // The two alignment flags say what a variant may assume about its pointers, and the loop below
    // chooses the buffer offsets from them.
    struct kernel {
        const char* name;
        row3 three;
        row4 four;
        bool bt601, bgra, source_aligned, destination_aligned;
    };
    const kernel table[] = {
        {"i422_to_bgra_bt709_aa", fxlib::i422_to_bgra_bt709_aa, nullptr, false, true, true, true},
        {"i422_to_bgra_bt709_au", fxlib::i422_to_bgra_bt709_au, nullptr, false, true, true, false},
        {"i422_to_bgra_bt709_ua", fxlib::i422_to_bgra_bt709_ua, nullptr, false, true, false, true},
        {"i422_to_bgra_bt709_uu", fxlib::i422_to_bgra_bt709_uu, nullptr, false, true, false, false},
        {"i422_to_bgra_bt601_aa", fxlib::i422_to_bgra_bt601_aa, nullptr, true, true, true, true},
        {"i422_to_bgra_bt601_au", fxlib::i422_to_bgra_bt601_au, nullptr, true, true, true, false},
        {"i422_to_bgra_bt601_ua", fxlib::i422_to_bgra_bt601_ua, nullptr, true, true, false, true},
        {"i422_to_bgra_bt601_uu", fxlib::i422_to_bgra_bt601_uu, nullptr, true, true, false, false},
        {"i422a_to_bgra_bt709_aa", nullptr, fxlib::i422a_to_bgra_bt709_aa, false, true, true, true},
        {"i422a_to_bgra_bt709_au", nullptr, fxlib::i422a_to_bgra_bt709_au, false, true, true, false},
        {"i422a_to_bgra_bt709_ua", nullptr, fxlib::i422a_to_bgra_bt709_ua, false, true, false, true},
        {"i422a_to_bgra_bt709_uu", nullptr, fxlib::i422a_to_bgra_bt709_uu, false, true, false, false},
        {"i422a_to_bgra_bt601_aa", nullptr, fxlib::i422a_to_bgra_bt601_aa, true, true, true, true},
        {"i422a_to_bgra_bt601_au", nullptr, fxlib::i422a_to_bgra_bt601_au, true, true, true, false},
        {"i422a_to_bgra_bt601_ua", nullptr, fxlib::i422a_to_bgra_bt601_ua, true, true, false, true},
        {"i422a_to_bgra_bt601_uu", nullptr, fxlib::i422a_to_bgra_bt601_uu, true, true, false, false},
        {"i422a_to_rgba_bt709_aa", nullptr, fxlib::i422a_to_rgba_bt709_aa, false, false, true, true},
        {"i422a_to_rgba_bt709_au", nullptr, fxlib::i422a_to_rgba_bt709_au, false, false, true, false},
        {"i422a_to_rgba_bt709_ua", nullptr, fxlib::i422a_to_rgba_bt709_ua, false, false, false, true},
        {"i422a_to_rgba_bt709_uu", nullptr, fxlib::i422a_to_rgba_bt709_uu, false, false, false, false},
    };
    std::vector<int> counts;
    for (int n = 0; n <= 40; ++n) counts.push_back(n);
    // With an odd count the last pixel has no pair: 1001 converts 1000 pixels and must leave the
    // last four bytes alone.
    counts.push_back(1001);
    // A multiple of the 64-byte buffer alignment, so stepping over the guard keeps an aligned
    // variant's pointers aligned.
    constexpr size_t guard = 64;
    for (fxlib::isa set : instruction_sets()) {
        ASSERT_TRUE(fxlib::force_isa(set));
        for (const kernel& k : table) {
            for (int n : counts) {
                // Odd offsets, so the pointers of the unaligned variants are not even 2-byte
                // aligned.
                const size_t src_offset = k.source_aligned ? 0 : 3;
                const size_t dst_offset = k.destination_aligned ? 0 : 5;
                // Room for the largest case: 64 + 3 + 1001 luma bytes fit in 1164, and 64 + 3 +
                // 500 chroma bytes in 664.
                alignas(64) static uint8_t y[guard + 1100], a[guard + 1100], cb[guard + 600], cr[guard + 600];
                alignas(64) static uint8_t got[2 * guard + 4 * 1100], want[2 * guard + 4 * 1100];
                fill_random(y, sizeof y, uint32_t(n));
                fill_random(a, sizeof a, uint32_t(n) + 1);
                fill_random(cb, sizeof cb, uint32_t(n) + 2);
                fill_random(cr, sizeof cr, uint32_t(n) + 3);
                std::memset(got, 0x5A, sizeof got);
                // Both buffers start with the same fill, so bytes the reference leaves alone are
                // expected to keep it in got too.
                std::memset(want, 0x5A, sizeof want);
                const uint8_t* ys = y + guard + src_offset;
                const uint8_t* as = a + guard + src_offset;
                const uint8_t* cbs = cb + guard + src_offset;
                const uint8_t* crs = cr + guard + src_offset;
                uint8_t* out = got + guard + dst_offset;
                // The four-plane kernels take alpha after the chroma rows and before the output.
                if (k.four) k.four(ys, cbs, crs, as, out, n);
                else k.three(ys, cbs, crs, out, n);
                // Written at the same offset as got, which lets the whole buffers be compared,
                // including the bytes before and after the row.
                rgb_ref::row(ys, {cbs, crs, 1}, k.four ? as : nullptr, want + guard + dst_offset, n, k.bt601, k.bgra);
                ASSERT_EQ(0, std::memcmp(got, want, sizeof got)) << k.name << " " << name_of(set) << " count " << n;
            }
        }
    }
    fxlib::force_isa(fxlib::best_isa());
}
