// P016 conversions against a scalar reference written from the format's
// rules, over the shared harness, and the worked values of the conversions.
#include "codec/fxlib/p016/p016_kernels.h"

#include "codec/fxlib/i010/tests/video_range_rgb.h"
#include "codec/fxlib/tests/kernel_harness.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace fxlib_test;

namespace {

// The index i counts 16-bit words, not pixels: in a chroma row, pair k has its Cb at 2k and its Cr
// at 2k + 1. Reading through memcpy needs no aligned row and breaks no aliasing rule.
uint16_t sample(const plane& p, int r, int i)
{
    uint16_t v;
    std::memcpy(&v, p.row(r) + 2 * i, 2);
    return v;
}

uint8_t high(uint16_t v) { return uint8_t(v >> 8); }

// The chroma row that luma row r uses: r / 2, and for the last row of an odd
// height the last chroma row; -1 when the picture has no chroma row.
int chroma_row(int r, int height) { return height / 2 == 0 ? -1 : std::min(r / 2, height / 2 - 1); }

// The two functions give the bytes per row and the number of rows.
const plane_shape luma_shape = custom([](int w) { return 2 * w; }, [](int h) { return h; }, 2);
// The row-pair kernels read width/2 Cb,Cr pairs per chroma row.
const plane_shape pair_chroma_shape = custom([](int w) { return 4 * (w / 2); }, [](int h) { return h / 2; }, 2);
// The plane-by-plane kernels read `width` words per chroma row.
const plane_shape word_chroma_shape = custom([](int w) { return 2 * w; }, [](int h) { return h / 2; }, 2);

// Writes Cb, Y0, Cr, Y1 per pixel pair. Only w / 2 pairs are written, so the last column of an odd
// width keeps its old bytes; a one-row picture, for which chroma_row gives -1, keeps them all.
void reference_uyvy(const planes& s, const planes& d, int w, int h)
{
    for (int r = 0; r < h; ++r) {
        const int c = chroma_row(r, h);
        if (c < 0) continue;
        for (int k = 0; k < w / 2; ++k) {
            uint8_t* o = d[0].row(r) + 4 * k;
            o[0] = high(sample(s[1], c, 2 * k));
            o[1] = high(sample(s[0], r, 2 * k));
            o[2] = high(sample(s[1], c, 2 * k + 1));
            o[3] = high(sample(s[0], r, 2 * k + 1));
        }
    }
}

// The matrix and byte order are captured by value, because the returned function runs after this
// call has ended.
kernel_fn rgb_reference(matrix m, bool rgba)
{
    return [=](const planes& s, const planes& d, int w, int h) {
        for (int r = 0; r < h; ++r) {
            const int c = chroma_row(r, h);
            if (c < 0) continue;
            // Rounds the width down to whole pairs, so 7 columns convert 6. Inside, x / 2 * 2 is
            // the word index of the Cb that both pixels of a pair share: x = 5 takes words 4 and
            // 5.
            for (int x = 0; x < w / 2 * 2; ++x) {
                const auto rgb = video_range_rgb(high(sample(s[0], r, x)), high(sample(s[1], c, x / 2 * 2)),
                                                 high(sample(s[1], c, x / 2 * 2 + 1)), m);
                uint8_t* o = d[0].row(r) + 4 * x;
                o[0] = rgba ? rgb[0] : rgb[2];
                o[1] = rgb[1];
                o[2] = rgba ? rgb[2] : rgb[0];
                o[3] = 255;
            }
        }
    };
}

// Counts words, not pixel pairs, in both planes: at w = 5 a chroma row converts words 0 to 4, the
// last being the Cb of pair 2. A one-row picture still gets its luma here, unlike in the packed
// references.
void reference_nv12(const planes& s, const planes& d, int w, int h)
{
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) d[0].row(r)[x] = high(sample(s[0], r, x));
    for (int i = 0; i < h / 2; ++i)
        for (int x = 0; x < w; ++x) d[1].row(i)[x] = high(sample(s[1], i, x));
}

