// Runs the zav-protect program as an administrator would and opens what it
// prints the way the configuration does.
#include "platform/testing/temp_dir.h"
#include "runtime/config/base64.h"
#include "runtime/config/dpapi.h"
#include "runtime/config/optional_entropy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

using platform::testing::temp_dir;

namespace {

struct run_result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

std::string slurp(const std::string& path)
{
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// Runs the program with the given arguments and standard input, in an
// environment that points the registry and the key file into dir.
run_result run(const temp_dir& dir, const std::string& args, const std::string& input = "")
{
    const std::string in = dir.write("stdin.txt", input);
    const std::string command = "env -i ZAV_REGISTRY_DIR=" + quoted(dir.file("registry")) +
                                " ZAV_MACHINE_KEY_FILE=" + quoted(dir.file("keys/machine.key")) + " " +
                                quoted(ZAV_PROTECT_PROGRAM) + " " + args + " <" + quoted(in) + " >" +
                                quoted(dir.file("out.txt")) + " 2>" + quoted(dir.file("err.txt"));
    run_result r;
    const int status = std::system(command.c_str());
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(dir.file("out.txt"));
    r.err = slurp(dir.file("err.txt"));
    return r;
}

std::string opened(const std::string& printed, const std::string& entropy, const std::string& key_file)
{
    std::string line = printed;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    const std::vector<uint8_t> plain = Zurudezave::ZAV::Zivurav::dpapi_unprotect(
        Zurudezave::ZAV::Zivurav::base64_decode(line.c_str()), entropy.c_str(), false,
        platform::protect::key_files{key_file, ""});
    return std::string(plain.begin(), plain.end());
}

}  // namespace

TEST(zav_protect, protects_an_argument_with_the_built_in_entropy)
{
    temp_dir dir;
    const run_result r = run(dir, "/usr/bin/zav-source");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
    EXPECT_EQ(opened(r.out, Zurudezave::ZAV::Config::k_default_optional_entropy, dir.file("keys/machine.key")),
              "/usr/bin/zav-source");
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("keys/machine.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(zav_protect, reads_standard_input_less_one_line_break)
{
    temp_dir dir;
    const run_result r = run(dir, "", "--port 5960\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(opened(r.out, Zurudezave::ZAV::Config::k_default_optional_entropy, dir.file("keys/machine.key")),
              "--port 5960");
    const run_result dash = run(dir, "-", "two\nlines\r\n");
    ASSERT_EQ(dash.status, 0) << dash.err;
    EXPECT_EQ(opened(dash.out, Zurudezave::ZAV::Config::k_default_optional_entropy, dir.file("keys/machine.key")),
              "two\nlines");
}

TEST(zav_protect, takes_the_entropy_and_key_file_options)
{
    temp_dir dir;
    const std::string key = dir.file("other/k.key");
    const run_result r = run(dir, "--entropy abc -k " + quoted(key) + " -- -starts-with-a-dash");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(opened(r.out, "abc", key), "-starts-with-a-dash");
    EXPECT_EQ(opened(r.out, Zurudezave::ZAV::Config::k_default_optional_entropy, key), "");
    EXPECT_FALSE(std::filesystem::exists(dir.file("keys/machine.key")));

    const run_result eq = run(dir, "--entropy=xyz --key-file=" + quoted(key) + " value");
    ASSERT_EQ(eq.status, 0) << eq.err;
    EXPECT_EQ(opened(eq.out, "xyz", key), "value");
}

TEST(zav_protect, uses_the_registry_entropy_setting)
{
    temp_dir dir;
    const std::string configured = "ZZZZZZZZZZyyyyyyyyyy00000000001111111111";
    dir.write("registry/HKEY_LOCAL_MACHINE.json",
              "{\"SOFTWARE\\\\ZAV\\\\Protect\": {\"Entropy\": {\"type\": \"REG_SZ\", \"data\": \"" + configured +
                  "\"}}}");
    const run_result r = run(dir, "x");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(opened(r.out, configured, dir.file("keys/machine.key")), "x");
}

TEST(zav_protect, says_what_is_wrong_and_exits_non_zero)
{
    temp_dir dir;
    const run_result help = run(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: zav-protect"), std::string::npos);

    // A folder below one that is not there, in the test's own folder: the
    // program makes the key file's folder alone, not the ones above it.
    const std::string below_missing = "--key-file " + quoted(dir.file("no-such-dir/sub/k")) + " x";
    const struct {
        std::string args;
        const char* input;
        int status;
        const char* message;
    } cases[] = {
        {"--bogus x", "", 2, "unknown option --bogus"},
        {"--entropy", "", 2, "missing value for --entropy"},
        {"a b", "", 2, "more than one TEXT"},
        {"", "", 1, "nothing to protect"},
        {"", "\n", 1, "nothing to protect"},
        {"--key-file= x", "", 2, "key file path is empty"},
        {"--key-file /proc/no-such-dir/k x", "", 1, "cannot create"},
        {below_missing, "", 1, "cannot create the folder"},
    };
    for (const auto& c : cases) {
        const run_result r = run(dir, c.args, c.input);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.args;
    }

    // A key file that others may read is refused, not used.
    const std::string loose = dir.write("loose.key", std::string(32, 'k'));
    ASSERT_EQ(::chmod(loose.c_str(), 0644), 0);
    const run_result r = run(dir, "--key-file " + quoted(loose) + " x");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("group or others"), std::string::npos) << r.err;
}
