#pragma once
// Loads the process-wide configuration from an empty sandbox before any test,
// so that nothing reads the machine's /etc, registry store or environment.
#include "platform/testing/temp_dir.h"
#include "runtime/config/configuration.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tdns_test {

struct sandboxed_config : ::testing::Environment {
    std::unique_ptr<platform::testing::temp_dir> dir;
    void SetUp() override
    {
        using namespace Zurudezave::ZAV::Config;
        dir = std::make_unique<platform::testing::temp_dir>();
        layer_sources sources{[](const char*) -> std::optional<std::string> { return std::nullopt; },
                              platform::registry::store(dir->file("registry")),
                              {dir->file("zav-config.v1.json")},
                              [](const std::string&, in_addr&) { return false; }};
        configuration::load_global_from(sources);
    }
    void TearDown() override { dir.reset(); }
};

}  // namespace tdns_test
