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

run_result run(const std::string& args)
{
    run_result r;
    const std::string command = std::string("'") + ZAV_TEST_SOURCE_PROGRAM + "' " + args + " 2>&1";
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