// With three rows, all take chroma row 0, as chroma_row(2, 3) is min(1, 0). A one-row picture has
// its luma copied and its chroma destination left alone.
void reference_p216(const planes& s, const planes& d, int w, int h)
{
    for (int r = 0; r < h; ++r) {
        std::memcpy(d[0].row(r), s[0].row(r), size_t(2 * w));
        const int c = chroma_row(r, h);
        if (c >= 0) std::memcpy(d[1].row(r), s[1].row(c), size_t(2 * w));
    }
}

using packed_entry = void (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t);

// Adapts an entry with a single destination plane to the harness, which passes planes; both packed
// layouts read width / 2 chroma pairs per row, hence the pair shape.
kernel_case packed_case(std::string name, int bytes_per_pixel, packed_entry entry, kernel_fn reference)
{
    kernel_case c;
    c.name = std::move(name);
    c.sources = {luma_shape, pair_chroma_shape};
    c.destinations = {full_plane(bytes_per_pixel)};
    c.run = [=](const planes& s, const planes& d, int w, int h) {
        entry(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride, w, h);
    };
    c.reference = std::move(reference);
    return c;
}

}  // namespace

TEST(p016_kernels, uyvy_matches_reference)
{
    run_kernel_case(packed_case("p016_to_uyvy", 2, fxlib::p016_to_uyvy, reference_uyvy));
}

TEST(p016_kernels, rgb_match_reference)
{
    const struct {
        const char* name;
        packed_entry entry;
        matrix m;
        bool rgba;
    } entries[] = {
        {"p016_to_bgra_bt2020", fxlib::p016_to_bgra_bt2020, matrix::bt2020, false},
        {"p016_to_rgba_bt2020", fxlib::p016_to_rgba_bt2020, matrix::bt2020, true},
        {"p016_to_bgra_bt709", fxlib::p016_to_bgra_bt709, matrix::bt709, false},
        {"p016_to_rgba_bt709", fxlib::p016_to_rgba_bt709, matrix::bt709, true},
    };
    for (const auto& e : entries) run_kernel_case(packed_case(e.name, 4, e.entry, rgb_reference(e.m, e.rgba)));
}

TEST(p016_kernels, nv12_matches_reference)
{
    kernel_case c;
    c.name = "p016_to_nv12";
    c.sources = {luma_shape, word_chroma_shape};
    c.destinations = {full_plane(1), half_rows(1)};  // same row length, so the harness gives one stride
    c.run = [](const planes& s, const planes& d, int w, int h) {
        // The entry takes one destination stride for both planes, so passing the luma one is right
        // only while the two are equal.
        ASSERT_EQ(d[0].stride, d[1].stride);
        fxlib::p016_to_nv12(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[1].data, d[0].stride, w, h);
    };
    c.reference = reference_nv12;
    run_kernel_case(c);
}

TEST(p016_kernels, p216_matches_reference)
{
    kernel_case c;
    c.name = "p016_to_p216";
    c.sources = {luma_shape, word_chroma_shape};
    // P216 chroma has a row for every luma row and the same 2 * w bytes in each, so the luma shape
    // serves both destinations.
    c.destinations = {luma_shape, luma_shape};
    c.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::p016_to_p216(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride, d[1].data,
                            d[1].stride, w, h);
    };
    c.reference = reference_p216;
    // Long rows as well, for the copy's unrolled blocks and its overlapping last store.
    c.widths = standard_widths();
    // With 32-byte vectors a block is 128 bytes. Width 65 is 130 bytes: one block, then a last
    // vector at byte 98 that overlaps it. Width 96 is 192 bytes: one block and two single vectors
    // with no rest; 95 and 97 fall either side of that. Width 200 is 400 bytes: three blocks and a
    // last vector at 368.
    for (int w : {65, 95, 96, 97, 200}) c.widths.push_back(w);
    run_kernel_case(c);
}

