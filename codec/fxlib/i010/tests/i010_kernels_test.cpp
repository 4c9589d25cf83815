// I010 conversions against a scalar reference written from the format's
// rules, over the shared harness, and the worked values of the conversions.
#include "codec/fxlib/i010/i010_kernels.h"

#include "codec/fxlib/i010/tests/video_range_rgb.h"
#include "codec/fxlib/tests/kernel_harness.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace fxlib_test;

namespace {

// The index i counts samples, so the byte offset is 2 * i. Copying through memcpy lets a row begin
// at any address. All 16 bits are returned, which leaves out-of-range samples for the caller to
// handle.
uint16_t sample(const plane& p, int r, int i)
{
    uint16_t v;
    std::memcpy(&v, p.row(r) + 2 * i, 2);
    return v;
}

void put16(const plane& p, int r, int i, uint16_t v) { std::memcpy(p.row(r) + 2 * i, &v, 2); }

// Pixels below the largest multiple of 16 go through vector steps, which
// saturate an out-of-range value at 255; the pixel pairs after them keep the
// low 8 bits of the shifted sample.
uint8_t to8(uint16_t v, int x, int width)
{
    // A sample up to 1023 gives at most 255, so both branches agree on it and part only from 1024
    // up. In a row of 50 pixels, 1100 gives 275, which becomes 255 below column 48 and 275 - 256 =
    // 19 from there on.
    const int shifted = v >> 2;
    return x < width / 16 * 16 ? uint8_t(std::min(shifted, 255)) : uint8_t(shifted);
}

// The chroma row that luma row r uses: r / 2, and for the last row of an odd
// height the last chroma row; -1 when the picture has no chroma row.
int chroma_row(int r, int height) { return height / 2 == 0 ? -1 : std::min(r / 2, height / 2 - 1); }

const plane_shape luma_shape = custom([](int w) { return 2 * w; }, [](int h) { return h; }, 2);
// Both halves round down: a 5 x 3 picture has one chroma row of two samples, 4 bytes. The fifth
// column has no chroma, which is why the references stop at w / 2 * 2.
const plane_shape chroma_shape = custom([](int w) { return 2 * (w / 2); }, [](int h) { return h / 2; }, 2);

// The odd bytes are the high halves of little-endian words, so masking them to two bits limits
// samples to 0..1023: FF FF becomes FF 03, which is 1023.
void fill_10bit(size_t, uint8_t* bytes, size_t size, uint32_t seed)
{
    fill_random(bytes, size, seed);
    for (size_t i = 1; i < size; i += 2) bytes[i] &= 0x03;
}

// About one word in four keeps all 16 random bits (mostly above 1023).
void fill_partly_out_of_range(size_t, uint8_t* bytes, size_t size, uint32_t seed)
{
    fill_random(bytes, size, seed);
    // The two low bits of each word decide its fate: when either is set, the word is cut to 10
    // bits. The words that keep all their bits are therefore multiples of four. The bound i + 1 <
    // size keeps an odd last byte from reaching past the buffer.
    for (size_t i = 0; i + 1 < size; i += 2)
        if ((bytes[i] & 3) != 0) bytes[i + 1] &= 0x03;
}

using fill_fn = std::function<void(size_t, uint8_t*, size_t, uint32_t)>;

// The source order Y, Cb, Cr is what run and reference rely on when they index s[0], s[1] and
// s[2]. The caller picks the fill, which decides whether samples above 1023 occur.
kernel_case packed_case(std::string name, int bytes_per_pixel, kernel_fn run, kernel_fn reference, fill_fn fill)
{
    kernel_case c;
    c.name = std::move(name);
    c.sources = {luma_shape, chroma_shape, chroma_shape};
    c.destinations = {full_plane(bytes_per_pixel)};
    c.run = std::move(run);
    c.reference = std::move(reference);
    c.fill = std::move(fill);
    return c;
}

void reference_uyvy(const planes& s, const planes& d, int w, int h)
{
    for (int r = 0; r < h; ++r) {
        const int c = chroma_row(r, h);
        // Only a one-row picture gets here with a negative row; it has no chroma to interleave, so
        // nothing is expected to be written for it.
        if (c < 0) continue;
        for (int k = 0; k < w / 2; ++k) {
            // Chroma is judged by its pixel column, not by its own index. At width 50, pair k = 24
            // sits at column 48 and belongs to the scalar tail, although 24 itself is below 48.
            const int x = 2 * k;
            uint8_t* o = d[0].row(r) + 4 * k;
            o[0] = to8(sample(s[1], c, k), x, w);
            o[1] = to8(sample(s[0], r, x), x, w);
            o[2] = to8(sample(s[2], c, k), x, w);
            o[3] = to8(sample(s[0], r, x + 1), x, w);
        }
    }
}

void run_uyvy(const planes& s, const planes& d, int w, int h)
{
    fxlib::i010_to_uyvy(s[0].data, s[0].stride, s[1].data, s[1].stride, s[2].data, s[2].stride, d[0].data,
                        d[0].stride, w, h);
}

// Luma is written without asking for a chroma row, so a one-row picture still gets its luma here,
// unlike the packed outputs. Its chroma loop runs zero times because h / 2 is 0. An odd last
// column is left out of both planes.
void reference_nv12(const planes& s, const planes& d, int w, int h)
{
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w / 2 * 2; ++x) d[0].row(r)[x] = to8(sample(s[0], r, x), x, w);
    for (int i = 0; i < h / 2; ++i)
        for (int k = 0; k < w / 2; ++k) {
            d[1].row(i)[2 * k] = to8(sample(s[1], i, k), 2 * k, w);
            d[1].row(i)[2 * k + 1] = to8(sample(s[2], i, k), 2 * k, w);
        }
}

