// NV12 to UYVY, YUVA, BGRA and RGBA: every entry against the reference in the
// shared harness, the worked values, the size guards and the selectors.
#include "codec/fxlib/frame/cpu_flags.h"
#include "codec/fxlib/nv12/nv12_to_packed.h"
#include "codec/fxlib/nv12/nv12_to_rgb.h"
#include "codec/fxlib/tests/kernel_harness.h"
#include "codec/fxlib/yuv_to_rgb/tests/rgb_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace fxlib_test;

namespace {

using nv12_entry = void (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t);
using nv12_selector = void (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t,
                               int32_t);

// The reference of the byte layouts: out(destination pixel x, luma, Cb, Cr).
using pixel_writer = std::function<void(uint8_t* row, int x, uint8_t y, uint8_t cb, uint8_t cr)>;

// 4:2:0 with interleaved chroma of height / 2 rows: luma row r takes chroma row
// r / 2, or the last one when r / 2 does not exist; none at all writes nothing.
void reference_420(const planes& s, const planes& d, int w, int h, const pixel_writer& out)
{
    // A height of 5 gives 2 chroma rows, so luma rows 0 to 4 take chroma rows 0, 0, 1, 1 and,
    // through the clamp below, 1 again.
    const int chroma_rows = h / 2;
    // A height of 1 has no chroma row to clamp to; without this return the clamp would index row
    // -1.
    if (w <= 0 || chroma_rows == 0) return;
    for (int r = 0; r < h; ++r) {
        const int j = r / 2 < chroma_rows ? r / 2 : chroma_rows - 1;
        // Rounding x down to even finds the pair: x = 3 reads Cb at byte 2 and Cr at byte 3. A
        // width of 5 stops after x = 3, leaving the last pixel untouched.
        for (int x = 0; x < w / 2 * 2; ++x)
            out(d[0].row(r), x, s[0].row(r)[x], s[1].row(j)[x / 2 * 2], s[1].row(j)[x / 2 * 2 + 1]);
    }
}

// Both pixels of a pair write the same two chroma bytes. Pixels 2 and 3 put luma at bytes 5 and 7,
// and each stores Cb at 4 and Cr at 6, which is harmless because reference_420 passes them equal
// chroma.
void uyvy_pixel(uint8_t* row, int x, uint8_t y, uint8_t cb, uint8_t cr)
{
    row[2 * x + 1] = y;
    row[x / 2 * 4] = cb;
    row[x / 2 * 4 + 2] = cr;
}

void yuva_pixel(uint8_t* row, int x, uint8_t y, uint8_t cb, uint8_t cr)
{
    const uint8_t px[4] = {y, cb, cr, 255};
    std::memcpy(row + 4 * x, px, 4);
}

// One converter with its expected behaviour. bytes_per_pixel sizes the destination buffers, so it
// must agree with the layout that both fn and reference write.
struct entry {
    const char* name;
    nv12_entry fn;
    int bytes_per_pixel;
    pixel_writer reference;
};

// Builds the expected RGB output for one matrix and channel order. The lambda captures both flags
// by value because it outlives this call inside the entry list.
pixel_writer rgb_writer(bool bt601, bool bgra)
{
    return [=](uint8_t* row, int x, uint8_t y, uint8_t cb, uint8_t cr) {
        rgb_ref::put(row + 4 * x, rgb_ref::convert(y, cb, cr, bt601), bgra, 255);
    };
}

// The list is built on the first call and shared by the tests that loop over every converter. The
// two selectors are absent because their extra matrix argument does not fit nv12_entry; they have
// their own test.
const std::vector<entry>& entries()
{
    static const std::vector<entry> list{
        {"nv12_to_uyvy", fxlib::nv12_to_uyvy, 2, uyvy_pixel},
        {"nv12_to_yuva", fxlib::nv12_to_yuva, 4, yuva_pixel},
        {"nv12_to_bgra_bt601", fxlib::nv12_to_bgra_bt601, 4, rgb_writer(true, true)},
        {"nv12_to_bgra_bt709", fxlib::nv12_to_bgra_bt709, 4, rgb_writer(false, true)},
        {"nv12_to_rgba_bt601", fxlib::nv12_to_rgba_bt601, 4, rgb_writer(true, false)},
        {"nv12_to_rgba_bt709", fxlib::nv12_to_rgba_bt709, 4, rgb_writer(false, false)},
    };
    return list;
}

// An NV12 picture with tight strides; the destination starts filled with 0x5A.
struct nv12_picture {
    int width, height, bytes_per_pixel;
    std::vector<uint8_t> y, c, d;

