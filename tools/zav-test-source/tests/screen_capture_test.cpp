// The screen-capture picture source: the conversion of captured pixels into
// the encoder's planes, the capture targets, grabs from a virtual X server
// of windows that change, move away and come back, a server that goes, and
// the test source sending what it captures to a receiver.
#include "platform/testing/temp_dir.h"
#include "tools/zav-test-source/bgrx_to_420.h"
#include "tools/zav-test-source/capture_target.h"
#include "tools/zav-test-source/picture_generator.h"
#include "tools/zav-test-source/screen_capture.h"
#include "platform/testing/settings_sandbox.h"
#include "tools/zav-test-source/tests/xvfb_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

using namespace Zurudezave::ZAV::TestSource;
using namespace std::chrono_literals;
using zav_source_test::e_title;
using zav_source_test::solid_window;
using zav_source_test::xvfb_server;

namespace {

// Planes of their own size, as the encoder's frame would be.
struct owned_planes {
    std::vector<std::uint8_t> y, cb, cr;
    planes_420 p{};
    owned_planes(int w, int h)
        : y(std::size_t(w) * std::size_t(h)), cb(std::size_t(w / 2) * std::size_t(h / 2)), cr(cb.size())
    {
        p = {y.data(), cb.data(), cr.data(), w, w / 2, w / 2, w, h};
    }
    ycbcr at(int x, int yy) const
    {
        return {y[std::size_t(yy * p.y_stride + x)], cb[std::size_t(yy / 2 * p.cb_stride + x / 2)],
                cr[std::size_t(yy / 2 * p.cr_stride + x / 2)]};
    }
};

bgrx_picture solid_picture(int w, int h, std::uint32_t rgb)
{
    bgrx_picture p;
    p.resize(w, h);
    for (int i = 0; i < w * h; ++i) {
        p.pixels[std::size_t(4 * i)] = std::uint8_t(rgb);
        p.pixels[std::size_t(4 * i + 1)] = std::uint8_t(rgb >> 8);
        p.pixels[std::size_t(4 * i + 2)] = std::uint8_t(rgb >> 16);
    }
    p.serial = 1;
    return p;
}

std::uint32_t rgb_at(const bgrx_picture& p, int x, int y)
{
    const std::uint8_t* q = p.pixels.data() + std::ptrdiff_t(y) * p.stride + std::ptrdiff_t(x) * 4;
    return std::uint32_t(q[2]) << 16 | std::uint32_t(q[1]) << 8 | q[0];
}

::testing::AssertionResult near(const ycbcr& got, std::uint32_t rgb, int tolerance)
{
    const ycbcr want = ycbcr_of_rgb(rgb);
    if (std::abs(got.y - want.y) <= tolerance && std::abs(got.cb - want.cb) <= tolerance &&
        std::abs(got.cr - want.cr) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "Y'CbCr " << int(got.y) << "," << int(got.cb) << "," << int(got.cr)
                                         << " for " << int(want.y) << "," << int(want.cb) << "," << int(want.cr);
}

// Every pixel of the converted picture within +-2 of the colour's.
::testing::AssertionResult planes_show(const bgrx_picture& picture, std::uint32_t rgb)
{
    const picture_size size = encoded_size_of(picture.width, picture.height);
    owned_planes planes(size.width, size.height);
    convert_bgrx_to_420(picture, planes.p, 0);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            if (auto r = near(planes.at(x, y), rgb, 2); !r) return r << " at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

// One server for the tests that do not end it.
xvfb_server& shared_server()
{
    static xvfb_server server;
    return server;
}

// Asks for pictures until `done` holds of one, or the time is up.
template <class Pred>
bool capture_until(screen_capture& c, bgrx_picture& picture, Pred done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (c.next_picture(picture, 20ms) && done(picture)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

}  // namespace

TEST(bgrx_to_420, solid_colours_convert_as_the_generator_maps_them)
{
    // Primaries, greys, the ends of the range and colours whose chroma
    // leaves the studio range before clamping.
    for (std::uint32_t rgb : {0x000000u, 0xffffffu, 0x808080u, 0xff0000u, 0x00ff00u, 0x0000ffu, 0xffff00u,
                              0x00ffffu, 0xff00ffu, 0x3060c0u, 0xc04020u, 0x010203u, 0xfefdfcu}) {
        const bgrx_picture picture = solid_picture(6, 4, rgb);
        owned_planes planes(6, 4);
        convert_bgrx_to_420(picture, planes.p, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) EXPECT_TRUE(near(planes.at(x, y), rgb, 1)) << std::hex << rgb;
    }
}

TEST(bgrx_to_420, crops_pads_with_black_and_halves_by_sampling)
{
    // A 7x5 picture: red left of column 4, blue from it; one bottom row of green.
    bgrx_picture picture = solid_picture(7, 5, 0xff0000);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            std::uint8_t* q = picture.pixels.data() + y * picture.stride + x * 4;
            const std::uint32_t rgb = y == 4 ? 0x00ff00 : x >= 4 ? 0x0000ff : 0xff0000;
            q[0] = std::uint8_t(rgb);
            q[1] = std::uint8_t(rgb >> 8);
            q[2] = std::uint8_t(rgb >> 16);
        }
    // One to one into 10x8: the picture, then black past its edges.
    owned_planes big(10, 8);
    convert_bgrx_to_420(picture, big.p, 0);
    EXPECT_TRUE(near(big.at(0, 0), 0xff0000, 1));
    EXPECT_TRUE(near(big.at(5, 2), 0x0000ff, 1));
    EXPECT_TRUE(near(big.at(9, 0), 0x000000, 1));
    EXPECT_TRUE(near(big.at(0, 7), 0x000000, 1));
    EXPECT_EQ(big.at(0, 4).y, ycbcr_of_rgb(0x00ff00).y);
    EXPECT_EQ(big.at(7, 4).y, ycbcr_of_rgb(0).y);  // past the last column of the green row
    // Into 4x2: the top-left part alone.
    owned_planes small(4, 2);
    convert_bgrx_to_420(picture, small.p, 0);
    for (int x = 0; x < 4; ++x) EXPECT_TRUE(near(small.at(x, 1), 0xff0000, 1)) << x;
    // Halved into 4x4: columns 0, 2, 4, 6 and rows 0, 2, 4 of the picture.
    owned_planes half(4, 4);
    convert_bgrx_to_420(picture, half.p, 1);
    EXPECT_TRUE(near(half.at(0, 0), 0xff0000, 1));
    EXPECT_TRUE(near(half.at(2, 1), 0x0000ff, 1));
    EXPECT_EQ(half.at(0, 2).y, ycbcr_of_rgb(0x00ff00).y);  // row 4
    EXPECT_EQ(half.at(0, 3).y, ycbcr_of_rgb(0).y);         // row 6 is past the picture
    // A 2x2 block of two colours takes the chroma of their mean.
    bgrx_picture split = solid_picture(2, 2, 0xffffff);
    std::fill(split.pixels.begin() + split.stride, split.pixels.end(), std::uint8_t(0));
    owned_planes block(2, 2);
    convert_bgrx_to_420(split, block.p, 0);
    EXPECT_EQ(block.at(0, 0).y, 235);
    EXPECT_EQ(block.at(0, 1).y, 16);
    EXPECT_EQ(block.at(0, 0).cb, 128);
    EXPECT_EQ(block.at(0, 0).cr, 128);
    // No picture at all: black.
    convert_bgrx_to_420(bgrx_picture{}, block.p, 0);
    EXPECT_TRUE(near(block.at(1, 1), 0x000000, 0));
}

TEST(bgrx_to_420, encoded_sizes_are_even_and_within_the_source_bounds)
{
    const struct {
        int w, h, want_w, want_h;
    } cases[] = {{640, 360, 640, 360}, {151, 101, 150, 100}, {5, 3, 16, 16}, {17, 9000, 16, 4320}, {9001, 33, 7680, 32}};
    for (const auto& c : cases) {
        const picture_size s = encoded_size_of(c.w, c.h);
        EXPECT_EQ(s.width, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.want_h) << c.w << "x" << c.h;
    }
}

TEST(capture_target, reads_the_three_forms_and_refuses_the_rest)
{
    const auto root = read_capture_target("root");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->kind, capture_target::e_kind::root);
    const auto window = read_capture_target("window:Latency: ZAV, 1080p");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->kind, capture_target::e_kind::window);
    EXPECT_EQ(window->title, "Latency: ZAV, 1080p");
    const auto region = read_capture_target("region:-10,20,300x200");
    ASSERT_TRUE(region);
    EXPECT_EQ(region->kind, capture_target::e_kind::region);
    EXPECT_EQ(region->x, -10);
    EXPECT_EQ(region->y, 20);
    EXPECT_EQ(region->width, 300);
    EXPECT_EQ(region->height, 200);
    for (const char* bad : {"", "Root", "window:", "region:", "region:1,2", "region:1,2,3", "region:1,2,0x10",
                            "region:1,2,10x-1", "region:a,2,10x10", "region:1,2,10x10,", "region:1,2,40000x10",
                            "region:99999,0,1x1", "screen"})
        EXPECT_FALSE(read_capture_target(bad)) << bad;
    EXPECT_FALSE(read_capture_target("window:" + std::string(max_capture_title + 1, 'a')));
}

TEST(screen_capture, finds_windows_by_either_title_and_grabs_regions_with_the_off_screen_part_black)
{
    xvfb_server& x = shared_server();
    ASSERT_TRUE(x.running());
    solid_window alpha(x.display(), "alpha window", e_title::wm_name, 300, 40, 200, 120, 0x3060c0);
    solid_window beta(x.display(), "beta \xe2\x9c\x93 window", e_title::net_wm_name, 600, 300, 151, 101, 0xc04020);
    solid_window corner(x.display(), "corner", e_title::wm_name, 0, 0, 100, 100, 0x20c040);
    ASSERT_TRUE(alpha.ok());
    ASSERT_TRUE(beta.ok());
    ASSERT_TRUE(corner.ok());

    struct grab_case {
        const char* target;
        int width, height;
        std::uint32_t rgb;
    } cases[] = {{"window:alpha", 200, 120, 0x3060c0},
                 {"window:\xe2\x9c\x93", 151, 101, 0xc04020},
                 {"region:310,50,51x31", 51, 31, 0x3060c0}};
    for (const grab_case& c : cases) {
        bgrx_picture p;
        std::string error;
        ASSERT_TRUE(capture_once(x.display(), *read_capture_target(c.target), p, 2s, &error)) << c.target << error;
        EXPECT_EQ(p.width, c.width) << c.target;
        EXPECT_EQ(p.height, c.height) << c.target;
        EXPECT_EQ(rgb_at(p, 0, 0), c.rgb) << c.target;
        EXPECT_EQ(rgb_at(p, p.width - 1, p.height - 1), c.rgb) << c.target;
        EXPECT_TRUE(planes_show(p, c.rgb)) << c.target;
    }
    // A region reaching past the top-left corner of the screen.
    bgrx_picture p;
    ASSERT_TRUE(capture_once(x.display(), *read_capture_target("region:-20,-10,60x40"), p, 2s));
    ASSERT_EQ(p.width, 60);
    ASSERT_EQ(p.height, 40);
    EXPECT_EQ(rgb_at(p, 19, 39), 0u);
    EXPECT_EQ(rgb_at(p, 59, 9), 0u);
    EXPECT_EQ(rgb_at(p, 20, 10), 0x20c040u);
    EXPECT_EQ(rgb_at(p, 59, 39), 0x20c040u);
    // The whole screen.
    ASSERT_TRUE(capture_once(x.display(), capture_target{}, p, 2s));
    EXPECT_EQ(p.width, 1280);
    EXPECT_EQ(p.height, 720);
    EXPECT_EQ(rgb_at(p, 650, 350), 0xc04020u);
    // A window that is not there: no picture once the wait is over.
    std::string error;
    EXPECT_FALSE(capture_once(x.display(), *read_capture_target("window:gamma"), p, 100ms, &error));
    EXPECT_NE(error.find("gamma"), std::string::npos) << error;
    // The screenshot file, in a folder of this test's own.
    const platform::testing::temp_dir dir;
    const std::string file = dir.file("capture_test.ppm");
    ASSERT_TRUE(write_ppm(file, solid_picture(3, 2, 0x102030)));
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, std::string("P6\n3 2\n255\n") + std::string("\x10\x20\x30\x10\x20\x30\x10\x20\x30"
                                                                "\x10\x20\x30\x10\x20\x30\x10\x20\x30", 18));
}

