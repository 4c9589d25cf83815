// The AVX2 block readers against the baseline ones, which stay the reference:
// every input format, pictures of noise around the marker colour and of
// swatch rectangles, sizes that leave a lone last block and rows or columns
// outside the whole blocks, strides past the row's end, rows read upward,
// several spreads, with and without the key preview. The results must be
// identical to the bit, and so must every byte of the frame's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tracker_pictures.h"
#include "vision/block_reader_selection.h"
#include "vision/object_tracking.h"

namespace {

using namespace tracker_test;
using Zurudezave::Optic::e_block_readers;
using Zurudezave::Optic::object_tracking;
using Zurudezave::Optic::object_tracking_info;

// Puts the process's choice of readers back however a test ends.
struct readers_restored {
    ~readers_restored() { Zurudezave::Optic::select_block_readers(Zurudezave::Optic::best_block_readers()); }
};

// Colours near the marker's: weights from 0 to 255 in every block.
painter noise_around_swatch(std::uint32_t seed)
{
    return [seed](int x, int y) {
        std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u ^ seed;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        auto jitter = [&](int c, int shift) { return std::min(255, std::max(0, c + static_cast<int>((h >> shift) & 63) - 32)); };
        return rgb{jitter(k_swatch.r, 0), jitter(k_swatch.g, 8), jitter(k_swatch.b, 16)};
    };
}

// Two swatch rectangles on green, one partly soft-keyed at its border.
painter two_swatches(int w, int h)
{
    return [w, h](int x, int y) {
        if (x >= w / 8 && x < w / 2 && y >= h / 6 && y < h / 2) return k_swatch;
        if (x >= 5 * w / 8 && x < w - 3 && y >= h / 2 && y < h - 2)
            return (x + y) % 7 == 0 ? rgb{190, 150, 110} : k_swatch;
        return k_green;
    };
}

// A plane copied into memory of its own with `extra` bytes after each row,
// optionally with its rows in reverse order (the view then steps upward).
template <typename Bitmap>
struct plane_copy {
    using pixel = std::remove_const_t<std::remove_pointer_t<decltype(std::declval<const Bitmap&>().ptr(0))>>;
    std::vector<std::uint8_t> bytes;
    Bitmap view;
    plane_copy(const Bitmap& src, int row_bytes, int extra, bool upward)
    {
        const int stride = row_bytes + extra;
        const int h = src.yres();
        bytes.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h > 0 ? h : 1), 0xA5);
        for (int y = 0; y < h; ++y)
            std::memcpy(bytes.data() + static_cast<std::size_t>(upward ? h - 1 - y : y) * stride, src.ptr(y),
                        static_cast<std::size_t>(row_bytes));
        const std::uint8_t* first = bytes.data() + (upward && h > 0 ? static_cast<std::size_t>(h - 1) * stride : 0);
        view.reference_in_bytes(reinterpret_cast<const pixel*>(first), src.xres(), h, upward ? -stride : stride);
    }
};

struct outcome {
    object_tracking_info info;
    std::vector<std::vector<std::uint8_t>> memory;  // every plane's bytes after the frame
};

bool same(const object_tracking_info& a, const object_tracking_info& b)
{
    auto bits = [](const glm::vec2& v, const glm::vec2& u) { return std::memcmp(&v, &u, sizeof v) == 0; };
    return a.object_detected() == b.object_detected() && bits(a.centre(), b.centre()) &&
           bits(a.x_axis(), b.x_axis()) && bits(a.y_axis(), b.y_axis());
}

enum class format { uyvy, bgra, ycbcra, nv12, i420 };
const char* name_of(format f)
{
    switch (f) {
    case format::uyvy: return "uyvy";
    case format::bgra: return "bgra";
    case format::ycbcra: return "ycbcra";
    case format::nv12: return "nv12";
    case format::i420: return "i420";
    }
    return "?";
}

