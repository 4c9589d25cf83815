#pragma once
// What the find library's tests share: a sandbox that keeps the machine's
// settings out, finders made through the exported interface, the update
// event taken as the tester takes it, and lists read back with their block
// layout checked.
#include "include/zav_find.h"

#include "platform/testing/temp_dir.h"
#include "recv/discovery/mdns/tests/netns.h"
#include "recv/discovery/tdns/tests/loopback_server.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

extern char** environ;

namespace find_test {

using namespace std::chrono_literals;
using tdns_test::doc;
using tdns_test::loopback_server;

// Keeps the machine's settings out: the configuration file, the plugin
// file, the registry store and the key files all live in a folder of the
// test's own, and no setting comes from the environment.
struct sandbox : ::testing::Environment {
    std::unique_ptr<platform::testing::temp_dir> dir;
    std::string protected_program;  // a protected path for an application entry
    std::string plugin_file;        // the plugin file's text; one that names nothing when empty

    explicit sandbox(std::string plugins = {}) : plugin_file(std::move(plugins)) {}

    void SetUp() override
    {
        std::vector<std::string> settings;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "zav.", 4) == 0) settings.emplace_back(*e, std::strcspn(*e, "="));
        for (const std::string& name : settings) ::unsetenv(name.c_str());
        dir = std::make_unique<platform::testing::temp_dir>();
        const std::string root = dir->path();
        std::ofstream(root + "/zav-config.v1.json") << "{}";
        // Always one here: without it the machine's own in /etc/zav would be
        // read, with whatever sources a site lists there.
        std::ofstream(root + "/zav-plugins.v1.json") << (plugin_file.empty() ? "{}" : plugin_file);
        ::setenv("ZAV_CONFIG_DIR", root.c_str(), 1);
        ::setenv("ZAV_REGISTRY_DIR", (root + "/registry").c_str(), 1);
        ::setenv("ZAV_MACHINE_KEY_FILE", (root + "/machine.key").c_str(), 1);
        ::setenv("ZAV_USER_KEY_FILE", (root + "/user.key").c_str(), 1);
        const std::string program = root + "/studio-tool";
        std::ofstream(program) << "#!/bin/sh\n";
        const std::string cmd = std::string(ZAV_PROTECT_PROGRAM) + " -k '" + root + "/machine.key' '" + program + "'";
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            std::array<char, 1024> line{};
            if (std::fgets(line.data(), int(line.size()), p)) protected_program = line.data();
            ::pclose(p);
        }
        while (!protected_program.empty() && (protected_program.back() == '\n' || protected_program.back() == '\r'))
            protected_program.pop_back();
    }
    void TearDown() override { dir.reset(); }
};

inline sandbox* register_sandbox(std::string plugin_file = {})
{
    return static_cast<sandbox*>(::testing::AddGlobalTestEnvironment(new sandbox(std::move(plugin_file))));
}

struct finder_deleter {
    void operator()(ZAV_find_instance_type* f) const { ZAV_find_destroy(f); }
};
using finder = std::unique_ptr<ZAV_find_instance_type, finder_deleter>;

inline finder make_finder(const char* servers, const std::string& json = "", const char* groups = nullptr)
{
    ZAV_find_create_settings s{};
    s.groups = groups;
    s.discovery_servers = servers;
    s.config_json = json.empty() ? nullptr : json.c_str();
    return finder(ZAV_find_create(&s));
}

// A zero-wait check as the tester makes it: true when the event was set,
// which clears it.
inline bool take(const finder& f)
{
    uint64_t value = 0;
    return ::read(ZAV_find_get_update_HANDLE(f.get())->fd, &value, sizeof value) == ssize_t(sizeof value);
}

// Waits for the event without taking it, then takes it.
inline bool wait_and_take(const finder& f, std::chrono::milliseconds wait = 5000ms)
{
    pollfd p{ZAV_find_get_update_HANDLE(f.get())->fd, POLLIN, 0};
    return ::poll(&p, 1, int(wait.count())) == 1 && take(f);
}

using record = std::tuple<std::string, std::string, uint32_t>;
using listing = std::vector<record>;

// The list, checked against the block layout: N before the first record, at
// least the count, and every record past the count zero.
inline listing list_of(const finder& f)
{
    uint32_t count = 77;
    const ZAV_source* s = ZAV_find_get_sources(f.get(), &count);
    listing out;
    if (!s) {
        EXPECT_EQ(count, 0u);
        return out;
    }
    uint32_t n = 0;
    std::memcpy(&n, reinterpret_cast<const char*>(s) - 4, 4);
    EXPECT_GE(n, count);
    for (uint32_t i = 0; i < count; ++i) out.emplace_back(s[i].name, s[i].address, s[i].kind);
    for (uint32_t i = count; i < n; ++i) {
        EXPECT_EQ(s[i].name, nullptr);
        EXPECT_EQ(s[i].address, nullptr);
        EXPECT_EQ(s[i].kind, 0u);
    }
    ZAV_find_free_sources(f.get(), s);
    return out;
}

inline std::vector<std::string> names_of(const listing& l)
{
    std::vector<std::string> out;
    for (const record& r : l) out.push_back(std::get<0>(r));
    return out;
}

inline std::string source_xml(const std::string& name, const std::string& address, int port)
{
    return "<source><name>" + name + "</name><address>" + address + "</address><port>" + std::to_string(port) +
           "</port><groups><group>public</group></groups></source>";
}

inline std::string server_text(const loopback_server& s) { return "127.0.0.1:" + std::to_string(s.port()); }

}  // namespace find_test
