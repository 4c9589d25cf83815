// The macroblock writers against a plain per-pixel reference written from
// the layouts' definitions, over whole pictures of odd and even sizes, and
// the worked cases of the family.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/vantrel/writers/macroblock_writers.h"
#include "codec/vantrel/writers/tests/writer_pictures.h"

namespace vantrel {
namespace {


constexpr pixel_layout layouts[] = {layout_uyvy, layout_yuy2, layout_nv12, layout_nv16, layout_nv24, layout_p216};
constexpr writer_chroma chromas[] = {writer_chroma::c420, writer_chroma::c422, writer_chroma::c444};

std::string name_of(writer_chroma c, pixel_layout l)
{
    const char* cs = c == writer_chroma::c420 ? "420" : c == writer_chroma::c422 ? "422" : "444";
    return std::string(cs) + " layout " + std::to_string(int(l));
}

// Sample (r, c) of a reconstructed block: the 8-bit element layout keeps
// lines 2g and 2g+1 in the first 16 bytes of every 32; the 16-bit one is
// raster order.
unsigned block_sample(const std::array<std::int16_t, 64>& block, bool wide, int r, int c)
{
    if (wide) return std::uint16_t(block[8 * r + c]);
    return reinterpret_cast<const std::uint8_t*>(block.data())[32 * (r / 2) + 8 * (r % 2) + c];
}

// The decoded samples of a macroblock, read from its blocks by the tables of
// the block buffer of each chroma mode.
struct mb_samples {
    unsigned y[16][16];
    unsigned cb[16][16], cr[16][16];  // at the stream's chroma resolution

    mb_samples(const kernel_context& k, writer_chroma chroma, bool wide)
    {
        for (int n = 0; n < 16; ++n)
            for (int x = 0; x < 16; ++x) y[n][x] = block_sample(k.blocks[(x < 8 ? 0 : 2) + (n < 8 ? 0 : 1)], wide, n % 8, x % 8);
        for (int n = 0; n < 16; ++n)
            for (int x = 0; x < 16; ++x) {
                int bcb = 4, bcr = 6, r = n, c = x;
                if (chroma == writer_chroma::c420) {
                    if (n >= 8 || x >= 8) continue;
                } else if (chroma == writer_chroma::c422) {
                    if (x >= 8) continue;
                    bcb += n / 8, bcr += n / 8, r = n % 8;
                } else {
                    const int quarter = (n < 8 ? 0 : 1) + (x < 8 ? 0 : 4);
                    bcb += quarter, bcr += quarter, r = n % 8, c = x % 8;
                }
                cb[n][x] = block_sample(k.blocks[bcb], wide, r, c);
                cr[n][x] = block_sample(k.blocks[bcr], wide, r, c);
            }
    }
};

// A picture in one layout decoded from random blocks through the writer
// slots, with the samples of every macroblock kept for the reference.
struct picture {
    writer_chroma chroma;
    pixel_layout layout;
    int w, h, mbw;
    test::colour_planes planes;
    std::vector<std::unique_ptr<mb_samples>> mbs;

    picture(writer_chroma c, pixel_layout l, int w_, int h_, std::mt19937& rng)
        : chroma(c), layout(l), w(w_), h(h_), mbw((w_ + 15) / 16), planes(l, w_, h_, rng)
    {
    }

    // The stream's sample that picture pixel (x, line) sees.
    unsigned sample(int component, int x, int line) const
    {
        const mb_samples& m = *mbs[std::size_t(line / 16) * mbw + x / 16];
        int n = line % 16, c = x % 16;
        if (component == 0) return m.y[n][c];
        if (chroma == writer_chroma::c420) n /= 2, c /= 2;
        else if (chroma == writer_chroma::c422) c /= 2;
        return component == 1 ? m.cb[n][c] : m.cr[n][c];
    }