namespace {

// A tightly packed P016 picture of one luma value and one Cb, Cr pair.
struct flat_picture {
    // The sizes are declared before the vectors because members are initialized in declaration
    // order and the vector lengths use w and h.
    int w, h;
    std::vector<uint16_t> y, c;

    flat_picture(int width, int height, uint16_t luma, uint16_t b, uint16_t r)
        : w(width), h(height), y(size_t(w * h), luma), c(size_t(w * (h / 2)))
    {
        // Fills a whole pair per step, so w * (h / 2) must be even, as it is for the 50x2 and 4x4
        // pictures used here.
        for (size_t i = 0; i < c.size(); i += 2) c[i] = b, c[i + 1] = r;
    }
    const uint8_t* yp() const { return reinterpret_cast<const uint8_t*>(y.data()); }
    const uint8_t* cp() const { return reinterpret_cast<const uint8_t*>(c.data()); }
    // One stride fits both planes: w luma words and w / 2 chroma pairs take the same 2 * w bytes.
    int32_t stride() const { return 2 * w; }
};

// 48 pixels of vector steps (32 + 16 on AVX2) and one pixel pair.
constexpr int wide = 50;

}  // namespace

TEST(p016_kernels, samples_become_their_high_bytes)
{
    // The low byte is dropped, not rounded: 32767 gives 127 although it is one below 128 * 256,
    // and 4351 = 16 * 256 + 255 still gives 16.
    const struct {
        uint16_t sample;
        uint8_t value;
    } table[] = {{65535, 255}, {65472, 255}, {60160, 235}, {32768, 128}, {32767, 127}, {4096, 16}, {4351, 16}, {255, 0}};
    on_each_isa([&](fxlib::isa) {
        for (const auto& t : table) {
            // Luma, Cb and Cr are equal, so every output byte must be the same value wherever the
            // format places it, and the whole buffer can be compared at once.
            const flat_picture p(wide, 2, t.sample, t.sample, t.sample);
            // The static_cast is needed: nv12_c(size_t(wide)) would be parsed as the declaration
            // of a function with a parameter named wide.
            std::vector<uint8_t> uyvy(size_t(2 * wide * 2)), nv12_y(size_t(wide * 2)), nv12_c(static_cast<size_t>(wide));
            fxlib::p016_to_uyvy(p.yp(), p.stride(), p.cp(), p.stride(), uyvy.data(), 2 * wide, wide, 2);
            fxlib::p016_to_nv12(p.yp(), p.stride(), p.cp(), p.stride(), nv12_y.data(), nv12_c.data(), wide, wide, 2);
            EXPECT_EQ(uyvy, std::vector<uint8_t>(uyvy.size(), t.value)) << "sample " << t.sample;
            EXPECT_EQ(nv12_y, std::vector<uint8_t>(nv12_y.size(), t.value)) << "sample " << t.sample;
            EXPECT_EQ(nv12_c, std::vector<uint8_t>(nv12_c.size(), t.value)) << "sample " << t.sample;
        }
    });
}

TEST(p016_kernels, two_by_two_picture)
{
    // The samples are 10, 20, 30, 40 and 100, 200 times 256, all different, so a swapped pixel or
    // component shows. Rows of two words are shorter than one vector, which leaves the NV12 and
    // P216 work to the scalar unit and the plain copy.
    const uint16_t y[] = {2560, 5120, 7680, 10240}, c[] = {25600, 51200};
    const auto* yp = reinterpret_cast<const uint8_t*>(y);
    const auto* cp = reinterpret_cast<const uint8_t*>(c);

    uint8_t uyvy[8] = {};
    fxlib::p016_to_uyvy(yp, 4, cp, 4, uyvy, 4, 2, 2);
    EXPECT_EQ(std::vector<uint8_t>(uyvy, uyvy + 8), (std::vector<uint8_t>{100, 10, 200, 20, 100, 30, 200, 40}));

    uint8_t nv12[6] = {};
    fxlib::p016_to_nv12(yp, 4, cp, 4, nv12, nv12 + 4, 2, 2, 2);
    EXPECT_EQ(std::vector<uint8_t>(nv12, nv12 + 6), (std::vector<uint8_t>{10, 20, 30, 40, 100, 200}));

    uint16_t luma[4] = {}, chroma[4] = {};
    // Both destination chroma rows must receive the single source chroma row.
    fxlib::p016_to_p216(yp, 4, cp, 4, reinterpret_cast<uint8_t*>(luma), 4, reinterpret_cast<uint8_t*>(chroma), 4, 2,
                        2);
    EXPECT_EQ(std::vector<uint16_t>(luma, luma + 4), (std::vector<uint16_t>{2560, 5120, 7680, 10240}));
    EXPECT_EQ(std::vector<uint16_t>(chroma, chroma + 4), (std::vector<uint16_t>{25600, 51200, 25600, 51200}));
}

