// The plugin set: the test plugin module loads from a temporary plugin file
// and works through the host adaptor; what the file says decides which
// modules load; configured sources hide the plugin sources they duplicate;
// plugins added at run time; what is left at destruction.
#include "platform/testing/temp_dir.h"
#include "recv/discovery/plugins/plugin_detection.h"
#include "recv/discovery/plugins/source_address.h"
#include "recv/discovery/plugins/tests/fake_plugins.h"
#include "recv/discovery/plugins/tests/test_plugin_control.h"
#include "recv/discovery/plugins/zav_plugin_handler.h"
#include "runtime/log/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace plugin_test;
using Zurudezave::ZAV::plugins::plugin_detection;
using Zurudezave::ZAV::plugins::plugin_load_settings;
namespace plugins = Zurudezave::ZAV::plugins;
using source_pair = ZAV_plugin_interface_v2::find_interface::source_pair;

std::string module_path(int mode, bool dll_name = true)
{
    const std::string base = std::string(ZAV_TEST_PLUGIN_DIR) + "/";
    // "X.dll" is looked for as "libX.so" beside it.
    return dll_name ? base + "Zav.Test.Plugin" + std::to_string(mode) + ".dll"
                    : base + "libZav.Test.Plugin" + std::to_string(mode) + ".so";
}

struct plugin_set : ::testing::Test {
    platform::testing::temp_dir dir;
    plugin_load_settings settings{{dir.file("zav-plugins.v1.json")}, {}, plugins::k_default_source_entropy,
                                  {dir.file("keys/machine.key"), dir.file("keys/user.key")}};

    void write_file(const std::string& plugins_member, const std::string& sources_member = "")
    {
        std::string text = R"({"ZAV_MAJOR_VERSION": 1, "ZAV_MINOR_VERSION": 0, "Plugins": )" + plugins_member;
        if (!sources_member.empty()) text += R"(, "Sources": )" + sources_member;
        text += "}";
        write_raw(text);
    }
    void write_raw(const std::string& text)
    {
        const std::string path = dir.write("zav-plugins.v1.json", text);
        ::chmod(path.c_str(), 0644);
    }
    std::shared_ptr<plugin_detection> load() { return std::make_shared<plugin_detection>(settings); }
    // Loads with a log sink in place and returns the lines it got.
    std::shared_ptr<plugin_detection> load_logged(std::vector<std::string>& lines)
    {
        std::mutex lines_mutex;
        Zurudezave::ZAV::Zivurav::set_log_sink([&](const char* line) {
            std::lock_guard lock(lines_mutex);
            lines.push_back(line);
        });
        auto set = load();
        Zurudezave::ZAV::Zivurav::set_log_sink({});
        return set;
    }

    static test_plugin_control query(ZAV_plugin_interface_v2_ex& set, const char* name)
    {
        test_plugin_control c;
        c.command = e_query;
        EXPECT_EQ(set.request_named(name, reinterpret_cast<uintptr_t>(&c)), 1u) << name;
        return c;
    }
    static void set_sources(ZAV_plugin_interface_v2_ex& set, const char* name, std::vector<source_pair> list)
    {
        test_plugin_control c;
        c.command = e_set_sources;
        c.sources = list.data();
        c.source_count = uint32_t(list.size());
        EXPECT_EQ(set.request_named(name, reinterpret_cast<uintptr_t>(&c)), 1u);
    }
    static std::vector<std::pair<std::string, std::string>> sources_of(ZAV_plugin_interface_v2::find_interface* find)
    {
        uint32_t n = 99;
        const source_pair* list = find->get_sources(&n);
        std::vector<std::pair<std::string, std::string>> out;
        if (!list) {
            EXPECT_EQ(n, 0u);
            return out;
        }
        for (uint32_t i = 0; i < n; ++i) out.emplace_back(list[i].name, list[i].address);
        find->release_sources();
        return out;
    }
};