    nv12_picture(int w, int h, int bpp) : width(w), height(h), bytes_per_pixel(bpp)
    {
        y.assign(size_t(w * h), 0);
        // Chroma takes an even number of bytes per row and height / 2 rows: a 30 by 2 picture has
        // one row of 30 bytes, or 15 pairs.
        c.assign(size_t(w / 2 * 2 * (h / 2)), 0);
        d.assign(size_t(bpp * w * h), 0x5A);
    }
    // The luma stride, width and height may differ from those of the buffers, which lets a test
    // pass empty or negative sizes. The chroma and destination strides still come from the
    // members, so they always match the allocation.
    void convert(nv12_entry fn, int32_t y_stride, int32_t w, int32_t h)
    {
        fn(y.data(), y_stride, c.data(), width / 2 * 2, d.data(), bytes_per_pixel * width, w, h);
    }
    void convert(nv12_entry fn) { convert(fn, width, width, height); }
};

}  // namespace

// Every width, height (odd ones too), stride shape, offset and instruction set.
TEST(nv12, every_entry_matches_the_reference)
{
    for (const entry& e : entries()) {
        SCOPED_TRACE(e.name);
        kernel_case c;
        c.name = e.name;
        // The chroma plane is sized exactly as the converters read it: a 5 by 5 picture gets 4
        // bytes per row and 2 rows.
        c.sources = {full_plane(1), custom([](int w) { return w / 2 * 2; }, [](int h) { return h / 2; })};
        c.destinations = {full_plane(e.bytes_per_pixel)};
        const nv12_entry fn = e.fn;
        c.run = [fn](const planes& s, const planes& d, int w, int h) {
            fn(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride, w, h);
        };
        const pixel_writer out = e.reference;
        c.reference = [out](const planes& s, const planes& d, int w, int h) { reference_420(s, d, w, h, out); };
        run_kernel_case(c);
    }
}

// Luma (10, 20 / 30, 40) with the pair (100, 200).
TEST(nv12, packed_layouts_of_a_two_by_two_picture)
{
    struct layout {
        nv12_entry fn;
        int bpp;
        std::vector<uint8_t> want;
    };
    // The second luma row repeats the pair 100, 200, which shows that one chroma row serves two
    // luma rows.
    const layout table[] = {
        {fxlib::nv12_to_uyvy, 2, {100, 10, 200, 20, 100, 30, 200, 40}},
        {fxlib::nv12_to_yuva, 4, {10, 100, 200, 255, 20, 100, 200, 255, 30, 100, 200, 255, 40, 100, 200, 255}},
    };
    for (const layout& l : table) {
        nv12_picture p(2, 2, l.bpp);
        // The assigned lists must keep the constructor's sizes, here four luma bytes and one
        // chroma pair, since convert passes raw pointers without lengths.
        p.y = {10, 20, 30, 40};
        p.c = {100, 200};
        p.convert(l.fn);
        EXPECT_EQ(l.want, p.d);
    }
}

