/*
 * Pins down how bitmaps obtain, share, copy and convert their memory. Most cases are tables of
 * sizes with the stride or result worked out by hand, so a change in rounding shows up as a wrong
 * number. Ownership is checked by comparing pointers: a kept block has the same address, a
 * replaced or copied one a different address. Views are checked by the source lines they show, and
 * refused sizes by a null pointer.
 */
#include "kelvo/bitmaps/bitmap.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "kelvo/bitmaps/bitmap_422.h"

namespace Kelvo::Bitmaps {
namespace {

TEST(BitmapStorage, OwnedStrideFollowsAlignmentAndMinimum)
{
    // The minimum stride counts pixels, so one row of the table expects different byte strides for
    // the 4-byte and the 1-byte type.
    struct row {
        int align, min_stride, bgra_stride, y_stride;
    };
    // For {16, 20}: 20 pixels are 80 bytes for bgra, already a multiple of 16, and 20 bytes for y,
    // rounded up to 32. For {16, 5}: 20 bytes become 32 and 5 become 16. Alignments 0 and 1 both
    // leave the row tight at 3 pixels.
    for (const row& r : {row{0, 0, 12, 3}, row{16, 20, 80 + 0, 32}, row{16, 5, 32, 16}, row{1, 0, 12, 3}}) {
        const bitmap<pixel_bgra_u8> bgra(3, 2, r.align, r.min_stride);
        const bitmap<pixel_y_u8> y(3, 2, r.align, r.min_stride);
        EXPECT_EQ(bgra.stride_in_bytes(), r.bgra_stride) << r.align << " " << r.min_stride;
        EXPECT_EQ(y.stride_in_bytes(), r.y_stride) << r.align << " " << r.min_stride;
        EXPECT_TRUE(bgra.is_owned());
        EXPECT_TRUE(bgra.is_aligned(4));
        // The start of the block is 32-byte aligned whatever row alignment was asked for.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bgra()) % 32, 0u);
    }
}

TEST(BitmapStorage, CopiesRoundRowsTo16Bytes)
{
    // Tight rows of 15 and 18 bytes, one on each side of the 16-byte step, so the copies need 16
    // and 32.
    bitmap<pixel_bgr_u8> five(5, 2, 0, 0), six(6, 2, 0, 0);
    five = pixel_bgr_u8{1, 2, 3};
    const bitmap<pixel_bgr_u8> five_copy(five), six_copy(six);
    EXPECT_EQ(five_copy.stride_in_bytes(), 16);
    EXPECT_EQ(six_copy.stride_in_bytes(), 32);
    // The last pixel of the second row is right only if the copy moved row by row, since source
    // and copy have different strides.
    EXPECT_EQ(five_copy(4, 1).r, 3);

    // The target starts empty, so the assignment has to give it a size as well as the pixels. The
    // values 10 * y + x differ for each position and expose shifted rows.
    bitmap<pixel_y_u8> src(7, 3, 0, 0), target;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) src(x, y).y = static_cast<std::uint8_t>(10 * y + x);
    target = src;
    EXPECT_EQ(target.stride_in_bytes(), 16);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(target(x, y).y, 10 * y + x);
}

TEST(BitmapStorage, ResizeKeepsMatchingOwnedMemoryOnly)
{
    bitmap<pixel_y_u8> b;
    // A size without pixels is a success that holds no memory, unlike the refused sizes, which
    // return false.
    EXPECT_TRUE(b.resize(0, 10, 0, 0));
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b(), nullptr);

    ASSERT_TRUE(b.resize(8, 8, 16, 0));
    // The marker shows that a resize to the same geometry keeps the contents as well as the
    // address.
    b(3, 3).y = 77;
    pixel_y_u8* const first = b();
    EXPECT_TRUE(b.resize(8, 8, 16, 0));
    EXPECT_EQ(b(), first);
    EXPECT_EQ(b(3, 3).y, 77);
    EXPECT_TRUE(b.resize_in_bytes(8, 8, 16, 0));
    EXPECT_EQ(b(), first);
    // Same width and height, but a minimum of 32 bytes no longer fits the 16-byte rows, so the
    // existing geometry cannot be kept.
    EXPECT_TRUE(b.resize_in_bytes(8, 8, 16, 32));
    EXPECT_EQ(b.stride_in_bytes(), 32);

    // The view already has the requested size, yet resize must end with owned memory, since
    // foreign pixels are not the bitmap's to keep.
    pixel_y_u8 foreign[64] = {};
    bitmap<pixel_y_u8> view(foreign, 8, 8);
    EXPECT_TRUE(view.resize(8, 8, 16, 0));
    EXPECT_TRUE(view.is_owned());
    EXPECT_NE(view(), foreign);
}