class change_listener : public ZAV_plugin_interface_v2::find_interface::find_changed_interface {
public:
    void changed() override { ++count; }
    std::atomic<int> count{0};
};

TEST_F(plugin_set, the_test_plugin_works_through_the_host_adaptor)
{
    write_file(R"({"alpha": {"Enabled": true, "dll_x64": ")" + module_path(0) + R"("}})",
               R"({"s": {"Name": "Configured", "IP": "zav://studio:5960"}})");
    plugin_detection::use_load_settings(settings);
    uint32_t first_id = 0;
    {
        zav_plugin_handler handler;
        EXPECT_TRUE(handler.is_valid());
        first_id = query(handler, "ALPHA").instance_id;
        EXPECT_NE(first_id, 0u);
        {
            zav_plugin_handler second;  // the same set while one is held
            EXPECT_EQ(query(second, "alpha").instance_id, first_id);
        }

        // Finding: the plugin's sources, then the configured one.
        change_listener listener;
        ZAV_plugin_interface_v2::find_interface* find = handler.get_find();
        find->add_listener(&listener);
        EXPECT_EQ(query(handler, "alpha").listeners, 1u);  // the set listens to the plugin
        EXPECT_EQ(sources_of(find), (std::vector<std::pair<std::string, std::string>>{{"Configured", "zav://studio:5960"}}));
        set_sources(handler, "alpha", {{"Cam 1", "rtsp://cam1/x"}});
        EXPECT_EQ(listener.count, 1);
        EXPECT_EQ(sources_of(find), (std::vector<std::pair<std::string, std::string>>{
                                        {"Cam 1", "rtsp://cam1/x"}, {"Configured", "zav://studio:5960"}}));
        find->remove_listener(&listener);

        // Receiving: the plugin takes "test:" addresses.
        ZAV_plugin_interface_v2::recv_interface* recv = handler.get_recv();
        ZAV_plugin_interface_v2::recv_interface::receiver_type* receiver = nullptr;
        ZAV_recv_create_settings rs{"Cam 1", "rtsp://cam1/x", reinterpret_cast<ZAV_recv_callbacks*>(&listener), 0, "me"};
        EXPECT_FALSE(recv->create(&receiver, &rs));
        rs.address = "test:cam1";
        ASSERT_TRUE(recv->create(&receiver, &rs));
        ASSERT_NE(receiver, nullptr);
        receiver->control("<zav_enabled_streams/>", nullptr);
        EXPECT_STREQ(query(handler, "alpha").last_control, "<zav_enabled_streams/>");
        recv->destroy(receiver);
        EXPECT_EQ(query(handler, "alpha").receivers, 0u);
        recv->destroy(receiver);  // no longer known: ignored

        // Sending: fan-out to the plugin, demand back to the caller.
        caller_callbacks caller;
        int user = 0;
        const ZAV_plugin_interface_v2::send_interface::send_settings ss{&user, &caller};
        ZAV_plugin_interface_v2::send_interface::send_inst_interface* instance = nullptr;
        ASSERT_TRUE(handler.get_send()->create(&instance, &ss));
        EXPECT_EQ(query(handler, "alpha").last_user, &user);
        test_plugin_control c;
        c.command = e_set_demand;
        c.demand[0] = 1;
        handler.request_named("alpha", reinterpret_cast<uintptr_t>(&c));
        EXPECT_EQ(caller.demand, (std::vector<std::vector<int>>{{1, 0, 0}}));
        counting_completion done;
        frame_record frame;
        instance->send_frame(&frame, &done);
        EXPECT_EQ(query(handler, "alpha").held, 1u);
        EXPECT_EQ(done.count, 0);
        c.command = e_complete;
        handler.request(reinterpret_cast<uintptr_t>(&c));
        EXPECT_EQ(done.count, 1);
        EXPECT_EQ(done.last_args, (std::pair<uintptr_t, uintptr_t>{7, 9}));
        handler.get_send()->destroy(instance);
        EXPECT_EQ(query(handler, "alpha").send_instances, 0u);
    }
    // The last holder went: the next handler loads the plugins again.
    zav_plugin_handler again;
    EXPECT_NE(query(again, "alpha").instance_id, first_id);
    plugin_detection::use_load_settings(std::nullopt);
}

TEST_F(plugin_set, only_entries_whose_module_loads_and_answers_become_plugins)
{
    write_file(R"({
        "ok":        {"dll_x64": ")" + module_path(0) + R"("},
        "so_name":   {"dll_x64": ")" + module_path(0, false) + R"("},
        "refuses":   {"dll_x64": ")" + module_path(1) + R"("},
        "no_entry":  {"dll_x64": ")" + module_path(2) + R"("},
        "missing":   {"dll_x64": ")" + dir.file("absent.dll") + R"("},
        "disabled":  {"Enabled": false, "dll_x64": ")" + module_path(0) + R"("},
        "number":    {"Enabled": 0, "dll_x64": ")" + module_path(0) + R"("},
        "OK":        {"dll_x64": ")" + module_path(0) + R"("}
    })");
    const auto set = load();
    // Two entries of one stream type both load, each its own plugin.
    EXPECT_EQ(set->plugin_names(), (std::vector<std::string>{"ok", "so_name", "number", "OK"}));
    EXPECT_NE(query(*set, "ok").instance_id, query(*set, "so_name").instance_id);
}

