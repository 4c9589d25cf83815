#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "codec/vantrel/bitstream/crash_capture.h"

namespace vantrel {
namespace {

std::vector<std::uint8_t> contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CrashCapture, WritesBoundedCopiesOnceAndKeepsTheFirstCapture) {
    const auto dir = std::filesystem::temp_directory_path() / ("vantrel_crash_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);

    // The length field claims far more than the frame holds.
    std::vector<std::uint8_t> frame = {0xFF, 0xFF, 0x7F, 1, 2, 3};
    std::vector<std::uint8_t> plane(1000, 9);
    EXPECT_TRUE(capture_crash(frame, plane, dir.string()));
    EXPECT_EQ(contents(dir / crash_input_file), frame);
    EXPECT_EQ(contents(dir / crash_output_file), plane);

    // A field of 1 gives 6 bytes of input; a large plane gives 691,200 bytes.
    std::vector<std::uint8_t> frame2 = {1, 0, 0, 4, 5, 6, 7, 8, 9};
    std::vector<std::uint8_t> big(crash_output_bytes + 100, 3);
    const auto fresh = dir / "fresh";
    std::filesystem::create_directories(fresh);
    EXPECT_TRUE(capture_crash(frame2, big, fresh.string()));
    EXPECT_EQ(contents(fresh / crash_input_file).size(), 6u);
    EXPECT_EQ(contents(fresh / crash_output_file).size(), crash_output_bytes);

    // A second capture in the first directory changes nothing.
    EXPECT_FALSE(capture_crash(frame2, big, dir.string()));
    EXPECT_EQ(contents(dir / crash_input_file), frame);
    EXPECT_EQ(contents(dir / crash_output_file), plane);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vantrel
