#pragma once
// Each test gets its own name directory and library identifier, so that no
// test meets another's (or another checkout's) objects.
#include "kelvo/zuzuzerodured/library_identifier.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kc3_testing {

class kc3_test : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::wstring identifier;

    void SetUp() override
    {
        std::string pattern = std::filesystem::exists("/dev/shm") ? "/dev/shm/zav_kc3_XXXXXX" : "/tmp/zav_kc3_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        ::setenv("ZAV_NAME_DIR", dir.c_str(), 1);
        static int counter = 0;
        identifier = L"t" + std::to_wstring(::getpid()) + L"_" + std::to_wstring(++counter) + L"_";
        ASSERT_TRUE(Kelvo::Zuzuzerodured3::set_library_identifier(identifier.c_str()));
    }
    void TearDown() override
    {
        Kelvo::Zuzuzerodured3::set_library_identifier(L"");
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        ::unsetenv("ZAV_NAME_DIR");
    }
};

}  // namespace kc3_testing