TEST_F(plugin_set, the_builtin_row_loads_unless_a_plugin_has_its_stream_type)
{
    settings.builtins = {{"ZAV-RZ-1", module_path(0)}, {"ZAV-RZ-2", dir.file("absent.dll")}};
    write_file(R"({"zav-rz-1": {"dll_x64": ")" + module_path(0) + R"("}})");
    EXPECT_EQ(load()->plugin_names(), std::vector<std::string>{"zav-rz-1"});

    write_file(R"({"other": {"dll_x64": ")" + module_path(0) + R"("}})");
    EXPECT_EQ(load()->plugin_names(), (std::vector<std::string>{"other", "ZAV-RZ-1"}));
}

TEST_F(plugin_set, an_unusable_file_leaves_the_builtin_and_no_configured_sources)
{
    settings.builtins = {{"ZAV-RZ-1", module_path(0)}};
    const std::string sources = R"({"s": {"Name": "S", "IP": "zav://s"}})";
    const std::string plugin = R"({"p": {"dll_x64": ")" + module_path(0) + R"("}})";
    const std::string cases[] = {
        R"({"ZAV_MAJOR_VERSION": 1, "ZAV_MINOR_VERSION": 0, "Sources": )" + sources + "}",
        R"({"ZAV_MAJOR_VERSION": 1, "Plugins": )" + plugin + R"(, "Sources": )" + sources + "}",
        R"({"ZAV_MAJOR_VERSION": 1, "ZAV_MINOR_VERSION": 0, "Plugins": )" + plugin + ", ",
    };
    for (const std::string& text : cases) {
        write_raw(text);
        const auto set = load();
        EXPECT_EQ(set->plugin_names(), std::vector<std::string>{"ZAV-RZ-1"}) << text;
        EXPECT_TRUE(sources_of(set->get_find()).empty()) << text;
    }
    // No file at all.
    settings.candidates = {dir.file("absent.json")};
    EXPECT_EQ(load()->plugin_names(), std::vector<std::string>{"ZAV-RZ-1"});
}

