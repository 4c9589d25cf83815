// The object tracker through its exported interface: every input format on
// synthetic pictures, the preview bytes, blob choice, the fit's guards and
// frames whose rows end at a guard page.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

#include "tracker_pictures.h"
#include "vision/object_tracking.h"

namespace {

using namespace tracker_test;
using Zurudezave::Optic::object_tracking;
using Zurudezave::Optic::object_tracking_data;
using Zurudezave::Optic::object_tracking_info;

constexpr float k_aspect = 1920.0f / 1080.0f;

object_tracking enabled_tracker()
{
    object_tracking t(8.0f);
    t.enabled() = true;
    return t;
}

// Normalised coordinates of a pixel position of a 1920x1080 picture.
float norm_x(float px) { return px * 2.0f * k_aspect / 1920.0f - k_aspect; }
float norm_y(float py) { return py * 2.0f / 1080.0f - 1.0f; }

// Each input format of one picture, tracked by a fresh tracker.
std::vector<std::pair<const char*, object_tracking_info>> track_every_format(pictures& p, object_tracking t)
{
    std::vector<std::pair<const char*, object_tracking_info>> out;
    object_tracking a = t, b = t, c = t, d = t, e = t;
    out.emplace_back("uyvy", a(p.uyvy, 0.0f));
    out.emplace_back("bgra", b(p.bgra, 0.0f));
    out.emplace_back("ycbcra", c(p.ycbcra, 0.0f));
    out.emplace_back("nv12", d(p.luma, p.cbcr, 0.0f));
    out.emplace_back("i420", e(p.luma, p.cb, p.cr, 0.0f));
    return out;
}

// A 640x360 swatch rectangle, off the block grid, in a full HD picture: every
// format finds it within 2 pixels of its centre and 1% of its half-axes, and
// the formats agree with each other to the same tolerance.
TEST(object_tracking, full_hd_rectangle_found_alike_in_every_format)
{
    pictures p(1920, 1080, rectangle(501, 301, 1141, 661));
    const float tol_centre = 2.0f * 2.0f / 1080.0f;  // 2 pixels
    for (const bool rotation : {true, false}) {
        object_tracking t = enabled_tracker();
        t.parameters().track_rotation() = rotation;
        const auto results = track_every_format(p, t);
        for (const auto& [name, info] : results) {
            SCOPED_TRACE(name);
            ASSERT_EQ(info.object_detected(), Zurudezave::Optic::e_object_detected_yes);
            EXPECT_NEAR(info.centre().x, norm_x(820.5f), tol_centre);
            EXPECT_NEAR(info.centre().y, norm_y(480.5f), tol_centre);
            EXPECT_NEAR(std::fabs(info.x_axis().x), 320.0f * 2.0f / 1080.0f, 0.01f * 0.5926f);
            EXPECT_NEAR(info.x_axis().y, 0.0f, 1e-3f);
            EXPECT_NEAR(info.y_axis().y, 180.0f * 2.0f / 1080.0f, 0.01f * 0.3333f);
            EXPECT_NEAR(info.y_axis().x, 0.0f, 1e-3f);
            EXPECT_NEAR(info.x_axis().x / info.y_axis().y, 1.7777778f, 1e-4f);
            EXPECT_NEAR(info.centre().x, results[0].second.centre().x, tol_centre);
            EXPECT_NEAR(info.centre().y, results[0].second.centre().y, tol_centre);
        }
    }
}

TEST(object_tracking, free_fit_gives_half_width_and_height_of_a_uniform_rectangle)
{
    pictures p(640, 480, rectangle(96, 64, 416, 384));  // 320 x 320, block aligned
    object_tracking t = enabled_tracker();
    t.parameters().constraints().track_aspect() = true;
    const object_tracking_info info = t(p.bgra, 0.0f);
    ASSERT_EQ(info.object_detected(), 1);
    // 160 pixels of a 480-row picture, widened a little by the spread.
    EXPECT_NEAR(glm::length(info.x_axis()), 160.0f * 2.0f / 480.0f, 0.005f);
    EXPECT_NEAR(glm::length(info.y_axis()), 160.0f * 2.0f / 480.0f, 0.005f);
}

TEST(object_tracking, picture_all_swatch_is_one_blob_over_the_whole_grid)
{
    // 120 x 135 cells in one component: gathered without deep recursion.
    pictures p(1920, 1080, [](int, int) { return k_swatch; });
    for (const auto& [name, info] : track_every_format(p, enabled_tracker())) {
        SCOPED_TRACE(name);
        ASSERT_EQ(info.object_detected(), 1);
        EXPECT_NEAR(info.centre().x, 0.0f, 0.005f);
        // 4:2:0 reads 67 whole 16-row blocks (1072 rows), a little above the middle.
        EXPECT_NEAR(info.centre().y, 0.0f, 0.01f);
        EXPECT_GT(glm::length(info.x_axis()), 1.5f);
    }
}

TEST(object_tracking, picture_without_swatch_is_not_detected_with_zero_vectors)
{
    pictures p(1920, 1080, [](int, int) { return k_green; });
    for (const auto& [name, info] : track_every_format(p, enabled_tracker())) {
        SCOPED_TRACE(name);
        EXPECT_EQ(info.object_detected(), 2);
        EXPECT_EQ(info.centre(), glm::vec2(0.0f));
        EXPECT_EQ(info.x_axis(), glm::vec2(0.0f));
        EXPECT_EQ(info.y_axis(), glm::vec2(0.0f));
    }
}

TEST(object_tracking, disabled_tracker_reports_zero_and_leaves_the_frame)
{
    pictures p(64, 32, rectangle(0, 0, 32, 16));
    object_tracking t(8.0f);
    t.parameters().preview() = Zurudezave::Optic::e_preview_type(3);
    const bitmap_422<pixel_ycbcr_u8> before(p.uyvy);
    const object_tracking_info info = t(p.uyvy, 0.0f);
    EXPECT_EQ(info.object_detected(), 0);
    EXPECT_EQ(info.centre(), glm::vec2(0.0f));
    EXPECT_EQ(std::memcmp(before(), p.uyvy(), static_cast<std::size_t>(before.stride_in_bytes()) * 32), 0);
}

TEST(object_tracking, frames_smaller_than_one_block_are_not_detected)
{
    for (const auto& [w, h] : {std::pair{15, 64}, std::pair{64, 7}, std::pair{0, 0}}) {
        pictures p(w, h, [](int, int) { return k_swatch; });
        object_tracking t = enabled_tracker();
        EXPECT_EQ(t(p.uyvy, 0.0f).object_detected(), 2) << w << "x" << h;
    }
}

// Preview bit 0: keyed samples keep floor(p * 255 / 256), unkeyed ones fade to
// each format's black; pixels outside the whole blocks are not written.
TEST(object_tracking, preview_writes_the_key_into_every_format)
{
    pictures p(44, 32, rectangle(0, 0, 16, 16));  // whole blocks cover 32 columns (40 for 8-pixel blocks)
    object_tracking t = enabled_tracker();
    t.parameters().preview() = Zurudezave::Optic::e_preview_key;
    const auto keep = [](int v) { return v * 255 / 256; };
    const int u = chroma_cb(k_swatch), v = chroma_cr(k_swatch);
    const int gu = chroma_cb(k_green), gv = chroma_cr(k_green);

    t(p.uyvy, 0.0f);
    const pixel_ycbcr_u8 in = p.uyvy.ptr(3)[2], out = p.uyvy.ptr(20)[4], edge = p.uyvy.ptr(20)[18];
    EXPECT_EQ((std::vector<int>{in.cb, in.y0, in.cr, in.y1}), (std::vector<int>{keep(u), keep(100), keep(v), keep(100)}));
    EXPECT_EQ((std::vector<int>{out.cb, out.y0, out.cr, out.y1}), (std::vector<int>{127, 15, 127, 15}));
    EXPECT_EQ((std::vector<int>{edge.cb, edge.y0, edge.cr, edge.y1}), (std::vector<int>{gu, 100, gv, 100}));

    t(p.bgra, 0.0f);
    const pixel_bgra_u8 bin = p.bgra(3, 3), bout = p.bgra(20, 20), bedge = p.bgra(42, 3);
    EXPECT_EQ((std::vector<int>{bin.b, bin.g, bin.r, bin.a}),
              (std::vector<int>{keep(k_swatch.b), keep(k_swatch.g), keep(k_swatch.r), 255}));
    EXPECT_EQ((std::vector<int>{bout.b, bout.g, bout.r, bout.a}), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(bedge.a, 0);  // outside the whole blocks

    t(p.ycbcra, 0.0f);
    const pixel_ycbcra_u8 yout = p.ycbcra(20, 20), yin = p.ycbcra(3, 3);
    EXPECT_EQ((std::vector<int>{yout.y, yout.cb, yout.cr, yout.a}), (std::vector<int>{0, 127, 127, 254}));
    EXPECT_EQ((std::vector<int>{yin.y, yin.cb, yin.cr, yin.a}), (std::vector<int>{keep(100), keep(u), keep(v), 254}));

    t(p.luma, p.cbcr, 0.0f);
    EXPECT_EQ(p.luma(20, 20).y, 0);
    EXPECT_EQ(p.luma(3, 3).y, keep(100));
    EXPECT_EQ(p.cbcr(12, 12).cb, 127);
    EXPECT_EQ(p.cbcr(2, 2).cr, keep(v));
    EXPECT_EQ(p.luma(35, 3).y, 100);

    t(p.luma, p.cb, p.cr, 0.0f);  // luma already faded once
    EXPECT_EQ(p.cb(12, 12).cb, 127);
    EXPECT_EQ(p.cr(2, 2).cr, keep(v));
}

TEST(object_tracking, preview_key_follows_the_weight_of_each_distance)
{
    // One block per chroma distance from the reference (114, 156) of the default
    // colour; the faded Cb byte shows the weight the set-up's key gave it.
    const int distances[] = {0, 66, 67, 80, 89, 90};
    const int weights[] = {255, 255, 248, 104, 4, 0};
    bitmap_422<pixel_ycbcr_u8> frame;
    frame.resize(16 * 6, 8);
    for (int y = 0; y < 8; ++y)
        for (int b = 0; b < 6; ++b)
            for (int k = 0; k < 8; ++k)
                frame.ptr(y)[8 * b + k] = {static_cast<std::uint8_t>(114 + distances[b]), 50, 156, 50};
    object_tracking t = enabled_tracker();
    t.parameters().preview() = Zurudezave::Optic::e_preview_key;
    t(frame, 0.0f);
    for (int b = 0; b < 6; ++b) {
        const unsigned w = static_cast<unsigned>(weights[b]);
        EXPECT_EQ(frame.ptr(5)[8 * b + 3].cb, ((114u + distances[b]) * w >> 8) + ((255u - w) * 128u >> 8)) << distances[b];
        EXPECT_EQ(frame.ptr(5)[8 * b + 3].y0, (50u * w >> 8) + ((255u - w) * 16u >> 8)) << distances[b];
    }
}

TEST(object_tracking, crop_outline_is_drawn_just_outside_the_rectangle)
{
    pictures p(640, 64, [](int, int) { return k_green; });
    object_tracking t = enabled_tracker();
    t.parameters().preview() = Zurudezave::Optic::e_preview_cropping;
    const bitmap<pixel_bgra_u8> before(p.bgra);
    t(p.bgra, 0.0f);  // no cropping: the lines fall outside the frame
    EXPECT_EQ(std::memcmp(before(), p.bgra(), before.size()), 0);
    t.parameters().cropping().left() = 0.25f;
    t(p.bgra, 0.0f);
    for (int x = 155; x < 162; ++x) EXPECT_EQ(p.bgra(x, 10).a == 255, x == 158 || x == 159) << x;
}

// Blob choice on block-sized squares of a packed 4:2:2 frame (blocks 16 x 8).
TEST(object_tracking, blob_choice_rules)
{
    auto blocks = [](std::vector<std::array<int, 2>> cells) {
        return [cells](int x, int y) {
            for (const auto& c : cells)
                if (x / 16 == c[0] && y / 8 == c[1]) return k_swatch;
            return k_green;
        };
    };
    const auto centre_px = [](const object_tracking_info& i, int w, int h) {
        const float a = static_cast<float>(w) / h;
        return glm::vec2((i.centre().x + a) * w / (2 * a), (i.centre().y + 1) * h / 2);
    };
    struct case_t {
        const char* name;
        std::vector<std::array<int, 2>> cells;
        float crop_left, crop_right;
        glm::vec2 expected;  // pixels, sample positions of the chosen blob
    };
    const case_t cases[] = {
        // Equal masses: the later one in scan order wins.
        {"equal_masses", {{2, 2}, {10, 2}}, 0.0f, 0.0f, {10 * 16 + 7, 2 * 8 + 3.5f}},
        // Corner contact joins two blocks into one blob.
        {"corner_contact", {{2, 2}, {3, 3}}, 0.0f, 0.0f, {2.5f * 16 + 7, 2.5f * 8 + 3.5f}},
        // A heavier blob left of the crop loses to a lighter one inside it.
        {"crop", {{1, 2}, {2, 2}, {1, 3}, {12, 4}}, 0.5f, 0.0f, {12 * 16 + 7, 4 * 8 + 3.5f}},
        // Left 0.7 and right 0.6 are swapped into the band 0.4 .. 0.7 of the width.
        {"crop_swapped", {{1, 2}, {2, 2}, {1, 3}, {8, 4}}, 0.7f, 0.6f, {8 * 16 + 7, 4 * 8 + 3.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pictures p(256, 64, blocks(c.cells));
        object_tracking t = enabled_tracker();
        t.parameters().minimum_size() = 0.001f;
        t.parameters().cropping().left() = c.crop_left;
        t.parameters().cropping().right() = c.crop_right;
        const object_tracking_info info = t(p.uyvy, 0.0f);
        ASSERT_EQ(info.object_detected(), 1);
        const glm::vec2 got = centre_px(info, 256, 64);
        EXPECT_NEAR(got.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(got.y, c.expected.y, 1e-3f);
    }
}

TEST(object_tracking, centroid_on_the_crop_edge_counts_as_inside)
{
    // One block whose samples' mean column is 16 * 4 + 7 = 71; crop left at 71.
    pictures p(256, 64, rectangle(64, 16, 80, 24));
    object_tracking t = enabled_tracker();
    t.parameters().minimum_size() = 0.001f;
    t.parameters().cropping().left() = 71.0f / 256.0f;
    EXPECT_EQ(t(p.uyvy, 0.0f).object_detected(), 1);
    t.parameters().cropping().left() = 71.5f / 256.0f;
    EXPECT_EQ(t(p.uyvy, 0.0f).object_detected(), 2);
}

// Parameters that make the fit give a number that is not finite are reported
// as not detected, never as a detection with NaN axes.
TEST(object_tracking, fit_without_a_finite_answer_is_not_detected)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    pictures p(256, 128, rectangle(64, 32, 160, 96));
    struct case_t {
        const char* name;
        std::function<void(object_tracking_data&)> set;
        float aspect;
    };
    const case_t cases[] = {
        {"size_nan", [&](object_tracking_data& d) { d.track_size() = false; d.constraints().size() = nan; }, 0.0f},
        {"size_inf", [&](object_tracking_data& d) { d.track_size() = false; d.constraints().size() = inf; }, 0.0f},
        {"aspect_ratio_nan", [&](object_tracking_data& d) { d.constraints().aspect_ratio() = nan; }, 0.0f},
        {"picture_aspect_nan", [](object_tracking_data&) {}, nan},
        {"picture_aspect_inf", [](object_tracking_data&) {}, inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        object_tracking t = enabled_tracker();
        c.set(t.parameters());
        const object_tracking_info info = t(p.uyvy, c.aspect);
        EXPECT_EQ(info.object_detected(), 2);
        EXPECT_EQ(info.x_axis(), glm::vec2(0.0f));
    }
    object_tracking t = enabled_tracker();
    EXPECT_EQ(t(p.uyvy, 0.0f).object_detected(), 1);  // the same picture, sound parameters
}

TEST(object_tracking, square_blob_without_preferred_direction_gets_frame_axes)
{
    // Equal variances and no covariance: the eigenvectors are the frame's axes.
    pictures p(256, 256, rectangle(64, 64, 192, 192));
    object_tracking t = enabled_tracker();
    t.parameters().constraints().track_aspect() = true;
    const object_tracking_info info = t(p.bgra, 1.0f);
    ASSERT_EQ(info.object_detected(), 1);
    EXPECT_TRUE(std::isfinite(info.x_axis().x) && std::isfinite(info.y_axis().y));
    EXPECT_NEAR(glm::length(info.x_axis()), glm::length(info.y_axis()), 1e-3f);
}

TEST(object_tracking, fixed_size_and_unrotated_constraints)
{
    pictures p(1920, 1080, rectangle(501, 301, 1141, 661));
    object_tracking t = enabled_tracker();
    t.parameters().track_size() = false;
    t.parameters().constraints().size() = 0.5f;
    object_tracking_info info = t(p.uyvy, 0.0f);
    ASSERT_EQ(info.object_detected(), 1);
    EXPECT_NEAR(glm::length(info.y_axis()), 0.5f, 1e-5f);
    EXPECT_NEAR(glm::length(info.x_axis()), 0.5f * 1.7777778f, 1e-4f);

    t.parameters().track_size() = true;
    t.parameters().track_rotation() = false;
    info = t(p.uyvy, 0.0f);
    EXPECT_EQ(info.x_axis().y, 0.0f);
    EXPECT_EQ(info.y_axis().x, 0.0f);
}

// Views whose rows run upward, at unaligned addresses, and whose last row
// ends right before a page that faults when touched.
TEST(object_tracking, flipped_unaligned_and_guarded_views_give_the_same_answer)
{
    // 192: the last block ends where the row ends; 198: six pixels more, rows
    // of 396 bytes, so neither address nor stride is a multiple of 16.
    for (const int w : {192, 198}) {
    SCOPED_TRACE(w);
    const int h = 96;
    pictures p(w, h, rectangle(40, 8, 120, 40));
    object_tracking reference = enabled_tracker();
    const object_tracking_info expected = reference(p.uyvy, 0.0f);
    ASSERT_EQ(expected.object_detected(), 1);

    // Packed 4:2:2, tightly packed rows in a guarded buffer.
    const int row = w * 2;
    guarded_buffer guard(static_cast<std::size_t>(row) * h);
    for (int y = 0; y < h; ++y) std::memcpy(guard.data() + y * row, p.uyvy.ptr(y), static_cast<std::size_t>(row));
    bitmap_422<pixel_ycbcr_u8> view;
    view.reference_in_bytes(reinterpret_cast<pixel_ycbcr_u8*>(guard.data()), w, h, row);
    EXPECT_EQ(view.is_aligned(16), w == 192);
    object_tracking t = enabled_tracker();
    const object_tracking_info got = t(view, 0.0f);
    EXPECT_EQ(got.object_detected(), 1);
    EXPECT_EQ(got.centre(), expected.centre());
    EXPECT_EQ(got.x_axis(), expected.x_axis());

    // The same rows upside down: the first row of the view is the buffer's last.
    bitmap_422<pixel_ycbcr_u8> flipped;
    flipped.reference_in_bytes(reinterpret_cast<pixel_ycbcr_u8*>(guard.data() + (h - 1) * row), w, h, -row);
    const object_tracking_info up = t(flipped, 0.0f);
    ASSERT_EQ(up.object_detected(), 1);
    EXPECT_NEAR(up.centre().x, expected.centre().x, 1e-5f);
    // Rows 8..39 become rows 56..87: the mean row 23.5 becomes 71.5.
    EXPECT_NEAR(up.centre().y, -expected.centre().y - 2.0f / h, 1e-4f);

    // BGRA rows in the guarded buffer, read upward.
    guarded_buffer guard_bgra(static_cast<std::size_t>(w) * 4 * h);
    for (int y = 0; y < h; ++y) std::memcpy(guard_bgra.data() + y * w * 4, p.bgra.ptr(h - 1 - y), static_cast<std::size_t>(w) * 4);
    bitmap<pixel_bgra_u8> bgra_up;
    bgra_up.reference(reinterpret_cast<pixel_bgra_u8*>(guard_bgra.data()), w, h);
    bitmap<pixel_bgra_u8> bgra_view;
    bgra_view.reference_flipped(bgra_up);
    object_tracking tb = enabled_tracker(), tr = enabled_tracker();
    const object_tracking_info b1 = tb(bgra_view, 0.0f), b2 = tr(p.bgra, 0.0f);
    ASSERT_EQ(b1.object_detected(), 1);
    EXPECT_EQ(b1.centre(), b2.centre());
    EXPECT_EQ(b1.x_axis(), b2.x_axis());
    }
}

// A copy of a bitmap at an address 4 bytes past a 16-byte boundary, rows of
// the same length packed with a stride that is no multiple of 16 either.
template <typename Bitmap>
struct unaligned_copy {
    std::vector<std::uint8_t> bytes;
    Bitmap view;
    unaligned_copy(const Bitmap& src, int row_bytes)
    {
        const int stride = row_bytes + 4;
        bytes.resize(static_cast<std::size_t>(stride) * src.yres() + 32);
        auto* base = bytes.data() + (16 - reinterpret_cast<std::uintptr_t>(bytes.data()) % 16) + 4;
        for (int y = 0; y < src.yres(); ++y)
            std::memcpy(base + y * stride, src.ptr(y), static_cast<std::size_t>(row_bytes));
        using T = std::remove_pointer_t<decltype(src.ptr(0))>;
        view.reference_in_bytes(reinterpret_cast<const T*>(base), src.xres(), src.yres(), stride);
    }
    bool same_pixels(const Bitmap& other, int row_bytes) const
    {
        for (int y = 0; y < other.yres(); ++y)
            if (std::memcmp(view.ptr(y), other.ptr(y), static_cast<std::size_t>(row_bytes)) != 0) return false;
        return true;
    }
};

// Aligned and unaligned readers, with the key preview on, agree on the result
// and on every byte they write.
TEST(object_tracking, unaligned_frames_give_the_same_result_and_preview_as_aligned)
{
    const int w = 160, h = 96;
    pictures p(w, h, rectangle(30, 20, 90, 60));
    object_tracking t = enabled_tracker();
    t.parameters().preview() = Zurudezave::Optic::e_preview_key;
    object_tracking u = t;
    auto same = [](const object_tracking_info& a, const object_tracking_info& b) {
        return a.object_detected() == b.object_detected() && a.centre() == b.centre() && a.x_axis() == b.x_axis() &&
               a.y_axis() == b.y_axis();
    };
    {
        unaligned_copy c(p.uyvy, 2 * w);
        ASSERT_FALSE(c.view.is_aligned(16));
        EXPECT_TRUE(same(u(c.view, 0.0f), t(p.uyvy, 0.0f)));
        EXPECT_TRUE(c.same_pixels(p.uyvy, 2 * w));
    }
    {
        unaligned_copy c(p.bgra, 4 * w);
        EXPECT_TRUE(same(u(c.view, 0.0f), t(p.bgra, 0.0f)));
        EXPECT_TRUE(c.same_pixels(p.bgra, 4 * w));
    }
    {
        unaligned_copy c(p.ycbcra, 4 * w);
        EXPECT_TRUE(same(u(c.view, 0.0f), t(p.ycbcra, 0.0f)));
        EXPECT_TRUE(c.same_pixels(p.ycbcra, 4 * w));
    }
    {
        unaligned_copy y(p.luma, w);
        unaligned_copy c(p.cbcr, w);
        EXPECT_TRUE(same(u(y.view, c.view, 0.0f), t(p.luma, p.cbcr, 0.0f)));
        EXPECT_TRUE(y.same_pixels(p.luma, w));
        EXPECT_TRUE(c.same_pixels(p.cbcr, w));
    }
    {
        unaligned_copy y(p.luma, w);
        unaligned_copy b(p.cb, w / 2);
        unaligned_copy r(p.cr, w / 2);
        EXPECT_TRUE(same(u(y.view, b.view, r.view, 0.0f), t(p.luma, p.cb, p.cr, 0.0f)));
        EXPECT_TRUE(y.same_pixels(p.luma, w));
        EXPECT_TRUE(b.same_pixels(p.cb, w / 2));
        EXPECT_TRUE(r.same_pixels(p.cr, w / 2));
    }
}

TEST(object_tracking, planar_chroma_rows_end_at_a_guard_page_and_may_differ_in_stride)
{
    const int w = 192, h = 96;  // chroma rows of 96 bytes, read to their last byte
    pictures p(w, h, rectangle(40, 8, 120, 40));
    object_tracking reference = enabled_tracker();
    const object_tracking_info expected = reference(p.luma, p.cb, p.cr, 0.0f);
    ASSERT_EQ(expected.object_detected(), 1);

    const int cw = w / 2, ch = h / 2;
    guarded_buffer gcb(static_cast<std::size_t>(cw) * ch), gcr(static_cast<std::size_t>(cw + 28) * (ch - 1) + cw),
        gcbcr(static_cast<std::size_t>(cw) * 2 * ch);
    for (int y = 0; y < ch; ++y) {
        std::memcpy(gcb.data() + y * cw, p.cb.ptr(y), static_cast<std::size_t>(cw));
        std::memcpy(gcr.data() + y * (cw + 28), p.cr.ptr(y), static_cast<std::size_t>(cw));
        std::memcpy(gcbcr.data() + y * cw * 2, p.cbcr.ptr(y), static_cast<std::size_t>(cw) * 2);
    }
    bitmap<pixel_cb_u8> cb(reinterpret_cast<pixel_cb_u8*>(gcb.data()), cw, ch);
    bitmap<pixel_cr_u8> cr(reinterpret_cast<pixel_cr_u8*>(gcr.data()), cw, ch, cw + 28);
    bitmap<pixel_cbcr_u8> cbcr(reinterpret_cast<pixel_cbcr_u8*>(gcbcr.data()), cw, ch);
    object_tracking t = enabled_tracker();
    const object_tracking_info three = t(p.luma, cb, cr, 0.0f);
    EXPECT_EQ(three.centre(), expected.centre());
    EXPECT_EQ(three.y_axis(), expected.y_axis());
    const object_tracking_info two = t(p.luma, cbcr, 0.0f);
    EXPECT_EQ(two.centre(), expected.centre());

    // A chroma plane smaller than the luma supplies only the blocks it holds.
    bitmap<pixel_cbcr_u8> narrow(reinterpret_cast<pixel_cbcr_u8*>(gcbcr.data() + 2 * 32), cw - 32, ch, cw);
    EXPECT_NE(t(p.luma, narrow, 0.0f).object_detected(), 0);
    const bitmap<pixel_cbcr_u8> none;
    EXPECT_EQ(t(p.luma, none, 0.0f).object_detected(), 2);
}

TEST(object_tracking, grid_reused_or_rebuilt_as_frame_sizes_change)
{
    pictures big(320, 160, rectangle(32, 16, 96, 64)), small(160, 80, rectangle(32, 16, 96, 64));
    object_tracking t = enabled_tracker();
    t.parameters().minimum_size() = 0.01f;
    const object_tracking_info a = t(big.uyvy, 0.0f), b = t(small.uyvy, 0.0f), c = t(big.uyvy, 0.0f);
    object_tracking fresh = enabled_tracker();
    fresh.parameters().minimum_size() = 0.01f;
    const object_tracking_info d = fresh(small.uyvy, 0.0f);
    EXPECT_EQ(a.centre(), c.centre());
    EXPECT_EQ(b.centre(), d.centre());
    EXPECT_NE(a.centre(), b.centre());
}

// A bar of 240 x 40 pixels turned by `degrees` around the middle of a 512 x 512 picture.
painter bar(float degrees)
{
    const float a = degrees * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
    return [=](int x, int y) {
        const float dx = static_cast<float>(x) - 256.0f, dy = static_cast<float>(y) - 256.0f;
        const float along = dx * c + dy * s, across = -dx * s + dy * c;
        return std::fabs(along) < 120.0f && std::fabs(across) < 20.0f ? k_swatch : k_green;
    };
}

TEST(object_tracking, x_axis_keeps_its_direction_between_frames_and_resets_when_lost)
{
    object_tracking t = enabled_tracker();
    glm::vec2 previous(1.0f, 0.0f);
    for (const float degrees : {10.0f, 80.0f, 150.0f}) {
        pictures p(512, 512, bar(degrees));
        const object_tracking_info info = t(p.bgra, 0.0f);
        ASSERT_EQ(info.object_detected(), 1) << degrees;
        EXPECT_GT(glm::dot(info.x_axis(), previous), 0.0f) << degrees;
        EXPECT_GE(info.x_axis().x * info.y_axis().y - info.x_axis().y * info.y_axis().x, 0.0f) << degrees;
        // The longer axis lies along the bar (rows grow downward in both frames).
        const float a = degrees * 3.14159265f / 180.0f;
        EXPECT_NEAR(std::fabs(glm::dot(glm::normalize(info.x_axis()), glm::vec2(std::cos(a), std::sin(a)))), 1.0f, 2e-3f)
            << degrees;
        previous = info.x_axis();
    }
    EXPECT_LT(previous.x, 0.0f);  // followed the bar round to 150 degrees

    pictures empty(512, 512, [](int, int) { return k_green; });
    EXPECT_EQ(t(empty.bgra, 0.0f).object_detected(), 2);
    pictures again(512, 512, bar(150.0f));
    EXPECT_GE(t(again.bgra, 0.0f).x_axis().x, 0.0f);
}

TEST(object_tracking, copies_track_on_their_own_memory)
{
    pictures a(320, 160, rectangle(32, 16, 96, 64)), b(320, 160, rectangle(200, 80, 280, 150));
    object_tracking t = enabled_tracker();
    t.parameters().minimum_size() = 0.01f;
    const object_tracking_info first = t(a.uyvy, 0.0f);
    object_tracking copy(t);
    const object_tracking_info from_copy = copy(b.uyvy, 0.0f);
    const object_tracking_info from_source = t(b.uyvy, 0.0f);
    EXPECT_EQ(from_copy.centre(), from_source.centre());
    EXPECT_NE(from_copy.centre(), first.centre());
    object_tracking assigned(1.0f);
    assigned = t;
    EXPECT_EQ(assigned(a.uyvy, 0.0f).centre(), first.centre());
}

TEST(object_tracking_data, defaults)
{
    const object_tracking_data d;
    EXPECT_FALSE(d.enabled());
    EXPECT_FLOAT_EQ(d.color().r(), 0.78431374f);
    EXPECT_FLOAT_EQ(d.color().g(), 0.5372549f);
    EXPECT_FLOAT_EQ(d.color().b(), 0.46666667f);
    EXPECT_EQ(d.cropping().left() + d.cropping().right() + d.cropping().top() + d.cropping().bottom(), 0.0f);
    EXPECT_FLOAT_EQ(d.tolerance_c(), 0.7f);
    EXPECT_FLOAT_EQ(d.smoothness(), 0.3f);
    EXPECT_EQ(d.preview(), 0);
    EXPECT_TRUE(d.constraints().track_rotation());
    EXPECT_TRUE(d.constraints().track_size());
    EXPECT_FALSE(d.constraints().track_aspect());
    EXPECT_EQ(d.constraints().size(), 1.0f);
    EXPECT_EQ(d.constraints().aspect_ratio(), 1.7777778f);
    EXPECT_FLOAT_EQ(d.minimum_size(), 0.02f);
    EXPECT_EQ(object_tracking_info().object_detected(), 0);
}

TEST(object_tracking_info, object_matrix_and_inverse)
{
    object_tracking_info info;
    EXPECT_EQ(info(2.0f), glm::mat3(1.0f));
    EXPECT_EQ(info.inverse(2.0f), glm::mat3(1.0f));
    info.object_detected() = Zurudezave::Optic::e_object_detected_yes;
    info.x_axis() = {0.5f, 0.0f};
    info.y_axis() = {0.0f, 0.25f};
    info.centre() = {0.1f, -0.2f};
    const glm::vec3 mapped = info(2.0f) * glm::vec3(1.0f, 1.0f, 1.0f);
    EXPECT_NEAR(mapped.x, 0.35f, 1e-6f);
    EXPECT_NEAR(mapped.y, 0.05f, 1e-6f);
    EXPECT_EQ(mapped.z, 1.0f);
    const glm::vec3 back = info.inverse(2.0f) * mapped;
    EXPECT_NEAR(back.x, 1.0f, 1e-5f);
    EXPECT_NEAR(back.y, 1.0f, 1e-5f);

    object_tracking_info none;
    none.object_detected() = Zurudezave::Optic::e_object_detected_no;
    none.centre() = none.x_axis() = none.y_axis() = glm::vec2(0.0f);
    const glm::mat3 m = none(2.0f), inv = none.inverse(2.0f);
    EXPECT_EQ(m[0][0] + m[1][1] + m[2][0] + m[2][1], 0.0f);
    EXPECT_EQ(inv[2][2], 1.0f);
    EXPECT_EQ(inv[0][0], 0.0f);
}

}  // namespace
