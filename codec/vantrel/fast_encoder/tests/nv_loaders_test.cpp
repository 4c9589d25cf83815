// The two-plane 8-bit loaders (NV12, NV16, NV24): every coded chroma form
// from every source at every edge width and line count against the sample
// rules written out independently, and the row entry over planes whose
// every line ends where an inaccessible page begins.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/vantrel/fast_encoder/block_loaders.h"
#include "codec/vantrel/fast_encoder/tests/captured_blocks.h"
#include "codec/vantrel/fast_encoder/row_encoders.h"
#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {
namespace {

using loader_tests::samples;
using loader_tests::captured;
using loader_tests::capture;

enum class e_nv { nv12, nv16, nv24 };
enum class e_coded { luma, c420, c422, c444 };

// One macroblock of random bytes in both planes, at strides wider than its
// lines.
struct nv_macroblock {
    e_nv source;
    std::int32_t stride0 = 21, stride1;
    std::vector<std::uint8_t> y, uv;

    nv_macroblock(e_nv s, std::mt19937& random) : source(s), stride1(s == e_nv::nv24 ? 37 : 19)
    {
        y.resize(std::size_t(16 * stride0));
        uv.resize(std::size_t(16 * stride1));
        for (auto& b : y) b = std::uint8_t(random());
        for (auto& b : uv) b = std::uint8_t(random());
    }
    int luma(int line, int x) const { return y[std::size_t(line * stride0 + x)]; }
    // The source's chroma byte that covers picture line and column.
    int chroma(int line, int x, int c) const
    {
        const int row = source == e_nv::nv12 ? line / 2 : line;
        const int pair = source == e_nv::nv24 ? x : x / 2;
        return uv[std::size_t(row * stride1 + 2 * pair + c)];
    }
};

struct block_spot {
    unsigned number;
    int x0, y0, chroma;
};

std::vector<block_spot> blocks_of(e_coded c)
{
    switch (c) {
    case e_coded::luma: return {{0, 0, 0, 0}, {2, 8, 0, 0}, {1, 0, 8, 0}, {3, 8, 8, 0}};
    case e_coded::c420: return {{4, 0, 0, 0}, {6, 0, 0, 1}};
    case e_coded::c422: return {{4, 0, 0, 0}, {6, 0, 0, 1}, {5, 0, 8, 0}, {7, 0, 8, 1}};
    default:
        return {{4, 0, 0, 0}, {6, 0, 0, 1}, {5, 0, 8, 0}, {7, 0, 8, 1},
                {8, 8, 0, 0}, {10, 8, 0, 1}, {9, 8, 8, 0}, {11, 8, 8, 1}};
    }
}

// What block b holds for a picture W wide and H lines high: a block with
// nothing inside is 1024; past the picture a line repeats its last pair of
// pixel columns (the pixel column W at an odd width copying W - 1) or its
// last chroma sample, and the last line inside repeats downwards. 4:2:0
// from a source with chroma on every line averages the line pair, and at an
// odd height takes line H - 1 alone; coarser columns take the even pixel.
samples expected(const nv_macroblock& m, e_coded c, const block_spot& b, int W, int H)
{
    samples s;
    const bool pixel_columns = c == e_coded::luma || c == e_coded::c444;
    const int columns_in = pixel_columns ? std::min(W - b.x0, 8) : std::min((W + 1) / 2, 8);
    const int lines_in = c == e_coded::c420 ? std::min((H + 1) / 2, 8) : std::min(H - b.y0, 8);
    if (columns_in <= 0 || lines_in <= 0) {
        s.fill(1024);
        return s;
    }
    for (int r = 0; r < 8; ++r)
        for (int col = 0; col < 8; ++col) {
            const int rr = std::min(r, lines_in - 1);
            int cc = col;
            if (col >= columns_in) cc = pixel_columns ? std::min(((columns_in - 1) & ~1) + (col & 1), columns_in - 1) : columns_in - 1;
            int v;
            if (c == e_coded::luma) {
                v = m.luma(b.y0 + rr, b.x0 + cc);
            } else if (c == e_coded::c444) {
                v = m.chroma(b.y0 + rr, b.x0 + cc, b.chroma);
            } else if (c == e_coded::c422) {
                v = m.chroma(b.y0 + rr, 2 * cc, b.chroma);
            } else if (m.source == e_nv::nv12) {
                v = m.chroma(2 * rr, 2 * cc, b.chroma);
            } else {
                const int upper = 2 * rr, lower = std::min(upper + 1, H - 1);
                v = (m.chroma(upper, 2 * cc, b.chroma) + m.chroma(lower, 2 * cc, b.chroma) + 1) >> 1;
            }
            s[std::size_t(8 * r + col)] = std::int16_t(8 * v);
        }
    return s;
}

const block_loader_forms& loaders_of(e_nv s, e_coded c)
{
    static const block_loader_forms* const chroma[3][3] = {
        {&load_blocks_nv12_chroma420, &load_blocks_nv12_chroma422, &load_blocks_nv12_chroma444},
        {&load_blocks_nv16_chroma420, &load_blocks_nv16_chroma422, &load_blocks_nv16_chroma444},
        {&load_blocks_nv24_chroma420, &load_blocks_nv24_chroma422, &load_blocks_nv24_chroma444}};
    return c == e_coded::luma ? load_blocks_nv_luma : *chroma[int(s)][int(c) - 1];
}

TEST(nv_loaders, every_coded_form_of_every_source_at_every_width_and_line_count)
{
    std::mt19937 random(12);
    for (const e_nv source : {e_nv::nv12, e_nv::nv16, e_nv::nv24}) {
        const nv_macroblock m(source, random);
        for (const e_coded coded : {e_coded::luma, e_coded::c420, e_coded::c422, e_coded::c444}) {
            const block_loader_forms& f = loaders_of(source, coded);
            for (int W = 1; W <= 16; ++W)
                for (int H = 1; H <= 16; ++H) {
                    const block_loader l = W < 16 ? (H < 16 ? f.corner : f.right) : (H < 16 ? f.bottom : f.full);
                    auto k = std::make_unique<kernel_context>();
                    k->transform_kernel = capture;
                    k->plane0 = const_cast<std::uint8_t*>(m.y.data());
                    k->stride0 = m.stride0;
                    k->plane1 = const_cast<std::uint8_t*>(m.uv.data());
                    k->stride1 = m.stride1;
                    k->mb_width_left = std::int16_t(W);
                    k->mb_rows = std::int16_t(H);
                    captured().clear();
                    l(*k);
                    for (const block_spot& b : blocks_of(coded)) {
                        const samples want = expected(m, coded, b, W, H);
                        const samples& got = captured().at(kernel_block(*k, b.number));
                        ASSERT_EQ(got, want) << "source " << int(source) << " form " << int(coded) << " block " << b.number
                                             << " at " << W << "x" << H;
                    }
                }
        }
    }
}

// A plane of `lines` lines of `bytes` bytes, each ending where an
// inaccessible page begins; the bytes before a line in its pages come from
// `outside`, the line's own from a fixed seed.
class guarded_plane {
public:
    guarded_plane(int bytes, int lines, std::uint32_t outside)
        : page_(std::size_t(sysconf(_SC_PAGESIZE))), line_(std::size_t(bytes)),
          stride_(page_ * ((line_ + page_ - 1) / page_ + 1)), size_(stride_ * std::size_t(lines))
    {
        void* p = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        base_ = static_cast<std::uint8_t*>(p);
        std::mt19937 inside(4), other(outside);
        for (int l = 0; l < lines; ++l) {
            std::uint8_t* first = base_ + stride_ * std::size_t(l);
            mprotect(first, stride_ - page_, PROT_READ | PROT_WRITE);
            std::uint8_t* end = first + stride_ - page_;
            for (std::uint8_t* q = first; q < end - line_; ++q) *q = std::uint8_t(other());
            // Smooth values with a little noise.
            for (std::size_t i = 0; i < line_; ++i) (end - line_)[i] = std::uint8_t((int(i) * 3 + l * 2 + int(inside() % 9)) & 255);
        }
    }
    ~guarded_plane()
    {
        if (base_) munmap(base_, size_);
    }
    guarded_plane(const guarded_plane&) = delete;
    guarded_plane& operator=(const guarded_plane&) = delete;
    std::uint8_t* top() const { return base_ + stride_ - page_ - line_; }
    std::int32_t stride() const { return std::int32_t(stride_); }
    bool ok() const { return base_ != nullptr; }

private:
    std::size_t page_, line_, stride_, size_;
    std::uint8_t* base_ = nullptr;
};

struct nv_picture {
    guarded_plane y, uv;
    int chroma_row_lines;  // chroma lines a 16-line row takes