TEST(BitmapStorage, OverflowingSizesAreRefusedBeforeAllocating)
{
    struct row {
        int xres, yres, align, min_stride;
    };
    // Each would need 2^31 bytes or more, or has a negative size.
    for (const row& r : {row{65536, 65536, 0, 0}, row{INT32_MAX, 1, 0, 0}, row{1, 1, 0, INT32_MAX},
                         row{1 << 29, 1, 0, 0}, row{46341, 46341, 0, 0}, row{16, 16, -1, 0}, row{-4, 4, 0, 0}}) {
        bitmap<pixel_bgra_u8> b;
        EXPECT_FALSE(b.resize(r.xres, r.yres, r.align, r.min_stride)) << r.xres << "x" << r.yres;
        EXPECT_EQ(b(), nullptr);
        EXPECT_TRUE(b.empty());
        // A constructor has no return value, so the null pointer is how a refused size shows.
        const bitmap<pixel_bgra_u8> constructed(r.xres, r.yres, r.align, r.min_stride);
        EXPECT_EQ(constructed(), nullptr);
    }
    bitmap_422<pixel_ycbcr_u8> packed;
    // The largest int is odd, so rounding this width up to a whole pair already exceeds 32 bits.
    EXPECT_FALSE(packed.resize(INT32_MAX, 2));
    EXPECT_FALSE(packed.resize(65536, 65536));
    EXPECT_EQ(packed(), nullptr);
}

TEST(BitmapViews, LinesHalvesRectanglesAndFlips)
{
    // Five lines, each marked with its own number in column 0. The odd count shows what halving
    // does with the line left over.
    bitmap<pixel_y_u8> src(4, 5, 0, 0);
    for (int y = 0; y < 5; ++y) src(0, y).y = static_cast<std::uint8_t>(y);

    // The member pointer lets one loop run all four view makers against their expected first lines
    // and stride.
    struct row {
        void (bitmap<pixel_y_u8>::*make)(const bitmap<pixel_y_u8>&);
        int line0, line1, stride;
    };
    for (const row& r : {row{&bitmap<pixel_y_u8>::reference_even_lines, 0, 2, 8},
                         row{&bitmap<pixel_y_u8>::reference_odd_lines, 1, 3, 8},
                         row{&bitmap<pixel_y_u8>::reference_top_half, 0, 1, 4},
                         row{&bitmap<pixel_y_u8>::reference_bottom_half, 2, 3, 4}}) {
        bitmap<pixel_y_u8> v;
        (v.*r.make)(src);
        EXPECT_EQ(v.yres(), 2);
        EXPECT_EQ(v.xres(), 4);
        EXPECT_FALSE(v.is_owned());
        EXPECT_EQ(v.stride_in_bytes(), r.stride);
        EXPECT_EQ(v(0, 0).y, r.line0);
        EXPECT_EQ(v(0, 1).y, r.line1);
    }

    bitmap<pixel_y_u8> flipped, back;
    // A flipped view starts at the last line and walks backwards, hence the stride of -4. Flipping
    // it again must restore the original start and stride.
    flipped.reference_flipped(src);
    EXPECT_EQ(flipped(0, 0).y, 4);
    EXPECT_EQ(flipped.stride_in_bytes(), -4);
    back.reference_flipped(flipped);
    EXPECT_EQ(back(), src());
    EXPECT_EQ(back.stride_in_bytes(), src.stride_in_bytes());

    bitmap<pixel_y_u8> rect;
    rect.reference_rect(src, 1, 2, 2, 3);
    EXPECT_EQ(rect(), src.ptr(1, 2));
    EXPECT_EQ(rect.stride_in_bytes(), 4);
    // Source and target are the same object here, so its old pointer and stride must be used
    // before they are replaced. Offset (1, 1) inside a view at (1, 2) lands on (2, 3).
    rect.reference_rect(rect, 1, 1, 1, 1);  // narrowing a view in place
    EXPECT_EQ(rect(), src.ptr(2, 3));

    bitmap<pixel_bgra_u8> f;
    // Only geometry is examined, so a null pointer will do: -400 bytes over 4-byte pixels is -100
    // pixels.
    f.reference_in_bytes(nullptr, 100, 4, -400);
    EXPECT_EQ(f.stride(), -100);
}

