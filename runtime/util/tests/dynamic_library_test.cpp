#include "runtime/util/dynamic_library.h"

#include <gtest/gtest.h>

#include <string>

using namespace Zurudezave::ZAV::Zivurav;

namespace {

const std::string probe_dir = ZAV_PROBE_DIR;

int probe_value(const dynamic_library& library)
{
    auto* f = reinterpret_cast<int (*)()>(library_symbol(library, "zav_probe_value"));
    return f ? f() : -1;
}

}  // namespace

TEST(load_first_library, takes_the_first_name_that_loads_and_skips_null_names)
{
    const std::string missing = probe_dir + "missing/ZavProbe.dll";
    const std::string lib_form = probe_dir + "lib/ZavProbe.dll";
    const std::string plain_form = probe_dir + "plain/ZavProbe.dll";
    const char* names[] = {nullptr, missing.c_str(), plain_form.c_str(), lib_form.c_str()};

    dynamic_library library;
    load_first_library(library, names, 4);
    ASSERT_NE(library.module, nullptr);
    EXPECT_EQ(library.name, plain_form);
    EXPECT_EQ(probe_value(library), 2);

    // A name without a directory is found through the system's search.
    const char* system_names[] = {"no-such-library.dll", "libm.so.6"};
    load_first_library(library, system_names, 2);
    EXPECT_EQ(library.name, "libm.so.6");
    EXPECT_NE(library_symbol(library, "cos"), nullptr);
    EXPECT_EQ(library_symbol(library, "zav_probe_value"), nullptr);
}

TEST(load_first_library, when_nothing_loads_the_module_is_null_and_the_name_stays)
{
    const std::string lib_form = probe_dir + "lib/ZavProbe.dll";
    const char* first[] = {lib_form.c_str()};
    dynamic_library library;
    load_first_library(library, first, 1);
    ASSERT_NE(library.module, nullptr);

    const char* none[] = {nullptr, "no-such-library.dll", "/nowhere/at/all.so"};
    load_first_library(library, none, 3);
    EXPECT_EQ(library.module, nullptr);
    EXPECT_EQ(library.name, lib_form);
    EXPECT_EQ(library_symbol(library, "zav_probe_value"), nullptr);

    // The count bounds the list: the loadable name past it is not tried.
    const char* bounded[] = {"no-such-library.dll", lib_form.c_str()};
    load_first_library(library, bounded, 1);
    EXPECT_EQ(library.module, nullptr);
}