TEST(p016_kernels, rgb_worked_values)
{
    // Row four has Y 150, Cb 75, Cr 175, so y = 9908, u = -53, v = 47. In BT.2020 R = (9908 +
    // 5029) >> 6 = 233, G = (9908 + 636 - 1974) >> 6 = 133 and B = (9908 - 7261) >> 6 = 41. The
    // all-65535 row has a blue sum of 17678 + 17399 = 35077, above 32767, and must still clamp to
    // 255.
    const struct {
        uint16_t y, cb, cr;
        std::array<uint8_t, 3> bt2020, bt709;  // R, G, B
    } table[] = {
        {4096, 32768, 32768, {0, 0, 0}, {0, 0, 0}},
        {60160, 32768, 32768, {253, 253, 253}, {253, 253, 253}},
        {32768, 32768, 32768, {129, 129, 129}, {129, 129, 129}},
        {38400, 19200, 44800, {233, 133, 41}, {239, 141, 43}},
        {15872, 26112, 61440, {240, 0, 0}, {254, 0, 0}},
        {65535, 65535, 65535, {255, 169, 255}, {255, 180, 255}},  // the blue sum passes the 16-bit range
        {64000, 65472, 32768, {255, 246, 255}, {255, 242, 255}},
        {0, 0, 0, {0, 89, 0}, {0, 77, 0}},
    };
    const struct {
        packed_entry entry;
        bool bt709, rgba;
    } entries[] = {{fxlib::p016_to_bgra_bt2020, false, false},
                   {fxlib::p016_to_rgba_bt2020, false, true},
                   {fxlib::p016_to_bgra_bt709, true, false},
                   {fxlib::p016_to_rgba_bt709, true, true}};
    on_each_isa([&](fxlib::isa set) {
        for (const auto& t : table)
            for (const auto& e : entries) {
                // The mismatch message below names only a byte, so the trace adds the input,
                // matrix, byte order and instruction set.
                SCOPED_TRACE(testing::Message() << "(" << t.y << ", " << t.cb << ", " << t.cr << ")"
                                                << (e.bt709 ? " bt709" : " bt2020") << (e.rgba ? " rgba" : " bgra")
                                                << (set == fxlib::isa::avx2 ? " avx2" : " sse4.1"));
                const flat_picture p(wide, 2, t.y, t.cb, t.cr);
                std::vector<uint8_t> out(size_t(4 * wide * 2));
                e.entry(p.yp(), p.stride(), p.cp(), p.stride(), out.data(), 4 * wide, wide, 2);
                const auto& rgb = e.bt709 ? t.bt709 : t.bt2020;
                // Expected bytes of one pixel in memory order. The output rows have no padding, so
                // byte i of the buffer is component i % 4.
                const uint8_t want[4] = {e.rgba ? rgb[0] : rgb[2], rgb[1], e.rgba ? rgb[2] : rgb[0], 255};
                for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], want[i % 4]) << "byte " << i;
            }
    });
}

