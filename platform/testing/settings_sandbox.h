#pragma once
// Points the libraries' settings at a fresh folder of this test program,
// removed as the program ends, for the program and every program it starts:
// the configuration file and the plugin file are read from there (empty ones,
// so that /etc/zav's are not read), and the registry store reads and writes
// there. A site's settings (a source filter, a transport turned off) then
// change nothing the tests see, and the intra codec's processor setting,
// which it writes on first use, goes there instead of into the user's home.
// Including this header is enough: it registers itself with the test
// program's environment.
#include "platform/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::testing {

class settings_sandbox : public ::testing::Environment {
public:
    void SetUp() override
    {
        dir_ = std::make_unique<platform::testing::temp_dir>();
        dir_->write("zav-config.v1.json", "{}\n");
        dir_->write("zav-plugins.v1.json", "{}\n");
        for (const char* name : {"ZAV_CONFIG_DIR", "ZAV_REGISTRY_DIR"}) {
            const char* before = std::getenv(name);
            saved_.push_back({name, before ? std::optional<std::string>(before) : std::nullopt});
            setenv(name, dir_->path().c_str(), 1);
        }
    }
    void TearDown() override
    {
        for (const auto& [name, before] : saved_) {
            if (before) setenv(name, before->c_str(), 1);
            else unsetenv(name);
        }
        saved_.clear();
        dir_.reset();
    }

private:
    std::unique_ptr<platform::testing::temp_dir> dir_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

inline ::testing::Environment* const settings_sandbox_environment =
    ::testing::AddGlobalTestEnvironment(new settings_sandbox);

}  // namespace platform::testing