TEST(screen_capture, follows_a_window_through_repaints_resizes_and_its_going_and_coming_back)
{
    xvfb_server& x = shared_server();
    ASSERT_TRUE(x.running());
    auto window = std::make_unique<solid_window>(x.display(), "follow me", e_title::net_wm_name, 100, 100, 320, 180,
                                                 0xff8000);
    auto capture = screen_capture::start(x.display(), *read_capture_target("window:follow me"), false);
    bgrx_picture p;
    const auto shows = [](std::uint32_t rgb, int w, int h) {
        return [=](const bgrx_picture& q) { return q.width == w && q.height == h && rgb_at(q, w / 2, h / 2) == rgb; };
    };
    ASSERT_TRUE(capture_until(*capture, p, shows(0xff8000, 320, 180), 3s));
    EXPECT_TRUE(capture->capturing());
    EXPECT_TRUE(capture->using_shared_memory());  // a local server offers it
    EXPECT_TRUE(planes_show(p, 0xff8000));
    window->paint(0x4020a0);
    ASSERT_TRUE(capture_until(*capture, p, shows(0x4020a0, 320, 180), 2s));
    EXPECT_TRUE(planes_show(p, 0x4020a0));
    window->resize(250, 141);
    ASSERT_TRUE(capture_until(*capture, p, shows(0x4020a0, 250, 141), 2s));
    EXPECT_TRUE(planes_show(p, 0x4020a0));

    // Gone: the last picture stays, and the capture says it has none new.
    window->destroy();
    ASSERT_TRUE(capture_until(*capture, p, [&](const bgrx_picture&) { return !capture->capturing(); }, 2s));
    EXPECT_EQ(p.width, 250);
    EXPECT_EQ(rgb_at(p, 10, 10), 0x4020a0u);
    // Back, elsewhere and in another colour: found again by its title.
    window = std::make_unique<solid_window>(x.display(), "follow me again", e_title::wm_name, 700, 400, 200, 100,
                                            0x00a0a0);
    ASSERT_TRUE(capture_until(*capture, p, shows(0x00a0a0, 200, 100), 4s));
    EXPECT_TRUE(capture->capturing());
}