    nv_picture(pixel_layout layout, int w, int h, std::uint32_t outside)
        : y(w, h, outside),
          uv(layout == layout_nv24 ? 2 * w : 2 * ((w + 1) / 2), layout == layout_nv12 ? (h + 1) / 2 : h, outside + 7),
          chroma_row_lines(layout == layout_nv12 ? 8 : 16)
    {
    }
};

std::vector<std::uint8_t> encode_picture(const nv_picture& p, pixel_layout layout, int w, int h, std::uint8_t mode, bool skip)
{
    std::vector<std::uint8_t> all;
    std::vector<std::uint8_t> out(std::size_t(w + 16) * 16 * 32 + 256);
    auto k = std::make_unique<kernel_context>();
    k->quant.fill(2048);
    k->layout = layout;
    k->mode = mode;
    k->mb_skip_syntax = skip ? 1 : 0;
    k->stride0 = p.y.stride();
    k->stride1 = p.uv.stride();
    for (int r = 0; r < (h + 15) / 16; ++r) {
        k->plane0 = p.y.top() + std::ptrdiff_t(16) * r * p.y.stride();
        k->plane1 = p.uv.top() + std::ptrdiff_t(p.chroma_row_lines) * r * p.uv.stride();
        k->stream = out.data();
        k->stream_bytes = std::uint32_t(out.size());
        k->bit_position = 0;
        k->mb_width_left = std::int16_t(w);
        k->mb_rows = std::int16_t(std::min(16, h - 16 * r));
        encode_macroblock_row_kernels(*k);
        EXPECT_EQ(k->status, 0);
        all.insert(all.end(), out.begin(), out.begin() + (k->bit_position + 7) / 8);
    }
    return all;
}

TEST(nv_loaders, the_row_entry_reads_nothing_outside_the_planes)
{
    const std::uint8_t modes[] = {0, 1, 2, 3, 4, 5, 7, 9};
    for (const pixel_layout layout : {layout_nv12, layout_nv16, layout_nv24}) {
        // Every width in a strip of one line and of 17, and every height at
        // a width with a right-edge macroblock.
        std::vector<std::pair<int, int>> sizes;
        for (int n = 1; n <= 33; ++n) {
            for (const int h : {1, 17}) sizes.emplace_back(n, h);
            if (n != 1 && n != 17) sizes.emplace_back(33, n);
        }
        for (const auto& [w, h] : sizes) {
            SCOPED_TRACE("layout " + std::to_string(layout) + " at " + std::to_string(w) + "x" + std::to_string(h));
            const nv_picture a(layout, w, h, 1), b(layout, w, h, 2);
            ASSERT_TRUE(a.y.ok() && a.uv.ok() && b.y.ok() && b.uv.ok());
            // Half the modes at each size, and the two syntaxes, take turns.
            for (std::size_t m = (w + h) % 2; m < std::size(modes); m += 2) {
                const bool skip = (w + h + m / 2) % 2 == 0;
                ASSERT_EQ(encode_picture(a, layout, w, h, modes[m], skip), encode_picture(b, layout, w, h, modes[m], skip))
                    << "mode " << int(modes[m]) << " skip " << skip;
            }
        }
    }
}

}  // namespace
}  // namespace vantrel