void run_nv12(const planes& s, const planes& d, int w, int h)
{
    // A mismatch returns from this function at once, so the kernel never runs with a stride that
    // is wrong for the chroma plane.
    ASSERT_EQ(d[0].stride, d[1].stride);  // one stride for both planes
    fxlib::i010_to_nv12(s[0].data, s[0].stride, s[1].data, s[1].stride, s[2].data, s[2].stride, d[0].data,
                        d[1].data, d[0].stride, w, h);
}

kernel_case nv12_case(std::string name, fill_fn fill)
{
    kernel_case c;
    c.name = std::move(name);
    c.sources = {luma_shape, chroma_shape, chroma_shape};
    // Chroma rows are given the luma row's length so that the harness gives
    // both planes the same stride; the byte after the last pair of an odd
    // width must stay untouched.
    c.destinations = {full_plane(1), half_rows(1)};
    c.run = run_nv12;
    c.reference = reference_nv12;
    c.fill = std::move(fill);
    return c;
}

// The output has a chroma row for every luma row, so source chroma rows are repeated: height 5
// uses rows 0, 0, 1, 1, 1. Luma is written before the chroma check, so a one-row picture gets luma
// only.
void reference_p216(const planes& s, const planes& d, int w, int h)
{
    for (int r = 0; r < h; ++r) {
        // The cast drops whatever the shift pushes past bit 15. This holds in every column, so the
        // vector and scalar distinction of to8 is not needed here.
        for (int x = 0; x < w / 2 * 2; ++x) put16(d[0], r, x, uint16_t(sample(s[0], r, x) << 6));
        const int c = chroma_row(r, h);
        if (c < 0) continue;
        for (int k = 0; k < w / 2; ++k) {
            put16(d[1], r, 2 * k, uint16_t(sample(s[1], c, k) << 6));
            put16(d[1], r, 2 * k + 1, uint16_t(sample(s[2], c, k) << 6));
        }
    }
}

void run_p216(const planes& s, const planes& d, int w, int h)
{
    fxlib::i010_to_p216(s[0].data, s[0].stride, s[1].data, s[1].stride, s[2].data, s[2].stride, d[0].data,
                        d[0].stride, d[1].data, d[1].stride, w, h);
}

kernel_case p216_case(std::string name, fill_fn fill)
{
    kernel_case c;
    c.name = std::move(name);
    c.sources = {luma_shape, chroma_shape, chroma_shape};
    // Destination luma has the source's layout, 16-bit words at full size. Chroma holds one Cb, Cr
    // word pair per two pixels: at width 5 that is 8 bytes against 10 for luma, and run_p216
    // passes each plane its own stride.
    c.destinations = {luma_shape, custom([](int w) { return 4 * (w / 2); }, [](int h) { return h; }, 2)};
    c.run = run_p216;
    c.reference = reference_p216;
    c.fill = std::move(fill);
    return c;
}

