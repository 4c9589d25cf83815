/*
 * Tests name translation, loading, symbol lookup and path queries against real files: probe
 * modules below a directory set at build time, and the math library. The probe's exported function
 * returns a number that differs between the builds, so a test can tell which file a name led to.
 */
#include "platform/dynlib/dynamic_module.h"
#include "platform/dynlib/module_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

int probe_value(platform::module_handle m)
{
    // A missing symbol gives -1, which no row of the table expects, so a failed lookup cannot pass
    // as a match.
    auto* f = reinterpret_cast<int (*)()>(platform::module_symbol(m, "zav_probe_value"));
    return f ? f() : -1;
}

// The rows append "lib/" or "plain/" directly, so the macro's text has to end in a slash.
const std::string probe_dir = ZAV_PROBE_DIR;

}  // namespace

TEST(load_module, a_dll_name_finds_the_lib_form_first_then_the_plain_form)
{
    struct row {
        std::string name;
        int value;  // 1: libZavProbe.so, 2: ZavProbe.so, 0: not loaded
    };
    // For example, "plain/ZavProbe.dll" first tries plain/libZavProbe.so, which is not there, then
    // loads plain/ZavProbe.so and gives 2.
    const row rows[] = {
        {probe_dir + "lib/ZavProbe.dll", 1},
        {probe_dir + "lib/ZavProbe.DLL", 1},
        {probe_dir + "plain/ZavProbe.dll", 2},
        {probe_dir + "plain/ZavProbe.so", 2},      // any other name is tried as given
        {probe_dir + "lib/libZavProbe.so", 1},
        {probe_dir + "plain/libZavProbe.dll", 0},  // neither liblibZavProbe.so nor libZavProbe.so is there
        {probe_dir + "lib/ZavProbe", 0},           // no rule adds a suffix
        {probe_dir + "missing/ZavProbe.dll", 0},
        {".dll", 0},
        {"", 0},
    };
    for (const row& r : rows) {
        const platform::module_handle m = platform::load_module(r.name.c_str());
        if (r.value == 0) EXPECT_EQ(m, nullptr) << r.name;
        else EXPECT_EQ(probe_value(m), r.value) << r.name;
    }
    EXPECT_EQ(platform::load_module(nullptr), nullptr);
}

TEST(load_module, a_name_without_directory_goes_through_the_linker_search)
{
    // Without a ".dll" ending the name stays as it is, and without a slash the linker searches its
    // own directories.
    const platform::module_handle m = platform::load_module("libm.so.6");
    ASSERT_NE(m, nullptr);
    EXPECT_NE(platform::module_symbol(m, "cos"), nullptr);
    EXPECT_EQ(platform::module_symbol(m, "no_such_symbol_here"), nullptr);
    EXPECT_EQ(platform::module_symbol(nullptr, "cos"), nullptr);
}

TEST(module_path, program_and_module_directories_end_in_one_slash)
{
    const std::string program = platform::main_program_path();
    ASSERT_FALSE(program.empty());
    EXPECT_TRUE(std::filesystem::equivalent(program, "/proc/self/exe"));

    // An address in this test program: its own directory.
    static int inside_program = 0;
    // The linker lists the program under an empty name, so this takes the path from
    // main_program_path.
    const std::string own = platform::module_directory(&inside_program);
    EXPECT_EQ(own, std::filesystem::path(program).parent_path().string() + "/");

    // An address inside a loaded module: the module's directory.
    const platform::module_handle m = platform::load_module((probe_dir + "plain/ZavProbe.dll").c_str());
    ASSERT_NE(m, nullptr);
    const std::string dir = platform::module_directory(platform::module_symbol(m, "zav_probe_value"));
    // Compares the directories on disk rather than their spelling, which may differ; the two
    // checks after it cover the trailing slash.
    EXPECT_TRUE(std::filesystem::equivalent(dir, probe_dir + "plain/")) << dir;
    EXPECT_EQ(dir.back(), '/');
    EXPECT_NE(dir.substr(dir.size() - 2), "//");

    // No module holds the null address, so the lookup fails and the directory is empty.
    EXPECT_EQ(platform::module_directory(nullptr), "");
}
