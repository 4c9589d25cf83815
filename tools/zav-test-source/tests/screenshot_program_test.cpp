// The program's screenshot mode, as the latency tester's end-to-end test
// runs it: a window of a virtual X server by its title, into a PPM file.
#include "tools/zav-test-source/tests/xvfb_server.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

using zav_source_test::e_title;
using zav_source_test::solid_window;
using zav_source_test::xvfb_server;

namespace {

int run(const std::string& args)
{
    const std::string command = std::string("'") + ZAV_TEST_SOURCE_PROGRAM + "' " + args + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(screenshot_program, writes_the_window_as_a_ppm_and_fails_plainly_without_one)
{
    xvfb_server x;
    ASSERT_TRUE(x.running());
    solid_window window(x.display(), "Latency swatch", e_title::net_wm_name, 30, 20, 8, 4, 0x12ab34);
    ASSERT_TRUE(window.ok());
    const std::string file = ::testing::TempDir() + "screenshot_program_test.ppm";
    ASSERT_EQ(run("--display " + x.display() + " --screenshot 'window:swatch' '" + file + "'"), 0);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::string want = "P6\n8 4\n255\n";
    for (int i = 0; i < 8 * 4; ++i) want += "\x12\xab\x34";
    EXPECT_EQ(bytes, want);
    std::remove(file.c_str());
    // No such window (after its wait), no such display: an error, no file.
    EXPECT_EQ(run("--display " + x.display() + " --screenshot window:absent '" + file + "' --screenshot-wait 300"), 1);
    EXPECT_EQ(run("--display " + x.display() + "99999 --screenshot root '" + file + "' --screenshot-wait 300"), 1);
    EXPECT_FALSE(std::ifstream(file).good());
}