// The expected pixels come from plain int arithmetic, which checks the kernels' narrower sums.
// Samples are shifted without saturation, so this reference suits input up to 1023 only. The
// closure captures m and rgba by value and can outlive this call.
kernel_fn rgb_reference(matrix m, bool rgba)
{
    return [=](const planes& s, const planes& d, int w, int h) {
        for (int r = 0; r < h; ++r) {
            const int c = chroma_row(r, h);
            if (c < 0) continue;
            for (int x = 0; x < w / 2 * 2; ++x) {
                const auto rgb = video_range_rgb(sample(s[0], r, x) >> 2, sample(s[1], c, x / 2) >> 2,
                                                 sample(s[2], c, x / 2) >> 2, m);
                uint8_t* o = d[0].row(r) + 4 * x;
                // video_range_rgb returns R, G, B, so only the first and third bytes trade places
                // between the two orders.
                o[0] = rgba ? rgb[0] : rgb[2];
                o[1] = rgb[1];
                o[2] = rgba ? rgb[2] : rgb[0];
                o[3] = 255;
            }
        }
    };
}

using rgb_entry = void (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*,
                           int32_t, int32_t, int32_t);

// The RGB conversions share one signature, so a single adapter holding the function pointer serves
// them all.
kernel_fn rgb_run(rgb_entry entry)
{
    return [=](const planes& s, const planes& d, int w, int h) {
        entry(s[0].data, s[0].stride, s[1].data, s[1].stride, s[2].data, s[2].stride, d[0].data, d[0].stride, w, h);
    };
}

}  // namespace

TEST(i010_kernels, uyvy_matches_reference)
{
    run_kernel_case(packed_case("i010_to_uyvy", 2, run_uyvy, reference_uyvy, fill_10bit));
    // These samples reach the columns where saturating and keeping the low 8 bits give different
    // bytes, so the place where vector steps end is tested too.
    run_kernel_case(packed_case("i010_to_uyvy out of range", 2, run_uyvy, reference_uyvy, fill_partly_out_of_range));
}

TEST(i010_kernels, nv12_matches_reference)
{
    run_kernel_case(nv12_case("i010_to_nv12", fill_10bit));
    run_kernel_case(nv12_case("i010_to_nv12 out of range", fill_partly_out_of_range));
}

TEST(i010_kernels, p216_matches_reference)
{
    run_kernel_case(p216_case("i010_to_p216", fill_10bit));
    run_kernel_case(p216_case("i010_to_p216 out of range", fill_partly_out_of_range));
}

// The RGB results are defined for samples up to 1023 only.
TEST(i010_kernels, rgb_match_reference)
{
    // The matrix and the byte order must match the entry beside them, since they alone select the
    // reference it is compared with.
    const struct {
        const char* name;
        rgb_entry entry;
        matrix m;
        bool rgba;
    } entries[] = {
        {"i010_to_bgra_bt2020", fxlib::i010_to_bgra_bt2020, matrix::bt2020, false},
        {"i010_to_rgba_bt2020", fxlib::i010_to_rgba_bt2020, matrix::bt2020, true},
        {"i010_to_bgra_bt709", fxlib::i010_to_bgra_bt709, matrix::bt709, false},
        {"i010_to_rgba_bt709", fxlib::i010_to_rgba_bt709, matrix::bt709, true},
    };
    for (const auto& e : entries)
        run_kernel_case(packed_case(e.name, 4, rgb_run(e.entry), rgb_reference(e.m, e.rgba), fill_10bit));
}

namespace {

// A tightly packed I010 picture of one luma value and one Cb, Cr pair.
struct flat_picture {
    // The declaration order matters: members are initialized in this order, the vectors' sizes are
    // computed from w and h, and cr takes its size from cb.
    int w, h;
    std::vector<uint16_t> y, cb, cr;