TEST_F(plugin_set, a_file_others_may_change_loads_no_modules_but_lists_its_sources)
{
    write_file(R"({"p": {"dll_x64": ")" + module_path(0) + R"("}})", R"({"s": {"Name": "S", "IP": "zav://s"}})");
    ::chmod(settings.candidates[0].c_str(), 0666);
    std::vector<std::string> lines;
    const auto set = load_logged(lines);
    EXPECT_TRUE(set->plugin_names().empty());
    EXPECT_EQ(sources_of(set->get_find()).size(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("writable by all users"), std::string::npos);
}

// A module runs with the process's rights: it loads only when it and its
// folder are as private as the plugin file, and a relative path names a file
// beside the plugin file, never one in the current folder.
TEST_F(plugin_set, modules_load_from_private_files_and_folders_relative_to_the_plugin_file)
{
    namespace fs = std::filesystem;
    const auto place = [&](const std::string& folder, const std::string& name, fs::perms folder_mode,
                           fs::perms file_mode) {
        fs::create_directories(dir.file(folder));
        const std::string to = dir.file(folder + "/" + name);
        fs::copy_file(module_path(0, false), to);
        fs::permissions(to, file_mode);
        fs::permissions(dir.file(folder), folder_mode);
    };
    const fs::perms private_mode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;  // 0755
    place("mods", "libBeside.so", private_mode, private_mode);
    place("mods", "libGroup.so", private_mode, private_mode | fs::perms::group_write);
    place("open", "libOpen.so", fs::perms::all, private_mode);
    fs::create_symlink(dir.file("open/libOpen.so"), dir.file("mods/libLink.so"));

    write_file(R"({
        "beside":  {"dll_x64": "mods/Beside.dll"},
        "dotted":  {"dll_x64": "./mods/../mods/Beside.dll"},
        "cwd":     {"dll_x64": "Zav.Test.Plugin0.dll"},
        "group":   {"dll_x64": "mods/Group.dll"},
        "open":    {"dll_x64": ")" + dir.file("open/Open.dll") + R"("},
        "link":    {"dll_x64": "mods/Link.dll"}
    })");
    // The test plugin lies in the current folder: a relative name must not reach it.
    const fs::path was = fs::current_path();
    fs::current_path(ZAV_TEST_PLUGIN_DIR);
    std::vector<std::string> lines;
    const auto set = load_logged(lines);
    fs::current_path(was);

    EXPECT_EQ(set->plugin_names(), (std::vector<std::string>{"beside", "dotted"}));
    const std::string refusals[] = {"plugin group is not loaded: " + dir.file("mods/libGroup.so") +
                                        ": it is writable by its group",
                                    "plugin open is not loaded: its folder " + dir.file("open/") +
                                        ": it is writable by all users",
                                    "plugin link is not loaded: its folder " + dir.file("open/") +
                                        ": it is writable by all users"};
    ASSERT_EQ(lines.size(), std::size(refusals));
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_NE(lines[i].find(refusals[i]), std::string::npos) << lines[i];
    fs::permissions(dir.file("open"), private_mode);
}

TEST_F(plugin_set, configured_sources_hide_plugin_sources_of_the_same_host_and_scheme)
{
    const std::optional<std::string> opens =
        plugins::protect_source_address("rtsp://secret-cam/stream", settings.source_entropy, settings.key_files);
    const std::optional<std::string> other_entropy = plugins::protect_source_address(
        "rtsp://hidden-cam/stream", std::string(53, 'x'), settings.key_files);
    ASSERT_TRUE(opens && other_entropy);
    write_file(R"({"alpha": {"dll_x64": ")" + module_path(0) + R"("}})",
               R"({"a": {"Name": "Lobby", "IP": "RTSP://Lobby-Cam:554/main"},
                   "b": {"Name": "Secret", "IP": ")" + *opens + R"("},
                   "c": {"Name": "Hidden", "IP": ")" + *other_entropy + R"("},
                   "d": {"Name": "Short", "IP": "zav-rz-crypto-v1://"},
                   "e": {"Name": "Junk", "IP": "not a url"}})");
    const auto set = load();
    ZAV_plugin_interface_v2::find_interface* find = set->get_find();
    set_sources(*set, "alpha", {{"lobby", "rtsp://lobby-cam:8554/other"},  // same host and scheme: dropped
                                {"lobby-http", "http://lobby-cam/"},       // other scheme: kept
                                {"secret", "rtsp://SECRET-CAM/x"},         // opened protected address: dropped
                                {"hidden", "rtsp://hidden-cam/x"},         // did not open: not recognised, kept
                                {"junk", "not a url"}});                   // no URL: kept
    const std::vector<std::pair<std::string, std::string>> expected{
        {"lobby-http", "http://lobby-cam/"},
        {"hidden", "rtsp://hidden-cam/x"},
        {"junk", "not a url"},
        {"Lobby", "RTSP://Lobby-Cam:554/main"},
        {"Secret", *opens},
        {"Hidden", *other_entropy},
        {"Short", "zav-rz-crypto-v1://"},
        {"Junk", "not a url"},
    };
    EXPECT_EQ(sources_of(find), expected);
    EXPECT_EQ(sources_of(find), expected);  // unchanged list, same answer
}