// Two frames through one tracker, as a stream would: the second frame meets
// the grid the first one left.
outcome track(format f, const pictures& p, int extra, bool upward, object_tracking t)
{
    const int w = p.luma.xres();
    outcome out;
    auto keep = [&out](const auto& copy) { out.memory.push_back(copy.bytes); };
    switch (f) {
    case format::uyvy: {
        plane_copy c(p.uyvy, (w + 1) / 2 * 4, extra, upward);
        t(c.view, 0.0f);
        out.info = t(c.view, 0.0f);
        keep(c);
        break;
    }
    case format::bgra: {
        plane_copy c(p.bgra, 4 * w, extra, upward);
        t(c.view, 0.0f);
        out.info = t(c.view, 0.0f);
        keep(c);
        break;
    }
    case format::ycbcra: {
        plane_copy c(p.ycbcra, 4 * w, extra, upward);
        t(c.view, 0.0f);
        out.info = t(c.view, 0.0f);
        keep(c);
        break;
    }
    case format::nv12: {
        plane_copy y(p.luma, w, extra, upward);
        plane_copy c(p.cbcr, 2 * p.cbcr.xres(), extra, upward);
        t(y.view, c.view, 0.0f);
        out.info = t(y.view, c.view, 0.0f);
        keep(y);
        keep(c);
        break;
    }
    case format::i420: {
        // The Cr plane with a wider stride than the Cb plane.
        plane_copy y(p.luma, w, extra, upward);
        plane_copy b(p.cb, p.cb.xres(), extra, upward);
        plane_copy r(p.cr, p.cr.xres(), extra + 20, upward);
        t(y.view, b.view, r.view, 0.0f);
        out.info = t(y.view, b.view, r.view, 0.0f);
        keep(y);
        keep(b);
        keep(r);
        break;
    }
    }
    return out;
}

TEST(block_readers, avx2_gives_the_baseline_result_and_pixels_on_every_format)
{
    if (!Zurudezave::Optic::select_block_readers(Zurudezave::Optic::e_block_readers_avx2))
        GTEST_SKIP() << "no AVX2 on this processor";
    readers_restored restore;

    const struct {
        int w, h;
        bool noise;
        int extra;  // bytes past each row's end
        bool upward;
    } cases[] = {
        {16, 8, true, 0, false},      // one block of the 4:2:2 formats
        {47, 23, true, 5, false},     // odd sizes, partial blocks right and below
        {250, 131, false, 0, false},  // an odd number of blocks across: a lone last block
        {250, 131, true, 36, true},   // the same read upward with padded rows
        {322, 96, false, 64, false},
        {642, 362, true, 3, false},
    };
    const float spreads[] = {8.0f, 0.0f, 3.5f};

    for (const auto& c : cases) {
        const pictures p(c.w, c.h, c.noise ? noise_around_swatch(static_cast<std::uint32_t>(c.w * 31 + c.h))
                                           : two_swatches(c.w, c.h));
        for (const float spread : spreads)
            for (const int preview : {0, 1})
                for (const format f : {format::uyvy, format::bgra, format::ycbcra, format::nv12, format::i420}) {
                    SCOPED_TRACE(std::string(name_of(f)) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                                 " extra " + std::to_string(c.extra) + (c.upward ? " upward" : "") + " spread " +
                                 std::to_string(spread) + (preview ? " preview" : ""));
                    object_tracking t(spread);
                    t.enabled() = true;
                    t.parameters().preview() = preview ? Zurudezave::Optic::e_preview_key : Zurudezave::Optic::e_preview_type{};
                    // A free fit, so that every moment reaches the result.
                    t.parameters().track_aspect() = true;
                    t.parameters().minimum_size() = 0.001f;

                    ASSERT_TRUE(Zurudezave::Optic::select_block_readers(Zurudezave::Optic::e_block_readers_baseline));
                    const outcome expected = track(f, p, c.extra, c.upward, t);
                    ASSERT_TRUE(Zurudezave::Optic::select_block_readers(Zurudezave::Optic::e_block_readers_avx2));
                    const outcome got = track(f, p, c.extra, c.upward, t);

                    EXPECT_TRUE(same(got.info, expected.info))
                        << got.info.centre().x << " " << expected.info.centre().x;
                    EXPECT_TRUE(got.memory == expected.memory);
                    if (c.w >= 64) {
                        EXPECT_EQ(expected.info.object_detected(), 1);
                    }
                }
    }
}

TEST(block_readers, selection_refuses_what_the_processor_cannot_run)
{
    readers_restored restore;
    using namespace Zurudezave::Optic;
    EXPECT_EQ(block_readers(), best_block_readers());
    EXPECT_TRUE(select_block_readers(e_block_readers_baseline));
    EXPECT_EQ(block_readers(), e_block_readers_baseline);
    EXPECT_FALSE(select_block_readers(static_cast<e_block_readers>(7)));
    EXPECT_EQ(block_readers(), e_block_readers_baseline);
    EXPECT_EQ(select_block_readers(e_block_readers_avx2), best_block_readers() == e_block_readers_avx2);
}

}  // namespace
