#pragma once
// Helpers of the configuration tests: environments from a table, layer
// sources in a temporary folder, real protected blobs under a temporary key
// file, and a sink that collects log lines. Nothing here reads /etc, the home
// folder or the process's own environment.
#include "platform/protect/protect.h"
#include "platform/registry/registry_store.h"
#include "platform/testing/temp_dir.h"
#include "runtime/config/base64.h"
#include "runtime/config/configuration.h"
#include "runtime/config/optional_entropy.h"
#include "runtime/log/log.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace config_test {

using namespace Zurudezave::ZAV::Config;
using platform::testing::temp_dir;

inline platform::env_lookup env_of(std::map<std::string, std::string> vars)
{
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// Resolves "localhost" and names ending in ".test" to fixed addresses and
// fails for everything else, so the tests that do not test resolution itself
// never ask a name service.
inline bool fake_resolver(const std::string& host, in_addr& address)
{
    if (host == "localhost") return ::inet_pton(AF_INET, "127.0.0.1", &address) == 1;
    if (host == "studio.test") return ::inet_pton(AF_INET, "192.0.2.10", &address) == 1;
    if (host == "edge.test") return ::inet_pton(AF_INET, "192.0.2.11", &address) == 1;
    return false;
}

// The system resolver, asked only for "localhost", names under the reserved
// ".invalid" domain (which never resolve) and numeric texts (which never
// reach a name service); every other name fails without a question, as it
// would fail anyway, so no test sends odd names to the machine's name server.
inline bool guarded_system_resolver(const std::string& host, in_addr& address)
{
    const std::string invalid = ".invalid";
    const bool under_invalid = host.size() > invalid.size() &&
                               host.compare(host.size() - invalid.size(), invalid.size(), invalid) == 0;
    const bool numeric = !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
    if (host != "localhost" && !under_invalid && !numeric) return false;
    return resolve_ipv4_with_system(host, address);
}

// A folder that holds everything one test's configuration reads: the
// registry store, the key files and the candidate configuration files.
struct sandbox {
    temp_dir dir;
    platform::registry::store registry{dir.file("registry")};
    platform::protect::key_files keys{dir.file("keys/machine.key"), dir.file("keys/user.key")};
    std::map<std::string, std::string> vars{{"ZAV_MACHINE_KEY_FILE", keys.machine},
                                            {"ZAV_USER_KEY_FILE", keys.user}};
    std::vector<std::string> candidates{dir.file("first/zav-config.v1.json"), dir.file("second/zav-config.v1.json")};

    layer_sources sources(ipv4_resolver resolver = fake_resolver) const
    {
        return layer_sources{env_of(vars), registry, candidates, std::move(resolver)};
    }

    // The validation context this sandbox's load uses.
    validation_context context(ipv4_resolver resolver = fake_resolver) const
    {
        return make_validation_context(env_of(vars), registry, std::move(resolver));
    }

    // Writes a candidate file (0 first, 1 second) with mode 0644.
    std::string write_candidate(int index, std::string_view text) const
    {
        const std::string path = dir.write(index == 0 ? "first/zav-config.v1.json" : "second/zav-config.v1.json", text);
        ::chmod(path.c_str(), 0644);
        return path;
    }

    // The base64 text of plain protected as an application entry's member is.
    std::string protect_text(std::string_view plain, std::string_view entropy = k_default_optional_entropy) const
    {
        std::string error;
        const std::optional<std::vector<uint8_t>> blob = platform::protect::protect(
            std::vector<uint8_t>(plain.begin(), plain.end()), entropy, true, keys, &error);
        EXPECT_TRUE(blob) << error;
        return Zurudezave::ZAV::Zivurav::base64_encode(blob.value_or(std::vector<uint8_t>{}));
    }

    // An existing program path to protect.
    std::string program() const { return dir.write("bin/zav-test-source", "#!/bin/sh\n"); }
};

// Collects the log lines for its life.
struct captured_log {
    std::mutex lock;
    std::vector<std::string> lines;
    captured_log()
    {
        Zurudezave::ZAV::Zivurav::set_log_sink([this](const char* line) {
            const std::lock_guard g(lock);
            lines.emplace_back(line);
        });
    }
    ~captured_log() { Zurudezave::ZAV::Zivurav::set_log_sink({}); }
    bool contains(std::string_view text)
    {
        const std::lock_guard g(lock);
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// The text a lookup answers, through a given process-wide object.
inline std::string text_in(const configuration& process, const configuration* app, std::string_view key)
{
    return configuration::find_in(process, app, key).text;
}

}  // namespace config_test