TEST(BitmapViews, ForeignMemoryStrides)
{
    pixel_bgra_u8 memory[64 * 4] = {};
    bitmap<pixel_bgra_u8> b;
    // A stride of 0 stands for tight rows, 10 * 4 = 40 bytes, in both forms. A nonzero one counts
    // pixels in reference, so 16 becomes 64 bytes.
    b.reference(memory, 10, 4, 0);
    EXPECT_EQ(b.stride_in_bytes(), 40);
    b.reference_in_bytes(memory, 10, 4, 0);
    EXPECT_EQ(b.stride_in_bytes(), 40);
    b.reference(memory, 10, 4, 16);
    EXPECT_EQ(b.stride_in_bytes(), 64);
    memory[0] = {9, 9, 9, 9};
    // Clearing a view lets go of the memory without touching its contents.
    b.clear();
    EXPECT_EQ(memory[0].b, 9);
    EXPECT_EQ(b(), nullptr);

    bitmap<pixel_bgra_u8> ten(10, 10, 0, 0);
    // Each coordinate is clamped on its own: -5 becomes 0 and 1000 becomes 9, the last line.
    EXPECT_EQ(&ten.get_clamped(-5, 1000), &ten(0, 9));
    EXPECT_EQ(ten.ptr_clamped(-3), ten.ptr(0));
    EXPECT_EQ(ten.size(), 400u);

    bitmap<pixel_y_u8> view;
    // With a null pointer and no lines, a width of 5 still counts as not empty; changing only the
    // width to 0 makes it empty.
    view.reference_in_bytes(nullptr, 5, 0, 0);
    EXPECT_FALSE(view.empty());
    view.reference_in_bytes(nullptr, 0, 0, 0);
    EXPECT_TRUE(view.empty());
}

TEST(BitmapViews, CopyIntoSmallerTargetReadsOnlyTheSource)
{
    // A target larger than its source copies only the part the source covers.
    bitmap<pixel_y_u8> small(3, 2, 0, 0), large(8, 8, 0, 0);
    small = pixel_y_u8{5};
    large = pixel_y_u8{1};
    large = small;
    EXPECT_EQ(large.xres(), 8);
    // The three probes are the last source pixel, its right neighbour and the line below, so a
    // copy that is too wide or too tall fails.
    EXPECT_EQ(large(2, 1).y, 5);
    EXPECT_EQ(large(3, 1).y, 1);
    EXPECT_EQ(large(0, 2).y, 1);
}

TEST(Bitmap422, PairGeometry)
{
    bitmap_422<pixel_ycbcr_u8> b;
    pixel_ycbcr_u8 memory[8] = {};
    b.reference_in_bytes(memory, 5, 2, 0);
    // Five pixels take three pairs of 4 bytes, 12 in all. Foreign memory keeps that tight stride,
    // while owned rows are rounded up to 16.
    EXPECT_EQ(b.stride_in_bytes(), 12);
    ASSERT_TRUE(b.resize(5, 2));
    EXPECT_EQ(b.stride_in_bytes(), 16);
    EXPECT_TRUE(b.is_owned());
    pixel_ycbcr_u8* const first = b();
    EXPECT_TRUE(b.resize(5, 2));
    EXPECT_EQ(b(), first);
    const bitmap_422<pixel_ycbcr_u8> copy(b);
    EXPECT_NE(copy(), b());
    EXPECT_EQ(copy.stride_in_bytes(), 16);
}

TEST(ImageHeap, BlocksAre32ByteAligned)
{
    void* p = mem::alloc(100, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 32, 0u);
    mem::free(p);
    mem::free(nullptr);
    // The size is within 5 of the largest size_t, so rounding it up to 32 would wrap to a small
    // number; the request has to fail instead.
    EXPECT_EQ(mem::alloc(static_cast<std::size_t>(-1) - 4, 16), nullptr);
}

}  // namespace
}  // namespace Kelvo::Bitmaps

namespace Kelvo::Bitmaps {
namespace {

TEST(BitmapConvertFrom, SixteenBitAndFloatToEightBit)
{
    bitmap<pixel_bgra_u16> wide(3, 2);
    // The results are the high bytes: 0x80ff becomes 0x80 and 0x00ff becomes 0x00, so nothing is
    // rounded up.
    wide = pixel_bgra_u16{0xff00, 0x80ff, 0x00ff, 0xffff};
    bitmap<pixel_bgra_u8> narrow;
    narrow.convert_from(wide);
    ASSERT_EQ(narrow.xres(), 3);
    EXPECT_EQ(narrow.stride_in_bytes() % 16, 0);
    const pixel_bgra_u8 p = narrow(2, 1);
    EXPECT_EQ((std::array<int, 4>{p.b, p.g, p.r, p.a}), (std::array<int, 4>{0xff, 0x80, 0x00, 0xff}));

    bitmap<pixel_y_f32> mask(20, 1);
    // Values below 0 and above 1 must clamp to 0 and 255, and 100 / 255 must come back as exactly
    // 100.
    for (int x = 0; x < 20; ++x) mask(x, 0).y = x == 0 ? -0.5f : x == 1 ? 2.0f : x == 2 ? 0.5f / 255 : 100.0f / 255;
    bitmap<pixel_y_u8> m;
    m.convert_from(mask);
    EXPECT_EQ(m(0, 0).y, 0);
    EXPECT_EQ(m(1, 0).y, 255);
    EXPECT_EQ(m(19, 0).y, 100);

    // A target that holds pixels keeps its size.
    bitmap<pixel_bgra_u8> small(2, 1);
    small.convert_from(wide);
    EXPECT_EQ(small.xres(), 2);
    EXPECT_EQ(small(1, 0).g, 0x80);
}

}  // namespace
}  // namespace Kelvo::Bitmaps
