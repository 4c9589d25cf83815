// The OCR helpers: glyph normalisation's worked cases, the default
// scoreboard's scaling, and a folder of images loaded in listing order.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kelvo/bitmaps/image_writer.h"
#include "platform/testing/temp_dir.h"
#include "vision/ocr_records.h"

namespace {

using namespace Kelvo::Bitmaps;
using namespace Zurudezave::Optic::ocr;

bitmap<pixel_bgra_u8> black(int w, int h)
{
    bitmap<pixel_bgra_u8> b(w, h, 16);
    b = pixel_bgra_u8{0, 0, 0, 255};
    return b;
}

int count_value(const bitmap<pixel_y_u8>& b, int v)
{
    int n = 0;
    for (int y = 0; y < b.yres(); ++y)
        for (int x = 0; x < b.xres(); ++x) n += b(x, y).y == v ? 1 : 0;
    return n;
}

TEST(ocr_helpers, normalize_worked_cases)
{
    normalize n(32);
    EXPECT_EQ(count_value(n(black(20, 10)), 0), 32 * 32);  // nothing above the mean
    auto one = black(20, 10);
    one(7, 4) = {255, 255, 255, 255};
    EXPECT_EQ(count_value(n(one), 255), 32 * 32);  // both spreads 0: every sample on the pixel
    auto last = black(20, 10);
    last(19, 4) = {255, 255, 255, 255};
    EXPECT_EQ(count_value(n(last), 0), 32 * 32);  // past the sampler's limit
    EXPECT_EQ(count_value(n(bitmap<pixel_bgra_u8>()), 0), 32 * 32);

    // A white bar: the box of one deviation around it fills the frame.
    auto bar = black(40, 40);
    for (int y = 10; y < 30; ++y)
        for (int x = 15; x < 25; ++x) bar(x, y) = {255, 255, 255, 255};
    const auto& out = n(bar);
    EXPECT_EQ(out(16, 16).y, 255);
    EXPECT_EQ(out(0, 0).y, 255);
    EXPECT_GE(n.m_scratch.xres(), 40);
}

TEST(ocr_helpers, default_scoreboard_scales_without_perspective)
{
    scoreboard board;
    bitmap<pixel_bgra_u8> input(700, 500, 16);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 700; ++x) input(x, y) = {std::uint8_t(x % 256), std::uint8_t(y % 256), 7, 255};
    board.new_frame(input);
    // Output (x, y) reads input (x / 2, 2 y / 3).
    for (const auto& p : {std::pair{0, 0}, {100, 90}, {400, 300}, {1000, 600}}) {
        const auto px = board.frame()(p.first, p.second);
        EXPECT_NEAR(px.b, (p.first / 2) % 256, 1) << p.first;
        EXPECT_NEAR(px.g, (2 * p.second / 3) % 256, 1) << p.second;
    }
    // Without a change of corners the frame keeps its picture.
    auto other = black(700, 500);
    board.new_frame(other);
    EXPECT_EQ(board.frame()(200, 150).b, 100);
    board.corners_changed();
    board.new_frame(other);
    EXPECT_EQ(board.frame()(200, 150).b, 0);
}

TEST(ocr_helpers, image_set_loads_a_folder_in_listing_order)
{
    // Inside a fresh folder, so that nothing an earlier run left is listed.
    const platform::testing::temp_dir scratch;
    const auto dir = std::filesystem::path(scratch.path()) / "zav_ocr_\xc3\xa9t\xc3\xa9";
    std::filesystem::create_directories(dir);
    // The test folder's name is UTF-8; the pattern reaches the set as wide text.
    auto wide = [](const std::string& s) {
        std::wstring w;
        for (std::size_t i = 0; i < s.size();) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c < 0x80) w.push_back(c), ++i;
            else w.push_back(static_cast<wchar_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F))), i += 2;
        }
        return w;
    };
    for (int i = 0; i < 3; ++i) {
        auto glyph = black(24, 24);
        for (int y = 4; y < 20; ++y) glyph(4 + 5 * i, y) = {255, 255, 255, 255};
        const std::string name = (dir / ("g" + std::to_string(i) + ".png")).string();
        ASSERT_TRUE(io::write(wide(name).c_str(), glyph, L"PNG", 1, 1));
    }
    std::ofstream(dir / "broken.png") << "not a picture";
    std::filesystem::create_directories(dir / "sub.png");

    std::vector<std::string> listed;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && n.substr(n.size() - 4) == ".png") listed.push_back(n);
        }
        ::closedir(d);
    }
    const image_set set(wide((dir / "*.png").string()).c_str(), 16);
    ASSERT_EQ(set.size(), static_cast<int>(listed.size()));
    ASSERT_EQ(set.size(), 5);
    for (int i = 0; i < set.size(); ++i) {
        const bool picture = listed[static_cast<std::size_t>(i)][0] == 'g';
        ASSERT_NE(set[i], nullptr);
        EXPECT_EQ(set[i]->xres(), 16);
        EXPECT_EQ(count_value(*set[i], 0) < 16 * 16, picture) << listed[static_cast<std::size_t>(i)];
    }
    const image_set copy(set);
    EXPECT_NE(copy[0], set[0]);
    EXPECT_EQ(copy[0]->xres(), 16);

    const image_set all(wide((dir / "*").string()).c_str(), 8);
    EXPECT_EQ(all.size(), 7);  // ".", ".." and the five entries
    EXPECT_EQ(image_set(wide((dir / "*.tif").string()).c_str(), 8).size(), 0);
    EXPECT_EQ(image_set(L"/nonexistent-folder-zav/*.png", 8).size(), 0);
}

}  // namespace