    void decode(std::mt19937& rng)
    {
        auto k = std::make_unique<kernel_context>();
        *k = kernel_context{};
        const bool wide = layout == layout_p216;
        const int a0 = layout == layout_uyvy || layout == layout_yuy2 || wide ? 32 : 16;
        const int a1 = layout == layout_nv24 || wide ? 32 : 16;
        test::walk_picture(*k, w, h, [&](kernel_context& c, int strip) { planes.place(c, strip); },
                           [&](kernel_context& c, int, int) {
                               for (auto& block : c.blocks)
                                   for (auto& s : block) s = std::int16_t(rng());
                               mbs.push_back(std::make_unique<mb_samples>(c, chroma, wide));
                               const kernel_context before = c;
                               macroblock_writer(chroma, layout, c.mb_width_left < 16, c.mb_rows < 16)(c);
                               // Whatever was stored, the pointers move by a whole
                               // macroblock and nothing else in the context changes.
                               ASSERT_EQ(c.plane0, before.plane0 + a0);
                               if (c.plane1) {
                                   ASSERT_EQ(c.plane1, before.plane1 + a1);
                               }
                               ASSERT_EQ(c.mb_width_left, before.mb_width_left);
                               ASSERT_EQ(c.mb_rows, before.mb_rows);
                               ASSERT_EQ(std::memcmp(c.blocks.data(), before.blocks.data(), sizeof c.blocks), 0);
                           });
    }
};

// Every chroma mode and layout over whole pictures: widths around the
// macroblock and pair boundaries, every bottom strip height, guard bytes
// around and between the lines of every plane.
TEST(MacroblockWriters, MatchTheReferenceOverWholePicturesAndStoreNothingOutside)
{
    std::mt19937 rng(7);
    struct size { int w, h; };
    std::vector<size> sizes;
    for (int w : {1, 2, 5, 15, 16, 17, 33})
        for (int h = 1; h <= 32; ++h) sizes.push_back({w, h});
    for (int h : {1, 8, 15, 16, 31}) sizes.push_back({1920, h});
    for (writer_chroma c : chromas)
        for (pixel_layout l : layouts)
            for (const size& s : sizes) {
                picture pic(c, l, s.w, s.h, rng);
                pic.decode(rng);
                pic.planes.expect(s.w, s.h, [&](int component, int x, int line) { return pic.sample(component, x, line); });
                ASSERT_EQ(pic.planes.p0.first_difference(), -1) << name_of(c, l) << " " << s.w << "x" << s.h;
                ASSERT_EQ(pic.planes.p1.first_difference(), -1) << name_of(c, l) << " " << s.w << "x" << s.h;
            }
}

// One 16 x 16 macroblock in plain planes, for the worked cases.
struct single_mb {
    std::unique_ptr<kernel_context> k = std::make_unique<kernel_context>();
    std::vector<std::uint8_t> p0 = std::vector<std::uint8_t>(64 * 16, 0xEE), p1 = std::vector<std::uint8_t>(64 * 16, 0xEE);
    explicit single_mb(pixel_layout l)
    {
        *k = kernel_context{};
        k->layout = l;
        k->plane0 = p0.data();
        k->plane1 = p1.data();
        k->stride0 = k->stride1 = 64;
        k->mb_width_left = 16;
        k->mb_rows = 16;
    }
    void set8(int block, int r, int c, std::uint8_t v)
    {
        reinterpret_cast<std::uint8_t*>(k->blocks[block].data())[32 * (r / 2) + 8 * (r % 2) + c] = v;
    }
    // Bytes of a line that differ from the fill, counted from the left.
    static int stored(const std::vector<std::uint8_t>& p, int line)
    {
        int last = -1;
        for (int i = 0; i < 64; ++i)
            if (p[std::size_t(64 * line + i)] != 0xEE) last = i;
        return last + 1;
    }
};

TEST(MacroblockWriters, Nv12HalvesTwoChromaLinesRoundingUp)
{
    struct pair { unsigned a, b, avg; };
    const pair cases[] = {{10, 11, 11}, {11, 10, 11}, {254, 255, 255}, {0, 255, 128}, {0, 0, 0}, {100, 100, 100}};
    for (writer_chroma c : {writer_chroma::c422, writer_chroma::c444})
        for (const pair& t : cases) {
            single_mb mb(layout_nv12);
            mb.set8(4, 6, 0, std::uint8_t(t.a));  // Cb at lines 6 and 7, column 0
            mb.set8(4, 7, 0, std::uint8_t(t.b));
            mb.set8(6, 6, 0, std::uint8_t(t.b));  // Cr the other way round
            mb.set8(6, 7, 0, std::uint8_t(t.a));
            write_mb_422_nv12(*mb.k);
            if (c == writer_chroma::c444) {
                mb.k->plane0 -= 16, mb.k->plane1 -= 16;
                write_mb_444_nv12(*mb.k);
            }
            EXPECT_EQ(mb.p1[64 * 3 + 0], t.avg) << t.a << "," << t.b;
            EXPECT_EQ(mb.p1[64 * 3 + 1], t.avg) << t.a << "," << t.b;
        }
}

TEST(MacroblockWriters, P216WordsAreElevenBitSamplesShiftedLeftByFive)
{
    struct word { std::int16_t sample; std::uint8_t lo, hi; };
    const word cases[] = {{0, 0x00, 0x00}, {1, 0x20, 0x00}, {1024, 0x00, 0x80}, {2047, 0xE0, 0xFF}, {2048, 0x00, 0x00}};
    for (const word& t : cases) {
        single_mb mb(layout_p216);
        mb.k->blocks[0][0] = t.sample;  // Y(0, 0)
        mb.k->blocks[4][0] = t.sample;  // Cb(0, 0): the first word of the CbCr line
        write_mb_422_p216(*mb.k);
        EXPECT_EQ(mb.p0[0], t.lo) << t.sample;
        EXPECT_EQ(mb.p0[1], t.hi) << t.sample;
        EXPECT_EQ(mb.p1[0], t.lo) << t.sample;
        EXPECT_EQ(mb.p1[1], t.hi) << t.sample;
    }
}

// A right-edge macroblock of 5 pixels: the macropixels and CbCr pairs that
// hold a pixel are whole, per-pixel planes end at pixel 4; the pointers
// still move by a whole macroblock.
TEST(MacroblockWriters, RightEdgeOfFivePixelsStoresThePicturePixelsOnly)
{
    struct edge_case { pixel_layout layout; writer_kernel writer; int bytes0, bytes1, lines1, advance0, advance1; };
    const edge_case cases[] = {
        {layout_uyvy, write_mb_422_uyvy_edge, 12, 0, 0, 32, 0},
        {layout_yuy2, write_mb_420_yuy2_edge, 12, 0, 0, 32, 0},
        {layout_nv12, write_mb_422_nv12_edge, 5, 6, 8, 16, 16},
        {layout_nv16, write_mb_444_nv16_edge, 5, 6, 16, 16, 16},
        {layout_nv24, write_mb_444b_nv24_edge, 5, 10, 16, 16, 32},
        {layout_p216, write_mb_420_p216_edge, 10, 12, 16, 32, 32},
    };
    for (const edge_case& t : cases) {
        single_mb mb(t.layout);
        for (auto& block : mb.k->blocks) block.fill(0x0101);
        mb.k->mb_width_left = 5;
        t.writer(*mb.k);
        for (int line = 0; line < 16; ++line) {
            EXPECT_EQ(single_mb::stored(mb.p0, line), t.bytes0) << int(t.layout) << " line " << line;
            EXPECT_EQ(single_mb::stored(mb.p1, line), line < t.lines1 ? t.bytes1 : 0) << int(t.layout) << " line " << line;
        }
        EXPECT_EQ(mb.k->plane0, mb.p0.data() + t.advance0);
        if (t.advance1) { EXPECT_EQ(mb.k->plane1, mb.p1.data() + t.advance1); }
        EXPECT_EQ(mb.k->mb_width_left, 5);
    }
}

TEST(MacroblockWriters, NothingIsStoredForNoPixelsOrNoLinesButThePointersMove)
{
    for (std::int16_t w : {std::int16_t(0), std::int16_t(-16)}) {
        single_mb mb(layout_nv24);
        mb.k->mb_width_left = w;
        write_mb_420_nv24_edge_rows(*mb.k);
        EXPECT_EQ(single_mb::stored(mb.p0, 0) + single_mb::stored(mb.p1, 0), 0);
        EXPECT_EQ(mb.k->plane0, mb.p0.data() + 16);
        EXPECT_EQ(mb.k->plane1, mb.p1.data() + 32);
    }
    single_mb mb(layout_uyvy);
    mb.k->mb_rows = 0;
    write_mb_422_uyvy_rows(*mb.k);
    EXPECT_EQ(single_mb::stored(mb.p0, 0), 0);
    EXPECT_EQ(mb.k->plane0, mb.p0.data() + 32);
}

TEST(MacroblockWriters, NegativeStrideStoresLinesUpwards)
{
    std::vector<std::uint8_t> plane(32 * 16, 0);
    auto k = std::make_unique<kernel_context>();
    *k = kernel_context{};
    for (int r = 0; r < 8; ++r) {
        reinterpret_cast<std::uint8_t*>(k->blocks[0].data())[32 * (r / 2) + 8 * (r % 2)] = std::uint8_t(r + 1);
        reinterpret_cast<std::uint8_t*>(k->blocks[1].data())[32 * (r / 2) + 8 * (r % 2)] = std::uint8_t(r + 9);
    }
    k->plane0 = plane.data() + 32 * 15;
    k->stride0 = -32;
    write_mb_422_uyvy(*k);
    for (int n = 0; n < 16; ++n) EXPECT_EQ(plane[std::size_t(32 * (15 - n) + 1)], n + 1) << n;
}

// The AVX2 writers store exactly the bytes of the writers they stand in for,
// at any stride, downwards too, and nothing around them; and the table gives
// them for full 4:2:2 packed macroblocks only.
TEST(MacroblockWriters, Avx2FormsStoreWhatThePlainFormsStore)
{
    if (!has_avx2_writers()) GTEST_SKIP() << "no AVX2 on this processor";
    const struct { const char* name; writer_kernel avx2, plain; pixel_layout layout; } forms[] = {
        {"uyvy", write_mb_422_uyvy_avx2, write_mb_422_uyvy, layout_uyvy},
        {"yuy2", write_mb_422_yuy2_avx2, write_mb_422_yuy2, layout_yuy2},
    };
    std::mt19937 rng(11);
    for (const auto& f : forms) {
        EXPECT_EQ(macroblock_writer(writer_chroma::c422, f.layout, false, false), f.avx2) << f.name;
        EXPECT_NE(macroblock_writer(writer_chroma::c422, f.layout, true, false), f.avx2) << f.name;
        EXPECT_NE(macroblock_writer(writer_chroma::c422, f.layout, false, true), f.avx2) << f.name;
        for (int trial = 0; trial < 2000; ++trial) {
            const int stride = (32 + int(rng() % 40)) * (trial % 4 == 3 ? -1 : 1);
            const std::size_t bytes = std::size_t(std::abs(stride)) * 18;
            std::vector<std::uint8_t> a(bytes, 0xEE), b(bytes, 0xEE);
            const std::ptrdiff_t origin = stride > 0 ? std::abs(stride) : std::ptrdiff_t(std::abs(stride)) * 16;
            auto ka = std::make_unique<kernel_context>(), kb = std::make_unique<kernel_context>();
            *ka = kernel_context{};
            for (auto& block : ka->blocks)
                for (auto& v : block) v = std::int16_t(rng());
            ka->layout = f.layout;
            ka->stride0 = stride;
            ka->mb_width_left = 16;
            ka->mb_rows = 16;
            *kb = *ka;
            ka->plane0 = a.data() + origin;
            kb->plane0 = b.data() + origin;
            f.avx2(*ka);
            f.plain(*kb);
            ASSERT_EQ(a, b) << f.name << " trial " << trial << " stride " << stride;
            ASSERT_EQ(ka->plane0 - a.data(), kb->plane0 - b.data()) << f.name;
        }
    }
}

// The slots get the named entries; the planar sets of the DCT-alpha modes
// store what the 4:2:2 and 4:4:4 sets store.
TEST(MacroblockWriters, NamedEntriesAreTheTablesWriters)
{
    EXPECT_EQ(macroblock_writer(writer_chroma::c420, layout_uyvy, false, false), write_mb_420_uyvy);
    EXPECT_EQ(macroblock_writer(writer_chroma::c422, layout_yuy2, true, true), write_mb_422_yuy2_edge_rows);
    EXPECT_EQ(macroblock_writer(writer_chroma::c444, layout_p216, false, true), write_mb_444_p216_rows);
    EXPECT_EQ(macroblock_writer(writer_chroma::c422, layout_nv24, true, false), write_mb_422_nv24_edge);
    EXPECT_EQ(macroblock_writer(writer_chroma::c422, layout_bgra, false, false), nullptr);
    std::mt19937 rng(3);
    const struct { writer_kernel planar, same; } pairs[] = {
        {write_mb_422b_nv12_edge, write_mb_422_nv12_edge},
        {write_mb_422b_nv16_rows, write_mb_422_nv16_rows},
        {write_mb_444b_nv24_edge_rows, write_mb_444_nv24_edge_rows},
        {write_mb_444b_nv12, write_mb_444_nv12},
    };
    for (const auto& p : pairs) {
        single_mb a(layout_nv24), b(layout_nv24);
        for (auto& block : a.k->blocks)
            for (auto& s : block) s = std::int16_t(rng());
        *b.k = *a.k;
        b.k->plane0 = b.p0.data(), b.k->plane1 = b.p1.data();
        a.k->mb_width_left = b.k->mb_width_left = 7;
        a.k->mb_rows = b.k->mb_rows = 9;
        p.planar(*a.k);
        p.same(*b.k);
        EXPECT_EQ(a.p0, b.p0);
        EXPECT_EQ(a.p1, b.p1);
    }
}

}  // namespace
}  // namespace vantrel
