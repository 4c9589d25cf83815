// The program as a user runs it.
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

TEST(zav_test_source_program, bad_options_and_missing_encoders_end_with_an_error)
{
    const run_result bad = run("--size 100");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("--help"), std::string::npos) << bad.out;
    const run_result no_encoder = run("--port 0 --encoder no_such_encoder");
    EXPECT_EQ(no_encoder.status, 1);
    EXPECT_NE(no_encoder.out.find("no_such_encoder"), std::string::npos) << no_encoder.out;
}

// A capture or a screenshot whose display does not open ends at once with
// exit 1, naming the display it tried (the one given, DISPLAY's value, or
// that DISPLAY is not set); a capture does so before it listens.
TEST(zav_test_source_program, a_display_that_does_not_open_ends_the_capture_at_once_and_is_named)
{
    const struct {
        const char* environment;
        const char* option;
        const char* said;
    } cases[] = {
        {"env DISPLAY=:4711", "", "cannot open the X display :4711 (from DISPLAY)"},
        {"env -u DISPLAY", "", "cannot open an X display: DISPLAY is not set"},
        {"env DISPLAY=:4711", "--display :4712", "cannot open the X display :4712"},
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
