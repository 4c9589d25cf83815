#pragma once
// Each test gets its own name directory and library identifier, so that no
// test meets another's (or another checkout's) objects.
#include "kelvo/ipc/library_identifier.h"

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

    // The identifier as a helper process takes it, on its command line.
    std::string id() const { return std::string(identifier.begin(), identifier.end()); }

    // One name directory for the whole test program: the process's wake event
    // lives there for as long as the program runs.
    static const std::filesystem::path& name_dir()
    {
        static const std::filesystem::path path = [] {
            std::string pattern =
                std::filesystem::exists("/dev/shm") ? "/dev/shm/zav_kc3_XXXXXX" : "/tmp/zav_kc3_XXXXXX";
            if (!::mkdtemp(pattern.data())) std::abort();
            ::setenv("ZAV_NAME_DIR", pattern.c_str(), 1);
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(std::getenv("ZAV_NAME_DIR"), ignored);
            });
            return std::filesystem::path(pattern);
        }();
        return path;
    }

    void SetUp() override
    {
        dir = name_dir();
        static int counter = 0;
        identifier = L"t" + std::to_wstring(::getpid()) + L"_" + std::to_wstring(++counter) + L"_";
        ASSERT_TRUE(Kelvo::Zuzuzerodured3::set_library_identifier(identifier.c_str()));
    }
    void TearDown() override
    {
        Kelvo::Zuzuzerodured3::set_library_identifier(L"");
    }
};

}  // namespace kc3_testing