    flat_picture(int width, int height, uint16_t luma, uint16_t b, uint16_t r)
        : w(width), h(height), y(size_t(w * h), luma), cb(size_t(w / 2 * (h / 2)), b), cr(cb.size(), r)
    {
    }
    const uint8_t* yp() const { return reinterpret_cast<const uint8_t*>(y.data()); }
    const uint8_t* cbp() const { return reinterpret_cast<const uint8_t*>(cb.data()); }
    const uint8_t* crp() const { return reinterpret_cast<const uint8_t*>(cr.data()); }
    // Strides are in bytes while the vectors hold 16-bit samples: width 50 gives 100 for luma and
    // 50 for chroma.
    int32_t ys() const { return 2 * w; }
    int32_t cs() const { return 2 * (w / 2); }
};

// 48 pixels of vector steps (32 + 16 on AVX2) and one pixel pair.
constexpr int wide = 50;

}  // namespace

TEST(i010_kernels, samples_become_their_top_8_bits)
{
    const struct {
        uint16_t sample;
        // The shift truncates: 1019 / 4 is 254.75 and becomes 254, and 3 becomes 0.
        uint8_t vector_step, pair_step;
    } table[] = {{1023, 255, 255}, {1020, 255, 255}, {1019, 254, 254}, {940, 235, 235}, {512, 128, 128},
                 {64, 16, 16},     {3, 0, 0},
                 // Outside the format: saturated by the vector steps, low 8 bits in the pixel pairs.
                 {1024, 255, 0},   {1100, 255, 19}};
    // A failing ASSERT leaves only this lambda, so on_each_isa still runs the next instruction set
    // and then restores the best one.
    on_each_isa([&](fxlib::isa set) {
        for (const auto& t : table) {
            SCOPED_TRACE(testing::Message() << "sample " << t.sample << (set == fxlib::isa::avx2 ? " avx2" : " sse4.1"));
            const flat_picture p(wide, 2, t.sample, t.sample, t.sample);
            // The static_cast is needed: nv12_c(size_t(wide)) would be parsed as the declaration
            // of a function with a parameter named wide. One row of 50 bytes is enough, since a
            // height of 2 has a single chroma row.
            std::vector<uint8_t> uyvy(size_t(2 * wide * 2)), nv12_y(size_t(wide * 2)), nv12_c(static_cast<size_t>(wide));
            fxlib::i010_to_uyvy(p.yp(), p.ys(), p.cbp(), p.cs(), p.crp(), p.cs(), uyvy.data(), 2 * wide, wide, 2);
            fxlib::i010_to_nv12(p.yp(), p.ys(), p.cbp(), p.cs(), p.crp(), p.cs(), nv12_y.data(), nv12_c.data(),
                                wide, wide, 2);
            for (int x = 0; x < wide; ++x) {
                // The vector steps end at 50 / 16 * 16 = 48 on every instruction set, so columns
                // 48 and 49 form the scalar pair.
                const uint8_t want = x < 48 ? t.vector_step : t.pair_step;
                // Even UYVY bytes hold chroma and odd ones luma. Taking chroma from row 0 and luma
                // from row 1 touches both rows of the pass in one loop.
                ASSERT_EQ(uyvy[size_t(2 * x)], want) << "uyvy byte " << 2 * x;
                ASSERT_EQ(uyvy[size_t(2 * wide + 2 * x + 1)], want) << "uyvy row 1 byte " << 2 * x + 1;
                ASSERT_EQ(nv12_y[size_t(wide + x)], want) << "nv12 luma " << x;
                ASSERT_EQ(nv12_c[size_t(x)], want) << "nv12 chroma " << x;
            }
        }
    });
}

