/*
 * Checks the RGB loaders by putting a capturing kernel in place of the transform, so that most
 * tests compare the samples handed over for each block instead of coefficients. They build a
 * context around a picture, set the matrix where colour matters, call a loader member and read the
 * blocks back from a capture store shared by all contexts. Pixels whose values name their position
 * turn a wrong edge column or line into a wrong number. The last test runs the real row entry on
 * pictures bounded by inaccessible pages and compares whole streams.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "codec/vantrel/fast_encoder/fdct_kernels.h"
#include "codec/vantrel/fast_encoder/tests/captured_blocks.h"
#include "codec/vantrel/fast_encoder/rgb_loaders.h"
#include "codec/vantrel/fast_encoder/row_encoders.h"
#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {
namespace {

using loader_tests::samples;
using loader_tests::captured;
using loader_tests::capture;

// The context only points at the pixels, so the picture must outlive it. `top` is the first line
// shown, which for a negative stride is the last one stored. No matrix is set here; a test that
// looks at colour samples sets its own.
std::unique_ptr<kernel_context> context_for(const std::uint8_t* top, std::int32_t stride, int width, int rows)
{
    auto k = std::make_unique<kernel_context>();
    k->plane0 = const_cast<std::uint8_t*>(top);
    k->stride0 = stride;
    k->mb_width_left = std::int16_t(width);
    k->mb_rows = std::int16_t(rows);
    k->transform_kernel = capture;
    k->dc_predictors = {1024, 1024, 1024, 1024};
    return k;
}

// The samples of block b after a loader call.
samples block(kernel_context& k, unsigned b) { return captured().at(kernel_block(k, b)); }

// Picks the member as a size demands: 16x16 takes full, 5x16 right, 16x5 bottom and 5x3 corner.
block_loader form(const block_loader_forms& f, int width, int rows)
{
    return width < 16 ? (rows < 16 ? f.corner : f.right) : (rows < 16 ? f.bottom : f.full);
}

const block_loader_forms& plain_444(int bytes) { return bytes == 4 ? load_mb_rgb32_444 : load_mb_rgb24_444; }

TEST(rgb_loaders, colours_convert_alike_in_both_standards_and_byte_orders)
{
    const struct {
        const char* name;
        std::uint8_t r, g, b;
        // Expected Y, Cb, Cr at eight times the 8-bit scale: black's 128 is 8 x 16 and its 1024 is
        // 8 x 128. They are exact fixed-point results, which is why white expects a Cb of 1016 and
        // not the neutral 1024.
        int bt601[3], bt709[3];
    } colours[] = {{"black", 0, 0, 0, {128, 1024, 1024}, {128, 1024, 1024}},
                   {"white", 255, 255, 255, {1881, 1016, 1024}, {1881, 1016, 1024}},
                   {"grey", 128, 128, 128, {1008, 1020, 1024}, {1008, 1020, 1024}},
                   {"red", 255, 0, 0, {653, 721, 1916}, {502, 816, 1916}},
                   {"green", 0, 255, 0, {1155, 426, 274}, {1379, 330, 211}},
                   {"blue", 0, 0, 255, {327, 1916, 880}, {255, 1916, 944}}};
    for (const pixel_layout layout : {layout_bgra, layout_rgba, layout_bgr24, layout_rgb24})
        for (const std::uint8_t bt709 : {0, 1})
            for (const auto& c : colours) {
                SCOPED_TRACE(std::string(c.name) + " layout " + std::to_string(layout) + " bt709 " + std::to_string(bt709));
                // Relies on the order of the layout values: both four-byte layouts lie at or below
                // layout_rgba, both three-byte ones above.
                const int bytes = layout <= layout_rgba ? 4 : 3;
                const bool blue_first = layout == layout_bgra || layout == layout_bgr24;
                std::vector<std::uint8_t> picture(16 * 16 * 4);
                for (int i = 0; i < 256; ++i) {
                    std::uint8_t* p = picture.data() + bytes * i;
                    p[0] = blue_first ? c.b : c.r;
                    p[1] = c.g;
                    p[2] = blue_first ? c.r : c.b;
                    if (bytes == 4) p[3] = std::uint8_t(i);  // the fourth byte never weighs
                }
                const int* expected = bt709 ? c.bt709 : c.bt601;
                for (const block_loader_forms* f :
                     {&plain_444(bytes), bytes == 4 ? &load_mb_rgb32_420 : &load_mb_rgb24_420}) {
                    auto k = context_for(picture.data(), 16 * bytes, 16, 16);
                    k->layout = layout;
                    k->bt709 = bt709;
                    // Layout and standard must be in the context first, since it is the only place
                    // this call can take them from.
                    set_rgb_matrix(*k);
                    f->full(*k);
                    // Luma blocks 0 and 3 are opposite corners; 4 and 6 are the first Cb and Cr
                    // blocks in 4:2:0 as well as 4:4:4, so one list serves both loaders.
                    for (const auto& [b, component] : {std::pair{0u, 0}, {3u, 0}, {4u, 1}, {6u, 2}})
                        for (const std::int16_t v : block(*k, b)) ASSERT_EQ(v, expected[component]) << "block " << b;
                }
            }
}

TEST(rgb_loaders, sums_saturate_before_the_bias_wraps_and_strides_may_run_upwards)
{
    std::vector<std::uint8_t> white(16 * 64, 255);
    auto k = context_for(white.data(), 64, 16, 16);
    for (auto& row : k->rgb_to_ycbcr_matrix) row.fill(32767);
    load_mb_rgb32_422.full(*k);
    // The weighted sum stops at 32767; adding luma's bias of 128 gives 32895, which wraps to 32895
    // - 65536 = -32641.
    EXPECT_EQ(block(*k, 0)[0], -32641);

    // The same picture stored top-down and bottom-up gives the same samples.
    std::vector<std::uint8_t> down(16 * 48), up(16 * 48);
    std::mt19937 rng(4);
    for (auto& b : down) b = std::uint8_t(rng());
    for (int l = 0; l < 16; ++l) std::memcpy(up.data() + 48 * (15 - l), down.data() + 48 * l, 48);
    auto a = context_for(down.data(), 48, 16, 16), b = context_for(up.data() + 48 * 15, -48, 16, 16);
    set_matrix_bt709_rgb(*a);
    set_matrix_bt709_rgb(*b);
    load_mb_rgb24_444.full(*a);
    std::map<unsigned, samples> first;
    // Copied out before the second load, because the capture store is shared.
    for (unsigned i = 0; i < 12; ++i) first[i] = block(*a, i);
    load_mb_rgb24_444.full(*b);
    for (unsigned i = 0; i < 12; ++i) EXPECT_EQ(block(*b, i), first[i]) << i;
}

TEST(rgb_loaders, chroma_420_averages_a_line_pair_rounding_up)
{
    // Cb = 1024 - byte 0: lines of 4 and 1 give 1020 and 1023.
    std::vector<std::uint8_t> picture(16 * 64, 0);
    for (int l = 0; l < 16; ++l)
        for (int x = 0; x < 16; ++x) picture[std::size_t(64 * l + 4 * x)] = l % 2 == 0 ? 4 : 1;
    auto k = context_for(picture.data(), 64, 16, 16);
    // A weight of 32 carries a byte over one for one. The pair gives (1020 + 1023 + 1) >> 1 =
    // 1022; truncating, or rounding the bytes up to 3 before converting, would give 1021.
    k->rgb_to_ycbcr_matrix[1] = {-32, 0, 0, 0, -32, 0, 0, 0};
    load_mb_rgb32_420.full(*k);
    for (const std::int16_t v : block(*k, 4)) ASSERT_EQ(v, 1022);
}

// A picture whose samples tell where they came from: under the matrix below
// Y = 128 + byte 0, Cb = 1024 + byte 1, Cr = 1024 + byte 2, and the fourth
// byte is the alpha; pixel (x, l) holds 16 l + x, 255 minus that, and 16 l +
// x again (alpha) so that each sample names its line and column.
struct telling_picture {
    static constexpr int lines = 16;
    int bytes;
    std::vector<std::uint8_t> data;
    explicit telling_picture(int pixel_bytes) : bytes(pixel_bytes), data(std::size_t(lines * 16 * pixel_bytes + 64))
    {
        for (int l = 0; l < lines; ++l)
            for (int x = 0; x < 16; ++x) {
                std::uint8_t* p = data.data() + (l * 16 + x) * bytes;
                // Values run from 0 to 255 without a repeat: pixel (5, 2) holds 37, 37, 218 and,
                // with four bytes, 37. Byte 2 runs the other way so that Cb and Cr cannot be
                // mistaken for each other.
                p[0] = std::uint8_t(16 * l + x), p[1] = std::uint8_t(16 * l + x), p[2] = std::uint8_t(255 - 16 * l - x);
                if (bytes == 4) p[3] = std::uint8_t(16 * l + x);
            }
    }
    static void set_matrix(kernel_context& k)
    {
        // Each row holds its four weights twice, and both copies must agree for even and odd
        // pixels to convert alike.
        k.rgb_to_ycbcr_matrix = {{{32, 0, 0, 0, 32, 0, 0, 0}, {0, 32, 0, 0, 0, 32, 0, 0}, {0, 0, 32, 0, 0, 0, 32, 0}}};
    }
};

// The column whose pixel serves macroblock column c of a width w, walked as
// the pair rule states it: a pair is read while it starts inside, later
// pairs repeat the last pair read, and the pixel past an odd width is the
// last one inside.
int served_column(int c, int w)
{
    // Width 6 serves column 6 from column 4 and column 7 from column 5: the pair repeats, not the
    // last pixel. With width 5 the last pair starts at 4, its second pixel would be 5, and the
    // clamp below brings it back to 4.
    int last_read = 0;
    for (int pair = 0; pair <= (c & ~1); pair += 2)
        if (w > pair) last_read = pair;
    return std::min(last_read + (c & 1), w - 1);
}

TEST(rgb_loaders, edge_members_repeat_the_last_pair_and_line_inside)
{
    for (const int bytes : {4, 3})
        for (int chroma = 0; chroma < 3; ++chroma)
            for (int w = 1; w <= 16; ++w)
                for (const int h : {1, 2, 5, 8, 9, 15, 16}) {
                    SCOPED_TRACE("bytes " + std::to_string(bytes) + " chroma " + std::to_string(chroma) + " at " +
                                 std::to_string(w) + "x" + std::to_string(h));
                    telling_picture p(bytes);
                    auto k = context_for(p.data.data(), 16 * bytes, w, h);
                    telling_picture::set_matrix(*k);
                    // Alpha 2 sends the fourth byte through the transform, where blocks 12 to 15
                    // can be captured; 24-bit pixels ask for 1, which fills the alpha buffer
                    // instead.
                    const block_loader_forms* f = rgb_loaders_for(rgb_loaders_reference, unsigned(bytes), unsigned(chroma), bytes == 4 ? 2 : 1);
                    if (!f) f = rgb_loaders_for(rgb_loaders_reference, unsigned(bytes), unsigned(chroma), 1);
                    form(*f, w, h)(*k);
                    const auto pixel = [&](int l, int c) { return 16 * std::min(l, h - 1) + served_column(c, w); };
                    for (int l = 0; l < 16; ++l)
                        for (int c = 0; c < 16; ++c) {
                            // Luma blocks count down the columns: 0 top left, 1 bottom left, 2 top
                            // right, 3 bottom right.
                            const unsigned b = (c < 8 ? 0u : 2u) + (l < 8 ? 0u : 1u);
                            ASSERT_EQ(block(*k, b)[std::size_t(8 * (l % 8) + c % 8)], 128 + pixel(l, c)) << l << "," << c;
                        }
                    // Chroma: each sample from its sited pixel, 4:2:0 averaging
                    // the line pair as it was read.
                    const int chroma_lines = chroma == 0 ? 8 : 16, chroma_columns = chroma == 2 ? 16 : 8;
                    for (int l = 0; l < chroma_lines; ++l)
                        for (int j = 0; j < chroma_columns; ++j) {
                            // Halved chroma takes the even column of each pair as it is, with no
                            // horizontal averaging.
                            const int c = chroma == 2 ? j : 2 * j;
                            int cb, cr;
                            if (chroma == 0) {
                                const int last = (std::min(h, 16) - 1) / 2, pair = std::min(l, last);
                                const int upper = pixel(2 * pair, c), lower = 2 * pair + 1 < h ? pixel(2 * pair + 1, c) : upper;
                                // Lines of a pair differ by 16 or are the same, so these sums are
                                // even and the rounding has no effect here; the averaging test
                                // above covers it.
                                cb = (2048 + upper + lower + 1) >> 1;
                                cr = (2048 + 510 - upper - lower + 1) >> 1;
                            } else {
                                cb = 1024 + pixel(l, c);
                                cr = 1024 + 255 - pixel(l, c);
                            }
                            // Cb lies in blocks 4, 5, 8 and 9, and Cr two after each; the right
                            // half, 8 to 11, exists only in 4:4:4.
                            const unsigned b = 4 + (l < 8 ? 0u : 1u) + (j < 8 ? 0u : 4u);
                            ASSERT_EQ(block(*k, b)[std::size_t(8 * (l % 8) + j % 8)], cb) << l << "," << j;
                            ASSERT_EQ(block(*k, b + 2)[std::size_t(8 * (l % 8) + j % 8)], cr) << l << "," << j;
                        }
                    // Alpha: 8 x the fourth byte in blocks 12 to 15; 24-bit
                    // pixels fill the run-coded buffer with 255.
                    for (int l = 0; l < 16; ++l)
                        for (int c = 0; c < 16; ++c) {
                            if (bytes == 3) {
                                ASSERT_EQ(k->alpha_buffer[std::size_t(16 * l + c)], 255);
                                continue;
                            }
                            const unsigned b = 12 + (c < 8 ? 0u : 2u) + (l < 8 ? 0u : 1u);
                            ASSERT_EQ(block(*k, b)[std::size_t(8 * (l % 8) + c % 8)], 8 * pixel(l, c)) << l << "," << c;
                        }
                }
    // The run-coded buffer from the fourth byte follows the same rule.
    telling_picture p(4);
    auto k = context_for(p.data.data(), 64, 5, 3);
    load_mb_rgb32_422a.corner(*k);
    EXPECT_EQ(k->alpha_buffer[16 * 15 + 15], 16 * 2 + 4);
    EXPECT_EQ(k->alpha_buffer[16 * 0 + 5], 4);
    EXPECT_EQ(k->alpha_buffer[16 * 1 + 7], 16 + 4);
}

TEST(rgb_loaders, opaque_dct_alpha_of_24_bit_pixels_is_2040)
{
    telling_picture p(3);
    for (const block_loader_forms* f : {&load_mb_rgb24_422_opaquedct, &load_mb_rgb24_444_opaquedct}) {
        auto k = context_for(p.data.data(), 48, 7, 9);
        // The picture holds all 16x16 pixels, so even the full member stays inside it although the
        // context says 7x9. The expected 2040 is 8 x 255.
        for (block_loader l : {f->full, f->right, f->bottom, f->corner}) {
            l(*k);
            for (unsigned b = 12; b < 16; ++b)
                for (const std::int16_t v : block(*k, b)) ASSERT_EQ(v, 2040);
        }
    }
}

// A picture of w x h pixels whose every line ends where an inaccessible page
// begins; the bytes before a line in its page are filled from `outside`.
class guarded_picture {
public:
    // Each line gets the pages it needs plus one closed page: with 4096-byte pages, 7680 bytes
    // take two and make a stride of 12288. The pixels end right at the closed page, so reading one
    // byte too far faults.
    guarded_picture(int w, int h, int bytes, std::uint32_t outside)
        : page_(std::size_t(sysconf(_SC_PAGESIZE))), line_(std::size_t(w * bytes)),
          size_(page_ * ((line_ + page_ - 1) / page_ + 1) * std::size_t(h))
    {
        // Everything starts inaccessible; the loop opens only the pages in front of each line's
        // closing page.
        void* p = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // The picture stays without memory, so callers check ok() before they use top().
        if (p == MAP_FAILED) return;
        base_ = static_cast<std::uint8_t*>(p);
        stride_ = std::int32_t(size_ / std::size_t(h));
        // Pixels come from a fixed seed, so two pictures of one size differ only in the bytes
        // before their lines.
        std::mt19937 inside(9), other(outside);
        for (int l = 0; l < h; ++l) {
            std::uint8_t* end = base_ + std::size_t(stride_) * std::size_t(l) + std::size_t(stride_) - page_;
            mprotect(base_ + std::size_t(stride_) * std::size_t(l), std::size_t(stride_) - page_, PROT_READ | PROT_WRITE);
            for (std::uint8_t* q = base_ + std::size_t(stride_) * std::size_t(l); q < end - line_; ++q) *q = std::uint8_t(other());
            // Smooth colours with a little noise.
            for (std::size_t i = 0; i < line_; ++i) (end - line_)[i] = std::uint8_t((int(i) / bytes * 3 + l * 2 + int(inside() % 9)) & 255);
        }
    }
    ~guarded_picture()
    {
        if (base_) munmap(base_, size_);
    }
    // A copy would unmap the same pages a second time.
    guarded_picture(const guarded_picture&) = delete;
    guarded_picture& operator=(const guarded_picture&) = delete;
    std::uint8_t* top() const { return base_ + std::size_t(stride_) - page_ - line_; }
    std::int32_t stride() const { return stride_; }
    bool ok() const { return base_ != nullptr; }

private:
    std::size_t page_, line_, size_;
    std::uint8_t* base_ = nullptr;
    std::int32_t stride_ = 0;
};

// The picture's rows of macroblocks, or with `ends` only its first and last.
std::vector<std::uint8_t> encode_picture(const guarded_picture& p, pixel_layout layout, int w, int h, std::uint8_t mode,
                                         bool skip, bool ends = false)
{
    std::vector<std::uint8_t> all;
    std::vector<std::uint8_t> out(std::size_t(w + 16) * 16 * 32 + 256);
    auto k = std::make_unique<kernel_context>();
    k->quant.fill(2048);
    k->layout = layout;
    k->mode = mode;
    k->mb_skip_syntax = skip ? 1 : 0;
    k->stride0 = p.stride();
    const int rows = (h + 15) / 16;
    // With `ends`, 68 rows run as 0, 67 and stop. The max keeps a single-row picture from
    // returning to row 0 forever.
    for (int r = 0; r < rows; r = ends && r == 0 ? std::max(1, rows - 1) : r + 1) {
        // Cursor, width and bit position are set anew for each row because the row entry moves
        // them on.
        k->plane0 = p.top() + std::ptrdiff_t(16) * r * p.stride();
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

TEST(rgb_loaders, the_row_entry_reads_nothing_outside_the_picture)
{
    const std::uint8_t modes[] = {0, 1, 2, 3, 4, 5, 7, 9};
    for (const pixel_layout layout : {layout_bgra, layout_rgba, layout_bgr24, layout_rgb24}) {
        const int bytes = layout <= layout_rgba ? 4 : 3;
        // Every width in a strip of one line and of 17 (a partial second
        // strip), and every height at a width with a right-edge macroblock.
        std::vector<std::pair<int, int>> sizes;
        for (int n = 1; n <= 33; ++n) {
            for (const int h : {1, 17}) sizes.emplace_back(n, h);
            // Heights 1 and 17 at width 33 are already in from the line above.
            if (n != 1 && n != 17) sizes.emplace_back(33, n);
        }
        for (const auto& [w, h] : sizes) {
                SCOPED_TRACE("layout " + std::to_string(layout) + " at " + std::to_string(w) + "x" + std::to_string(h));
                guarded_picture a(w, h, bytes, 1), b(w, h, bytes, 2);
                ASSERT_TRUE(a.ok() && b.ok());
                // Half the modes at each size, and the two syntaxes, take turns.
                for (std::size_t m = (w + h) % 2; m < std::size(modes); m += 2) {
                    const std::uint8_t mode = modes[m];
                    const bool skip = (w + h + m / 2) % 2 == 0;
                    // A read past a line's end stops the process; a read before its start sees
                    // different bytes in a and b, and shows here if it reaches the stream.
                    ASSERT_EQ(encode_picture(a, layout, w, h, mode, skip), encode_picture(b, layout, w, h, mode, skip))
                        << "mode " << int(mode) << " skip " << skip;
                }
            }
    }
    for (const pixel_layout layout : {layout_bgra, layout_rgb24}) {
        // 1920 columns are 120 whole macroblocks, and the last of the 68 rows has 8 lines. With
        // one picture and no comparison, this checks for faults, status and some output.
        guarded_picture p(1920, 1080, layout == layout_bgra ? 4 : 3, 1);
        ASSERT_TRUE(p.ok());
        EXPECT_FALSE(encode_picture(p, layout, 1920, 1080, layout == layout_bgra ? 7 : 2, true, true).empty());
    }
}

}  // namespace
}  // namespace vantrel