TEST(screen_capture, servers_without_shared_memory_or_with_16_bit_pixels_are_grabbed_plainly)
{
    // The pixel value of each screen for a colour, and the colour read back
    // (a 16-bit screen's 5 and 6 bits scale to the full 8).
    const struct server_case {
        const char* name;
        int depth;
        bool shared_memory;
        std::uint32_t pixel, rgb;
    } cases[] = {{"24 bits without MIT-SHM", 24, false, 0x3060c0, 0x3060c0},
                 {"16 bits, red", 16, true, 0xf800, 0xff0000},
                 {"16 bits, green and blue", 16, true, 0x07ff, 0x00ffff}};
    for (const server_case& c : cases) {
        xvfb_server x(c.depth, c.shared_memory);
        ASSERT_TRUE(x.running()) << c.name;
        solid_window window(x.display(), "plain", e_title::wm_name, 10, 20, 90, 60, c.pixel);
        auto capture = screen_capture::start(x.display(), *read_capture_target("window:plain"), false);
        bgrx_picture p;
        ASSERT_TRUE(capture_until(*capture, p, [](const bgrx_picture& q) { return q.width == 90; }, 3s)) << c.name;
        EXPECT_EQ(p.height, 60) << c.name;
        EXPECT_EQ(rgb_at(p, 45, 30), c.rgb) << c.name;
        EXPECT_EQ(capture->using_shared_memory(), c.shared_memory) << c.name;
    }
}