TEST_F(plugin_set, an_empty_list_is_null_and_holds_no_lock)
{
    const auto set = load();
    ZAV_plugin_interface_v2::find_interface* find = set->get_find();
    uint32_t n = 5;
    EXPECT_EQ(find->get_sources(&n), nullptr);
    EXPECT_EQ(n, 0u);
    auto other = std::async(std::launch::async, [&] {
        uint32_t m = 5;
        return find->get_sources(&m) == nullptr && m == 0;
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(other.get());
}

TEST_F(plugin_set, plugins_added_at_run_time)
{
    const auto set = load();
    set->get_send();  // an enabled facility reaches plugins added later
    auto first = std::make_shared<fake_send_plugin>();
    auto second = std::make_shared<fake_send_plugin>();
    auto invalid = std::make_shared<fake_send_plugin>();
    invalid->valid = false;
    EXPECT_TRUE(set->add_plugin("Extra", first));
    EXPECT_FALSE(set->add_plugin("EXTRA", second));
    EXPECT_FALSE(set->add_plugin("bad", invalid));
    EXPECT_FALSE(set->add_plugin("none", nullptr));
    EXPECT_EQ(set->plugin_names(), std::vector<std::string>{"Extra"});
    EXPECT_EQ(set->request_named("extra", 1), 0u);

    caller_callbacks caller;
    const ZAV_plugin_interface_v2::send_interface::send_settings ss{nullptr, &caller};
    ZAV_plugin_interface_v2::send_interface::send_inst_interface* instance = nullptr;
    ASSERT_TRUE(set->get_send()->create(&instance, &ss));
    EXPECT_EQ(first->instances.size(), 1u);
    set->get_send()->destroy(instance);
}

TEST_F(plugin_set, destruction_destroys_left_receivers_and_reports_left_listeners)
{
    write_file(R"({"alpha": {"dll_x64": ")" + module_path(0) + R"("}})");
    std::vector<std::string> lines;
    std::mutex lines_mutex;
    Zurudezave::ZAV::Zivurav::set_log_sink([&](const char* line) {
        std::lock_guard lock(lines_mutex);
        lines.push_back(line);
    });
    {
        auto set = load();
        change_listener listener;
        set->get_find()->add_listener(&listener);
        ZAV_plugin_interface_v2::recv_interface::receiver_type* receiver = nullptr;
        ZAV_recv_create_settings rs{"x", "test:x", reinterpret_cast<ZAV_recv_callbacks*>(&listener), 0, nullptr};
        ASSERT_TRUE(set->get_recv()->create(&receiver, &rs));
        rs.callbacks = nullptr;
        EXPECT_FALSE(set->get_recv()->create(&receiver, &rs));
        EXPECT_EQ(receiver, nullptr);
        EXPECT_EQ(query(*set, "alpha").receivers, 1u);
        set.reset();  // the plugin's own check: its receiver list is freed with it
    }
    Zurudezave::ZAV::Zivurav::set_log_sink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[ERROR] Host application did nore remove all of it's find instances.\n");
}

}  // namespace