// A zero luma stride stops the row-pair kernels; the plane-by-plane kernels
// skip only the plane whose stride is 0.
TEST(p016_kernels, zero_strides)
{
    // The high bytes are 0x12, 0x56 and 0x9A, none equal to the 0x5A fill, so a stray write of
    // converted samples shows.
    const flat_picture p(4, 4, 0x1234, 0x5678, 0x9ABC);
    const std::vector<uint8_t> untouched(64, 0x5A);
    on_each_isa([&](fxlib::isa) {
        std::vector<uint8_t> dst = untouched;
        fxlib::p016_to_uyvy(p.yp(), 0, p.cp(), 8, dst.data(), 8, 4, 4);
        EXPECT_EQ(dst, untouched);
        fxlib::p016_to_bgra_bt709(p.yp(), 0, p.cp(), 8, dst.data(), 16, 4, 4);
        EXPECT_EQ(dst, untouched);

        std::vector<uint8_t> luma = untouched, chroma = untouched;
        fxlib::p016_to_nv12(p.yp(), 0, p.cp(), 8, luma.data(), chroma.data(), 4, 4, 4);
        EXPECT_EQ(luma, untouched);
        EXPECT_EQ(std::vector<uint8_t>(chroma.begin(), chroma.begin() + 8),
                  (std::vector<uint8_t>{0x56, 0x9A, 0x56, 0x9A, 0x56, 0x9A, 0x56, 0x9A}));
        // Two chroma rows at stride 4 end at byte 8, so this is the first byte past them.
        EXPECT_EQ(chroma[8], 0x5A);

        luma = untouched, chroma = untouched;
        fxlib::p016_to_nv12(p.yp(), 8, p.cp(), 0, luma.data(), chroma.data(), 4, 4, 4);
        EXPECT_EQ(std::vector<uint8_t>(luma.begin(), luma.begin() + 16), std::vector<uint8_t>(16, 0x12));
        EXPECT_EQ(chroma, untouched);

        luma = untouched, chroma = untouched;
        fxlib::p016_to_p216(p.yp(), 0, p.cp(), 8, luma.data(), 8, chroma.data(), 8, 4, 4);
        EXPECT_EQ(luma, untouched);
        // At a destination stride of 8, byte 0 starts row 0, taken from chroma row 0, and byte 24
        // starts row 3, taken from chroma row 1 at source byte 8.
        EXPECT_EQ(std::memcmp(chroma.data(), p.cp(), 8), 0);
        EXPECT_EQ(std::memcmp(chroma.data() + 24, p.cp() + 8, 8), 0);

        luma = untouched, chroma = untouched;
        fxlib::p016_to_p216(p.yp(), 8, p.cp(), 0, luma.data(), 8, chroma.data(), 8, 4, 4);
        EXPECT_EQ(std::memcmp(luma.data(), p.yp(), 32), 0);
        EXPECT_EQ(chroma, untouched);
    });
}

TEST(p016_kernels, writes_nothing_without_rows_or_columns)
{
    const flat_picture p(4, 4, 0x1234, 0x5678, 0x9ABC);
    const std::vector<uint8_t> untouched(64, 0x5A);
    // The first element is a spelled-out pair because the list's element type is deduced from it;
    // the bare braces then convert to that type.
    for (const auto& [w, h] : {std::pair{0, 4}, {4, 0}, {-2, 4}, {4, -2}}) {
        std::vector<uint8_t> a = untouched, b = untouched;
        // All four calls share the two buffers, so one comparison of each at the end covers them
        // all.
        fxlib::p016_to_uyvy(p.yp(), 8, p.cp(), 8, a.data(), 8, w, h);
        fxlib::p016_to_rgba_bt2020(p.yp(), 8, p.cp(), 8, a.data(), 16, w, h);
        fxlib::p016_to_nv12(p.yp(), 8, p.cp(), 8, a.data(), b.data(), 4, w, h);
        fxlib::p016_to_p216(p.yp(), 8, p.cp(), 8, a.data(), 8, b.data(), 8, w, h);
        EXPECT_EQ(a, untouched) << w << "x" << h;
        EXPECT_EQ(b, untouched) << w << "x" << h;
    }
}
