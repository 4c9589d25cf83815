// The program's screenshot mode, as the latency tester's end-to-end test
// runs it: a window of a virtual X server by its title, into a PPM file.
#include "platform/testing/temp_dir.h"
#include "tools/zav-test-source/tests/program_runner.h"
#include "tools/zav-test-source/tests/xvfb_server.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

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
    const platform::testing::temp_dir dir;  // the file's folder, this test's own
    const std::string file = dir.file("screenshot_program_test.ppm");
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

namespace {

using zav_source_test::program_run;

// Runs the program for `seconds`, then stops it with SIGINT.
program_run run_for(int seconds, const std::string& args)
{
    return zav_source_test::run_program(args, "timeout -s INT " + std::to_string(seconds));
}

std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// A capture started before its window (as the demo starts the source before
// the tester): the log says once that the window is not there yet, and once
// that it is captured when it comes, with no receiver asking for pictures.
TEST(capture_program, says_once_that_the_window_is_not_there_and_again_when_it_comes)
{
    xvfb_server x;
    ASSERT_TRUE(x.running());
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        solid_window window(x.display(), "late window", e_title::net_wm_name, 10, 10, 200, 100, 0x405060);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    });
    const program_run r =
        run_for(3, "--port 0 --bind 127.0.0.1 --no-mdns --display " + x.display() + " --capture window:late");
    later.join();
    EXPECT_NE(r.out.find("listening on 127.0.0.1:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", the capture's size (black 640x360 until the first grab) at 30/1 fps"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("pictures captured from window:late on display " + x.display() +
                         ": no window titled \"late\" yet; black pictures until the first grab (tried again once "
                         "a second)\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(count_of(r.out, "no window titled"), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "[capture] capturing 200x100 through shared memory\n"), 1u) << r.out;
}

// Given a fixed size, that is the size sent; a window there at start is
// captured from the first line on.
TEST(capture_program, a_fixed_size_is_the_size_sent_and_a_window_there_is_captured_at_once)
{
    xvfb_server x;
    ASSERT_TRUE(x.running());
    solid_window window(x.display(), "early window", e_title::wm_name, 10, 10, 64, 48, 0x405060);
    ASSERT_TRUE(window.ok());
    const program_run r = run_for(1, "--port 0 --bind 127.0.0.1 --no-mdns --size 320x240 --display " + x.display() +
                                         " --capture window:early");
    EXPECT_NE(r.out.find(", 320x240 at 30/1 fps"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pictures captured from window:early on display " + x.display() +
                         ": capturing 64x48 through shared memory\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("no window"), std::string::npos) << r.out;
}
