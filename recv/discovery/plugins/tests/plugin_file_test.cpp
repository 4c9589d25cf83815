// The plugin file: which entries count, what makes the whole file unusable,
// where it is looked for, and that only a file no other user can change may
// name modules to load.
#include "platform/testing/temp_dir.h"
#include "recv/discovery/plugins/plugin_file.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

namespace {

using namespace Zurudezave::ZAV::plugins;

const char* const k_head = R"("ZAV_MAJOR_VERSION": 1, "ZAV_MINOR_VERSION": 0, )";

std::string file_with(const std::string& members) { return std::string("{") + k_head + members + "}"; }

std::vector<std::string> plugin_names(const plugin_file_contents& c)
{
    std::vector<std::string> names;
    for (const auto& p : c.plugins) names.push_back(p.name);
    return names;
}

TEST(plugin_file, unusable_files_give_nothing_at_all)
{
    const char* const texts[] = {
        "",
        "{",
        "[1, 2]",
        R"({"ZAV_MAJOR_VERSION": 1, "ZAV_MINOR_VERSION": 0})",  // no Plugins
        R"({"ZAV_MINOR_VERSION": 0, "Plugins": {}, "Sources": {"s": {"Name": "n", "IP": "zav://h"}}})",
        R"({"ZAV_MAJOR_VERSION": "1", "ZAV_MINOR_VERSION": 0, "Plugins": {}})",
        R"({"ZAV_MAJOR_VERSION": 1.5, "ZAV_MINOR_VERSION": 0, "Plugins": {}})",
        R"({"ZAV_MAJOR_VERSION": 4294967296, "ZAV_MINOR_VERSION": 0, "Plugins": {}})",
        R"({"ZAV_MAJOR_VERSION": 1, "ZAV_MINOR_VERSION": 0, "Plugins": {},})",  // trailing comma
        R"({"ZAV_MAJOR_VERSION": 1, "ZAV_MINOR_VERSION": 0, "Plugins": {}} x)",
    };
    for (const char* text : texts) {
        const plugin_file_contents c = parse_plugin_file(text);
        EXPECT_FALSE(c.usable) << text;
        EXPECT_TRUE(c.plugins.empty() && c.sources.empty()) << text;
    }
}

TEST(plugin_file, plugin_entries_follow_enabled_and_dll)
{
    const plugin_file_contents c = parse_plugin_file(file_with(R"("Plugins": {
        "on":       {"Enabled": true,  "dll_x64": "/p/on.dll"},
        "off":      {"Enabled": false, "dll_x64": "/p/off.dll"},
        "number":   {"Enabled": 0,     "dll_x64": "/p/number.dll"},
        "text":     {"Enabled": "no",  "dll_x64": "/p/text.dll"},
        "missing":  {"dll_x64": "/p/missing.dll"},
        "no_dll":   {"Enabled": true},
        "bad_dll":  {"dll_x64": 5},
        "not_obj":  "/p/x.dll",
        "ON":       {"dll_x64": "/p/twice.dll"}
    }, "Sources": {})"));
    ASSERT_TRUE(c.usable);
    EXPECT_EQ(plugin_names(c), (std::vector<std::string>{"on", "number", "text", "missing", "ON"}));
    EXPECT_EQ(c.plugins[0].dll, "/p/on.dll");
    EXPECT_EQ(c.plugins[4].dll, "/p/twice.dll");
}

TEST(plugin_file, source_entries_need_name_and_ip_strings)
{
    const plugin_file_contents c = parse_plugin_file(file_with(R"("Plugins": {}, "Sources": {
        "a": {"Name": "Cam A", "IP": "rtsp://Cam-A:554/x"},
        "b": {"Enabled": false, "Name": "B", "IP": "rtsp://b"},
        "c": {"Enabled": 1, "Name": "C", "IP": "rtsp://c"},
        "d": {"Name": "D"},
        "e": {"IP": "rtsp://e"},
        "f": {"Name": 1, "IP": "rtsp://f"},
        "g": ["Name", "IP"]
    })"));
    ASSERT_TRUE(c.usable);
    ASSERT_EQ(c.sources.size(), 2u);
    EXPECT_EQ(c.sources[0].name, "Cam A");
    EXPECT_EQ(c.sources[0].ip, "rtsp://Cam-A:554/x");
    EXPECT_EQ(c.sources[1].name, "C");
}

TEST(plugin_file, plugins_or_sources_of_the_wrong_shape_are_ignored)
{
    plugin_file_contents c = parse_plugin_file(file_with(R"("Plugins": [1], "Sources": "x")"));
    EXPECT_TRUE(c.usable);
    EXPECT_TRUE(c.plugins.empty() && c.sources.empty());
    // Deep nesting neither crashes nor exhausts the stack.
    c = parse_plugin_file(file_with(R"("Plugins": {"p": )" + std::string(100000, '[') + "}"));
    EXPECT_FALSE(c.usable);
}

TEST(plugin_file, candidates_are_the_configuration_folders)
{
    const auto env = [](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "ZAV_CONFIG_DIR") return std::string("/srv/zav//");
        return std::nullopt;
    };
    EXPECT_EQ(plugin_file_candidates(env),
              (std::vector<std::string>{"/srv/zav/zav-plugins.v1.json", "/etc/zav/zav-plugins.v1.json"}));
}

TEST(plugin_file, the_first_candidate_that_opens_is_read_and_trusted_only_when_private)
{
    platform::testing::temp_dir dir;
    const std::string text = file_with(R"("Plugins": {"p": {"dll_x64": "/p/p.dll"}})");
    const std::string second = dir.write("second/zav-plugins.v1.json", text);
    ::chmod(second.c_str(), 0644);
    ::mkdir(dir.file("folder.json").c_str(), 0755);  // a folder does not open as a file

    plugin_file_contents c = read_plugin_file({dir.file("none.json"), dir.file("folder.json"), second});
    EXPECT_TRUE(c.opened && c.usable && c.may_load_modules);
    EXPECT_EQ(plugin_names(c), std::vector<std::string>{"p"});

    ::chmod(second.c_str(), 0664);
    c = read_plugin_file({second});
    EXPECT_TRUE(c.usable);
    EXPECT_FALSE(c.may_load_modules);
    ::chmod(second.c_str(), 0646);
    EXPECT_FALSE(read_plugin_file({second}).may_load_modules);

    EXPECT_FALSE(read_plugin_file({dir.file("none.json")}).opened);

    // A file that opens but does not parse ends the search.
    const std::string first = dir.write("first/zav-plugins.v1.json", "{ nope");
    c = read_plugin_file({first, second});
    EXPECT_TRUE(c.opened);
    EXPECT_FALSE(c.usable);
}

}  // namespace