// The worked values at every position of a 30-pixel row pair (a 16-pixel and
// an 8-pixel step, three single pairs), for every instruction set.
TEST(nv12, worked_values)
{
    struct worked {
        uint8_t y, cb, cr;
        bool bt601;
        rgb_ref::rgb want;
    };
    // The expected colours are in R, G, B order. Y 81, Cb 90, Cr 240 gives 253, 0, 0 under BT.601
    // but 255, 23, 0 under BT.709, so a mixed-up matrix fails.
    const worked table[] = {
        {16, 128, 128, true, {0, 0, 0}},       {16, 128, 128, false, {0, 0, 0}},
        {235, 128, 128, true, {253, 253, 253}}, {128, 128, 128, false, {129, 129, 129}},
        {81, 90, 240, true, {253, 0, 0}},      {81, 90, 240, false, {255, 23, 0}},
        {255, 255, 255, true, {255, 123, 255}}, {255, 255, 255, false, {255, 180, 255}},
        {0, 0, 0, true, {0, 135, 0}},          {0, 0, 0, false, {0, 77, 0}},
        {255, 255, 128, false, {255, 248, 255}}, {255, 255, 128, true, {255, 226, 255}},
    };
    struct rgb_entry {
        nv12_entry fn;
        bool bt601, bgra;
    };
    const rgb_entry rgb_entries[] = {{fxlib::nv12_to_bgra_bt601, true, true},
                                     {fxlib::nv12_to_bgra_bt709, false, true},
                                     {fxlib::nv12_to_rgba_bt601, true, false},
                                     {fxlib::nv12_to_rgba_bt709, false, false}};
    std::vector<fxlib::isa> sets{fxlib::isa::sse41};
    // AVX2 joins only where the processor offers it, because its instructions fault elsewhere.
    if (fxlib::best_isa() == fxlib::isa::avx2) sets.push_back(fxlib::isa::avx2);
    for (fxlib::isa set : sets) {
        // Must come before the conversions, as each call picks its row function from the
        // instruction set active at that moment.
        ASSERT_TRUE(fxlib::force_isa(set));
        for (const rgb_entry& e : rgb_entries) {
            for (const worked& v : table) {
                if (v.bt601 != e.bt601) continue;
                nv12_picture p(30, 2, 4);
                std::fill(p.y.begin(), p.y.end(), v.y);
                for (size_t i = 0; i < p.c.size(); i += 2) {
                    p.c[i] = v.cb;
                    p.c[i + 1] = v.cr;
                }
                p.convert(e.fn);
                uint8_t want[4];
                // Puts the expected colour in the entry's byte order: 253, 0, 0 becomes 0, 0, 253,
                // 255 for BGRA and 253, 0, 0, 255 for RGBA.
                rgb_ref::put(want, v.want, e.bgra, 255);
                // The destination stride is tight, so pixel 30 is the first of the second row and
                // one flat index covers both rows of 30.
                for (int px = 0; px < 60; ++px)
                    ASSERT_EQ(0, std::memcmp(want, &p.d[size_t(4 * px)], 4))
                        << "Y " << int(v.y) << " Cb " << int(v.cb) << " Cr " << int(v.cr) << " pixel " << px
                        << (e.bgra ? " bgra" : " rgba") << (e.bt601 ? " bt601" : " bt709");
            }
        }
    }
    // The forced choice outlasts the loop, so the best set is selected again for whatever runs
    // next.
    fxlib::force_isa(fxlib::best_isa());
}

// Nothing to convert: a luma stride of 0, a negative width or height.
TEST(nv12, empty_sizes_write_nothing)
{
    struct sizes {
        int32_t y_stride, width, height;
    };
    const sizes table[] = {{0, 16, 4}, {16, -2, 4}, {16, 16, -2}};
    for (const entry& e : entries()) {
        for (const sizes& s : table) {
            // The sources are all zero, and a conversion of them yields only the bytes 0, 77, 135
            // or 255. None equals the 0x5A fill, so any stray write shows up in the comparison.
            nv12_picture p(16, 4, e.bytes_per_pixel);
            p.convert(e.fn, s.y_stride, s.width, s.height);
            EXPECT_EQ(std::vector<uint8_t>(p.d.size(), 0x5A), p.d)
                << e.name << " luma stride " << s.y_stride << " width " << s.width << " height " << s.height;
        }
    }
}

// Runs each selector and the fixed-matrix function it should match on identical pictures and
// compares the whole destinations.
TEST(nv12, selectors_choose_bt601_only_for_601)
{
    struct selector {
        nv12_selector fn;
        nv12_entry bt601, bt709;
    };
    const selector table[] = {{fxlib::nv12_to_bgra, fxlib::nv12_to_bgra_bt601, fxlib::nv12_to_bgra_bt709},
                              {fxlib::nv12_to_rgba, fxlib::nv12_to_rgba_bt601, fxlib::nv12_to_rgba_bt709}};
    // 600 sits next to the one special value, and 0 and -1 stand for arguments that name no
    // matrix.
    const int32_t matrices[] = {601, 709, 0, -1, 600};
    for (const selector& s : table) {
        for (int32_t matrix : matrices) {
            // Y 81, Cb 90, Cr 240 tells the matrices apart.
            nv12_picture by_selector(10, 2, 4);
            std::fill(by_selector.y.begin(), by_selector.y.end(), 81);
            for (size_t i = 0; i < by_selector.c.size(); i += 2) {
                by_selector.c[i] = 90;
                by_selector.c[i + 1] = 240;
            }
            // Copied before either conversion, so both pictures start with the same source and the
            // same fill.
            nv12_picture direct = by_selector;
            // Strides 10, 10 and 40 are the tight ones that convert uses for a 10-pixel width at 4
            // bytes per pixel, so the two calls differ only in how the matrix is chosen.
            s.fn(by_selector.y.data(), 10, by_selector.c.data(), 10, by_selector.d.data(), 40, 10, 2, matrix);
            direct.convert(matrix == 601 ? s.bt601 : s.bt709);
            EXPECT_EQ(direct.d, by_selector.d) << "matrix " << matrix;
        }
    }
}