TEST(screen_capture, a_server_that_ends_mid_capture_costs_the_pictures_not_the_process)
{
#if defined(__SANITIZE_THREAD__)
    // On a lost connection libX11 releases the display's lock once in its
    // error path and once more in the call that met the error; the thread
    // checker stops there. The other builds run this test.
    GTEST_SKIP() << "libX11's lost-connection path unlocks its display lock twice";
#endif
    xvfb_server x;
    ASSERT_TRUE(x.running());
    auto window = std::make_unique<solid_window>(x.display(), "short lived", e_title::wm_name, 0, 0, 64, 48, 0x808000);
    auto capture = screen_capture::start(x.display(), *read_capture_target("window:short lived"), false);
    bgrx_picture p;
    ASSERT_TRUE(capture_until(*capture, p, [](const bgrx_picture& q) { return rgb_at(q, 1, 1) == 0x808000; }, 3s));
    window.reset();
    x.stop();
    // Requests still come back within their wait (a generous bound here)
    // with the last picture, while the capture keeps trying.
    for (int i = 0; i < 10; ++i) {
        const auto before = std::chrono::steady_clock::now();
        EXPECT_TRUE(capture->next_picture(p, 20ms));
        EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(capture->capturing());
    EXPECT_EQ(rgb_at(p, 1, 1), 0x808000u);
    // A server again on the same display: the capture connects anew.
    ASSERT_TRUE(x.restart());
    window = std::make_unique<solid_window>(x.display(), "short lived", e_title::wm_name, 0, 0, 64, 48, 0x008080);
    EXPECT_TRUE(capture_until(*capture, p, [](const bgrx_picture& q) { return rgb_at(q, 1, 1) == 0x008080; }, 4s));
}