TEST(i010_kernels, p216_words_carry_the_sample_in_the_top_10_bits)
{
    const struct {
        uint16_t sample, word;
    } table[] = {{1023, 65472}, {512, 32768}, {64, 4096}, {0, 0}, {1100, 4864} /* low 16 bits of 1100 << 6 */};
    on_each_isa([&](fxlib::isa) {
        for (const auto& t : table) {
            const flat_picture p(wide, 2, t.sample, t.sample, t.sample);
            // At this even width both planes have the same size: 25 pairs of two words over two
            // rows make 100 words, as many as the luma samples. One loop can therefore check both.
            std::vector<uint16_t> luma(size_t(wide * 2)), chroma(size_t(wide * 2));
            fxlib::i010_to_p216(p.yp(), p.ys(), p.cbp(), p.cs(), p.crp(), p.cs(),
                                reinterpret_cast<uint8_t*>(luma.data()), 2 * wide,
                                reinterpret_cast<uint8_t*>(chroma.data()), 2 * wide, wide, 2);
            for (size_t i = 0; i < luma.size(); ++i) {
                ASSERT_EQ(luma[i], t.word) << "sample " << t.sample << " luma word " << i;
                ASSERT_EQ(chroma[i], t.word) << "sample " << t.sample << " chroma word " << i;
            }
        }
    });
}

TEST(i010_kernels, two_by_two_picture)
{
    // Every sample differs, so a swapped plane or position shows up. Shifted right by two they
    // become 10, 20, 30, 40, 100 and 200. A width of 2 is below any vector step, so only scalar
    // code is exercised.
    const uint16_t y[] = {40, 80, 120, 160}, cb[] = {400}, cr[] = {800};
    const auto* yp = reinterpret_cast<const uint8_t*>(y);
    const auto* cbp = reinterpret_cast<const uint8_t*>(cb);
    const auto* crp = reinterpret_cast<const uint8_t*>(cr);

    uint8_t uyvy[8] = {};
    fxlib::i010_to_uyvy(yp, 4, cbp, 2, crp, 2, uyvy, 4, 2, 2);
    EXPECT_EQ(std::vector<uint8_t>(uyvy, uyvy + 8), (std::vector<uint8_t>{100, 10, 200, 20, 100, 30, 200, 40}));

    uint8_t nv12[6] = {};
    // The four luma bytes are tightly packed with stride 2, so the chroma row starts at byte 4.
    fxlib::i010_to_nv12(yp, 4, cbp, 2, crp, 2, nv12, nv12 + 4, 2, 2, 2);
    EXPECT_EQ(std::vector<uint8_t>(nv12, nv12 + 6), (std::vector<uint8_t>{10, 20, 30, 40, 100, 200}));

    uint16_t luma[4] = {}, chroma[4] = {};
    fxlib::i010_to_p216(yp, 4, cbp, 2, crp, 2, reinterpret_cast<uint8_t*>(luma), 4,
                        reinterpret_cast<uint8_t*>(chroma), 4, 2, 2);
    EXPECT_EQ(std::vector<uint16_t>(luma, luma + 4), (std::vector<uint16_t>{2560, 5120, 7680, 10240}));
    // 400 << 6 is 25600 and 800 << 6 is 51200. The pair appears twice because the single chroma
    // row serves both output rows.
    EXPECT_EQ(std::vector<uint16_t>(chroma, chroma + 4), (std::vector<uint16_t>{25600, 51200, 25600, 51200}));
}

