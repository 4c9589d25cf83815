#pragma once
// Points the registry store at a fresh directory of this test program, so that
// contexts read and write their settings there and never in the user's home.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace vantrel::testing {

inline std::string registry_sandbox()
{
    static const std::string dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("vantrel_frame_registry_" + std::to_string(getpid()));
        std::filesystem::remove_all(d);
        std::filesystem::create_directories(d);
        setenv("ZAV_REGISTRY_DIR", d.c_str(), 1);
        return d.string();
    }();
    return dir;
}

}  // namespace vantrel::testing
