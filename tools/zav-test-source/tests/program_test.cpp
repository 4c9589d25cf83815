// The program as a user runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct run_result {
    int status = -1;
    std::string out;
};

// prefix goes before the program: an environment, or a time limit.
run_result run(const std::string& args, const std::string& prefix = "")
{
    run_result r;
    const std::string command = prefix + " '" + ZAV_TEST_SOURCE_PROGRAM + "' " + args + " 2>&1";
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        const int status = pclose(p);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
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

// A capture sends pictures at the grab's size: the log must not claim the
// generator's size for them, and names the display it really opens.
TEST(zav_test_source_program, the_log_names_the_capture_size_and_the_display_it_opens)
{
    const std::pair<const char*, const char*> cases[] = {
        {"env DISPLAY=:4711", "on display :4711"},
        {"env -u DISPLAY", "on display (none: DISPLAY is not set)"},
    };
    for (const auto& [environment, display] : cases) {
        const run_result r = run("--port 0 --bind 127.0.0.1 --no-mdns --capture window:nothing",
                                 std::string(environment) + " timeout -s INT 1");
        EXPECT_NE(r.out.find("listening on 127.0.0.1:"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(", the capture's size (black 640x360 until the first grab) at 30/1 fps"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(std::string("pictures captured from window:nothing ") + display + "\n"),
                  std::string::npos)
            << r.out;
    }
    // A fixed size is the size sent.
    const run_result fixed = run("--port 0 --bind 127.0.0.1 --no-mdns --size 320x240 --capture window:nothing",
                                 "env DISPLAY=:4711 timeout -s INT 1");
    EXPECT_NE(fixed.out.find(", 320x240 at 30/1 fps"), std::string::npos) << fixed.out;
}
