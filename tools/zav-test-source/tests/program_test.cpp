// The program as a user runs it.
#include "tools/zav-test-source/h264_encoder.h"
#include "tools/zav-test-source/tests/program_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using run_result = zav_source_test::program_run;

run_result run(const std::string& args, const std::string& prefix = "")
{
    return zav_source_test::run_program(args, prefix);
}

}  // namespace

TEST(zav_test_source_program, help_documents_every_option)
{
    const run_result r = run("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--port", "--size", "--fps", "--colour", "--pattern", "--name", "--capture", "--display",
                               "--screenshot", "--help"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(zav_test_source_program, a_bad_option_ends_with_exit_2_and_points_to_help)
{
    const run_result bad = run("--size 100");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("--help"), std::string::npos) << bad.out;
}

// An encoder name libavcodec has no H.264 encoder of is a bad option (exit 2,
// before anything listens, naming the encoders it has); one it has that does
// not open ends the program with exit 1.
TEST(zav_test_source_program, an_encoder_name_that_is_no_h264_encoder_is_a_bad_option)
{
    const struct {
        const char* encoder;
        int status;
        const char* said;
    } cases[] = {
        {"no_such_encoder", 2, "no library here has an H.264 encoder named \"no_such_encoder\"; "},
        {"mpeg4", 2, "\"mpeg4\" is not an H.264 encoder: libavcodec's encoder of that name makes mpeg4; "},
        // Takes only frames in video memory, so it never opens on the
        // source's software pictures, whatever the machine's devices.
        {"h264_vaapi", 1, "the H.264 encoder \"h264_vaapi\" does not open here\n"},
    };
    for (const auto& c : cases) {
        if (c.status == 1 && !Zurudezave::ZAV::TestSource::h264_encoder_name_problem(c.encoder).empty()) continue;
        const run_result r =
            run(std::string("--port 0 --bind 127.0.0.1 --no-mdns --encoder ") + c.encoder, "timeout -s KILL 10");
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("listening on"), std::string::npos) << r.out;
        if (c.status == 2) {
            EXPECT_NE(r.out.find("libavcodec's H.264 encoders here: libx264"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("(see --help)"), std::string::npos) << r.out;
        }
    }
}

// A capture or a screenshot whose display does not open ends at once with
// exit 1, naming the display it tried (the one given, DISPLAY's value, or
// that DISPLAY is not set); a capture does so before it listens. The displays
// tried are negative numbers, which no X server can hold (they take numbers
// from 0 up), so that no other server on the machine opens them.
TEST(zav_test_source_program, a_display_that_does_not_open_ends_the_capture_at_once_and_is_named)
{
    const struct {
        const char* environment;
        const char* option;
        const char* said;
    } cases[] = {
        {"env DISPLAY=:-1", "", "cannot open the X display :-1 (from DISPLAY)"},
        {"env -u DISPLAY", "", "cannot open an X display: DISPLAY is not set"},
        {"env DISPLAY=:-1", "--display :-2", "cannot open the X display :-2"},
    };
    for (const auto& c : cases) {
        const run_result capture = run(std::string("--port 0 --bind 127.0.0.1 --no-mdns --capture window:nothing ") +
                                           c.option,
                                       std::string(c.environment) + " timeout -s KILL 10");
        EXPECT_EQ(capture.status, 1) << capture.out;
        EXPECT_NE(capture.out.find(std::string("no capture of window:nothing: ") + c.said + "\n"), std::string::npos)
            << capture.out;
        EXPECT_EQ(capture.out.find("listening on"), std::string::npos) << capture.out;
        const run_result shot = run(std::string("--screenshot root /dev/null --screenshot-wait 100 ") + c.option,
                                    std::string(c.environment) + " timeout -s KILL 10");
        EXPECT_EQ(shot.status, 1) << shot.out;
        EXPECT_NE(shot.out.find(std::string("no screenshot: ") + c.said + "\n"), std::string::npos) << shot.out;
        EXPECT_EQ(shot.out.find("$DISPLAY"), std::string::npos) << shot.out;
    }
}