TEST(i010_kernels, rgb_worked_values)
{
    // For (600, 300, 700) the 8-bit values are 150, 75, 175, so y = 74 * 150 - 1192 = 9908, u =
    // -53 and v = 47. With BT.2020, R = (9908 + 5029) >> 6 = 233, G = (9908 - 1338) >> 6 = 133 and
    // B = (9908 - 7261) >> 6 = 41.
    const struct {
        uint16_t y, cb, cr;
        // Luma 940 gives 253 rather than 255, because (74 * 235 - 1192) >> 6 is 16198 >> 6. With
        // all samples 0, only green is positive: both chroma terms are negative and are
        // subtracted.
        std::array<uint8_t, 3> bt2020, bt709;  // R, G, B
    } table[] = {
        {64, 512, 512, {0, 0, 0}, {0, 0, 0}},
        {940, 512, 512, {253, 253, 253}, {253, 253, 253}},
        {512, 512, 512, {129, 129, 129}, {129, 129, 129}},
        {600, 300, 700, {233, 133, 41}, {239, 141, 43}},
        {250, 409, 960, {240, 0, 0}, {254, 0, 0}},
        {1023, 1023, 1023, {255, 169, 255}, {255, 180, 255}},  // the blue sum passes the 16-bit range
        {1000, 1023, 512, {255, 246, 255}, {255, 242, 255}},
        {0, 0, 0, {0, 89, 0}, {0, 77, 0}},
    };
    const struct {
        rgb_entry entry;
        bool bt709, rgba;
    } entries[] = {{fxlib::i010_to_bgra_bt2020, false, false},
                   {fxlib::i010_to_rgba_bt2020, false, true},
                   {fxlib::i010_to_bgra_bt709, true, false},
                   {fxlib::i010_to_rgba_bt709, true, true}};
    on_each_isa([&](fxlib::isa set) {
        for (const auto& t : table)
            for (const auto& e : entries) {
                SCOPED_TRACE(testing::Message() << "(" << t.y << ", " << t.cb << ", " << t.cr << ")"
                                                << (e.bt709 ? " bt709" : " bt2020") << (e.rgba ? " rgba" : " bgra")
                                                << (set == fxlib::isa::avx2 ? " avx2" : " sse4.1"));
                const flat_picture p(wide, 2, t.y, t.cb, t.cr);
                std::vector<uint8_t> out(size_t(4 * wide * 2));
                e.entry(p.yp(), p.ys(), p.cbp(), p.cs(), p.crp(), p.cs(), out.data(), 4 * wide, wide, 2);
                const auto& rgb = e.bt709 ? t.bt709 : t.bt2020;
                const uint8_t want[4] = {e.rgba ? rgb[0] : rgb[2], rgb[1], e.rgba ? rgb[2] : rgb[0], 255};
                // The picture is flat and its samples stay within 1023, so vector steps and the
                // last pixel pair must produce the same four bytes everywhere.
                for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], want[i % 4]) << "byte " << i;
            }
    });
}

TEST(i010_kernels, writes_nothing_without_rows_columns_or_luma_stride)
{
    const flat_picture p(4, 4, 512, 512, 512);
    // Each row spoils one value of the valid set 8, 4, 4, so a missing check cannot hide behind
    // another one.
    const struct {
        int32_t y_stride, width, height;
    } shapes[] = {{0, 4, 4}, {8, 0, 4}, {8, 4, 0}, {8, -2, 4}, {8, 4, -2}};
    using run_fn = std::function<void(int32_t, int32_t, int32_t, uint8_t*)>;
    const run_fn kernels[] = {
        [&](int32_t ys, int32_t w, int32_t h, uint8_t* d) {
            fxlib::i010_to_uyvy(p.yp(), ys, p.cbp(), 4, p.crp(), 4, d, 16, w, h);
        },
        [&](int32_t ys, int32_t w, int32_t h, uint8_t* d) {
            fxlib::i010_to_nv12(p.yp(), ys, p.cbp(), 4, p.crp(), 4, d, d + 64, 16, w, h);
        },
        [&](int32_t ys, int32_t w, int32_t h, uint8_t* d) {
            fxlib::i010_to_p216(p.yp(), ys, p.cbp(), 4, p.crp(), 4, d, 16, d + 64, 16, w, h);
        },
        [&](int32_t ys, int32_t w, int32_t h, uint8_t* d) {
            fxlib::i010_to_bgra_bt2020(p.yp(), ys, p.cbp(), 4, p.crp(), 4, d, 16, w, h);
        },
        [&](int32_t ys, int32_t w, int32_t h, uint8_t* d) {
            fxlib::i010_to_rgba_bt709(p.yp(), ys, p.cbp(), 4, p.crp(), 4, d, 16, w, h);
        },
    };
    on_each_isa([&](fxlib::isa) {
        for (const auto& s : shapes)
            for (size_t k = 0; k < std::size(kernels); ++k) {
                // Both halves are 64 bytes, four rows of stride 16, so a second plane at d + 64
                // would fit even if a kernel did write. The nonzero fill also reveals a kernel
                // that merely clears its output.
                std::vector<uint8_t> dst(128, 0x5A);
                kernels[k](s.y_stride, s.width, s.height, dst.data());
                EXPECT_EQ(dst, std::vector<uint8_t>(128, 0x5A)) << "kernel " << k << " luma stride " << s.y_stride
                                                                << " width " << s.width << " height " << s.height;
            }
    });
}
