// The process-wide layers built from given sources: their order, the
// environment and registry layers, the configuration file and its candidates,
// the rule on files that launch programs, and the machine name.
#include "runtime/config/tests/test_support.h"

#include <filesystem>
#include <unistd.h>

using namespace config_test;
namespace reg = platform::registry;

namespace {

void set_sz(const sandbox& box, const char* subkey, const char* name, const char* text)
{
    ASSERT_TRUE(box.registry.set_value(reg::hive::local_machine, subkey, name, reg::value::string(text)));
}

}  // namespace

TEST(config_layers, with_nothing_set_every_key_answers_its_default)
{
    sandbox box;
    const std::unique_ptr<configuration> process = configuration::load_layers(box.sources());
    EXPECT_TRUE(process->loaded());
    EXPECT_EQ(process->environment(), nullptr);
    EXPECT_EQ(process->registry(), nullptr);
    EXPECT_TRUE(process->values().empty());
    for (const auto& [key, row] : config_key_table()) {
        const config_value& v = configuration::find_in(*process, nullptr, key);
        EXPECT_EQ(&v, &row) << key;
    }
    EXPECT_EQ(text_in(*process, nullptr, "zav.tcp.recv.enable"), "true");
    EXPECT_EQ(configuration::find_in(*process, nullptr, "zav.multicast.send.ttl").type, e_config_number);
    EXPECT_EQ(text_in(*process, nullptr, "zav.multicast.send.ttl"), "1");
    EXPECT_EQ(text_in(*process, nullptr, "zav.log.level"), "info");
    EXPECT_EQ(configuration::find_in(*process, nullptr, "zav.networks.ips").type, e_config_string);
    EXPECT_EQ(text_in(*process, nullptr, "zav.networks.ips"), "");
    EXPECT_EQ(&configuration::find_in(*process, nullptr, "zav.unknown"), &config_none_value());
    EXPECT_TRUE(configuration::find_array_in(*process, nullptr, "zav.networks.apps").empty());
}

TEST(config_layers, application_over_environment_over_registry_over_file_over_default)
{
    sandbox box;
    // Five keys, each set in every layer from its own level down.
    box.write_candidate(0, R"({"zav.send.metadata": "file", "zav.groups.recv": "file", "zav.groups.send": "file",
                               "zav.machinename": "file"})");
    set_sz(box, "SOFTWARE\\ZAV\\Send", "Metadata", "registry");
    set_sz(box, "SOFTWARE\\ZAV\\Groups", "Zivurav", "registry");
    set_sz(box, "SOFTWARE\\ZAV", "MachineName", "registry");
    box.vars["zav.send.metadata"] = "environment";
    box.vars["zav.machinename"] = "environment";

    const std::unique_ptr<configuration> process = configuration::load_layers(box.sources());
    const std::unique_ptr<configuration> app =
        configuration::from_json(R"({"zav.machinename": "application"})", true);

    EXPECT_EQ(text_in(*process, app.get(), "zav.machinename"), "application");
    EXPECT_EQ(text_in(*process, app.get(), "zav.send.metadata"), "environment");
    EXPECT_EQ(text_in(*process, app.get(), "zav.groups.recv"), "registry");
    EXPECT_EQ(text_in(*process, app.get(), "zav.groups.send"), "file");
    EXPECT_EQ(text_in(*process, app.get(), "zav.adapters.allowed"), "");
    EXPECT_EQ(text_in(*process, app.get(), "zav.codec.kvq.mode"), "auto");

    // Without the application layer the environment answers; defaults_only
    // asks the key table alone.
    EXPECT_EQ(text_in(*process, nullptr, "zav.machinename"), "environment");
    EXPECT_EQ(configuration::find_in(*process, app.get(), "zav.machinename", true).text, "");
    // The process-wide object as config is not asked twice, and answers as the file layer.
    EXPECT_EQ(text_in(*process, process.get(), "zav.groups.send"), "file");
}

TEST(config_layers, an_empty_string_never_hides_a_lower_layer_but_an_empty_list_or_trim_does)
{
    sandbox box;
    box.write_candidate(0, R"({"zav.send.metadata": "file", "zav.groups.recv": "file", "zav.vendor.name": "file"})");
    const std::unique_ptr<configuration> process = configuration::load_layers(box.sources());
    const std::unique_ptr<configuration> app = configuration::from_json(
        R"({"zav.send.metadata": "", "zav.groups.recv": [1, ""], "zav.vendor.name": "   "})", true);
    EXPECT_EQ(text_in(*process, app.get(), "zav.send.metadata"), "file");
    EXPECT_EQ(text_in(*process, app.get(), "zav.groups.recv"), "");
    EXPECT_EQ(text_in(*process, app.get(), "zav.vendor.name"), "");
}

struct env_case {
    const char* what;
    const char* key;
    const char* variable;
    bool taken;
    const char* text;
};

class config_environment : public ::testing::TestWithParam<env_case> {};

TEST_P(config_environment, takes_variables_named_like_the_keys)
{
    const env_case& c = GetParam();
    sandbox box;
    box.vars[c.key] = c.variable;
    const scoped_validation_context context(box.context());
    const std::unique_ptr<configuration> layer = configuration::environment_layer(env_of(box.vars));
    const bool taken = layer && layer->values().count(c.key) == 1;
    ASSERT_EQ(taken, c.taken) << c.what;
    if (taken) {
        EXPECT_EQ(layer->values().at(c.key).text, c.text) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, config_environment,
    ::testing::Values(env_case{"bool true", "zav.tcp.recv.loopback", "true", true, "true"},
                      env_case{"bool false", "zav.tcp.recv.enable", "false", true, "false"},
                      env_case{"bool in capitals", "zav.tcp.recv.enable", "TRUE", false, ""},
                      env_case{"bool as a digit", "zav.tcp.recv.enable", "1", false, ""},
                      env_case{"bool with a space", "zav.tcp.recv.enable", "true ", false, ""},
                      env_case{"number", "zav.multicast.send.ttl", "12", true, "12"},
                      env_case{"number with white space and trailing text", "zav.multicast.send.ttl", "  \t42abc",
                               true, "42"},
                      env_case{"negative number", "zav.multicast.send.ttl", "-5", true, "-5"},
                      env_case{"number without digits", "zav.multicast.send.ttl", "abc", false, ""},
                      env_case{"number over 32 bits", "zav.multicast.send.ttl", "4294967296", false, ""},
                      env_case{"number just over int", "zav.codec.kvq.quality", "2147483648", false, ""},
                      env_case{"fraction keeps its whole part", "zav.codec.kvq.quality", "7.9", true, "7"},
                      env_case{"string", "zav.groups.recv", "studio,edge", true, "studio,edge"},
                      env_case{"string trimmed", "zav.machinename", "  box  ", true, "box"},
                      env_case{"empty is ignored", "zav.groups.recv", "", false, ""},
                      env_case{"validated", "zav.log.level", "debug", true, "debug"},
                      env_case{"rejected by its validator", "zav.log.level", "Debug", false, ""},
                      env_case{"arrays are never read from the environment", "zav.networks.apps", "[{}]", false, ""}));

TEST(config_layers, no_variable_taken_means_no_environment_layer)
{
    EXPECT_EQ(configuration::environment_layer(env_of({{"zav.tcp.recv.enable", "yes"}, {"ZAV.TCP.RECV.ENABLE", "true"},
                                                       {"zav_tcp_recv_enable", "true"}})),
              nullptr);
    EXPECT_EQ(configuration::environment_layer(env_of({})), nullptr);
}

TEST(config_layers, the_environment_variable_hides_the_file_unless_empty)
{
    sandbox box;
    box.write_candidate(0, R"({"zav.log.level": "error"})");
    box.vars["zav.log.level"] = "debug";
    EXPECT_EQ(text_in(*configuration::load_layers(box.sources()), nullptr, "zav.log.level"), "debug");
    box.vars["zav.log.level"] = "";
    EXPECT_EQ(text_in(*configuration::load_layers(box.sources()), nullptr, "zav.log.level"), "error");
}

TEST(config_layers, the_real_environment_is_read_with_getenv)
{
    // The one test that uses the process's environment, with a variable it
    // sets itself.
    ASSERT_EQ(::setenv("zav.codec.kvq.mode", "zav-config-test", 1), 0);
    const std::unique_ptr<configuration> layer = configuration::environment_layer(platform::real_getenv);
    ::unsetenv("zav.codec.kvq.mode");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->values().at("zav.codec.kvq.mode").text, "zav-config-test");
}

struct registry_case {
    const char* what;
    const char* subkey;
    const char* name;
    reg::value stored;
    const char* key;
    bool taken;
    const char* text;
};

class config_registry : public ::testing::TestWithParam<registry_case> {};

TEST_P(config_registry, reads_the_mapped_values_of_the_machine_hive)
{
    const registry_case& c = GetParam();
    sandbox box;
    ASSERT_TRUE(box.registry.set_value(reg::hive::local_machine, c.subkey, c.name, c.stored));
    const scoped_validation_context context(box.context());
    const std::unique_ptr<configuration> layer = configuration::registry_layer(box.registry);
    const bool taken = layer && layer->values().count(c.key) == 1;
    ASSERT_EQ(taken, c.taken) << c.what;
    if (taken) {
        EXPECT_EQ(layer->values().at(c.key).text, c.text) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, config_registry,
    ::testing::Values(
        registry_case{"machine name", "SOFTWARE\\ZAV", "MachineName", reg::value::string(" Studio "), "zav.machinename",
                      true, "Studio"},
        registry_case{"machine name as DWORD is ignored", "SOFTWARE\\ZAV", "MachineName", reg::value::dword(7),
                      "zav.machinename", false, ""},
        registry_case{"empty text is skipped", "SOFTWARE\\ZAV\\Networks", "IPs", reg::value::string(""),
                      "zav.networks.ips", false, ""},
        registry_case{"text up to its zero byte", "SOFTWARE\\ZAV\\Networks", "IPs",
                      reg::value::string(std::string_view("10.0.0.1\0junk", 13)), "zav.networks.ips", true, "10.0.0.1"},
        registry_case{"names without regard to case", "software\\zav\\networks", "ips", reg::value::string("10.1.1.1"),
                      "zav.networks.ips", true, "10.1.1.1"},
        registry_case{"DWORD 2 for a bool is true", "SOFTWARE\\ZAV\\TCP\\Zivurav", "Mode", reg::value::dword(2),
                      "zav.tcp.recv.enable", true, "true"},
        registry_case{"DWORD 0 for a bool is false", "SOFTWARE\\ZAV\\TCP\\Zivurav", "Mode", reg::value::dword(0),
                      "zav.tcp.recv.enable", true, "false"},
        registry_case{"4-byte binary for a DWORD row", "SOFTWARE\\ZAV\\Unicast\\Zivurav", "Loopback",
                      reg::value::binary({1, 0, 0, 0}), "zav.unicast.recv.loopback", true, "true"},
        registry_case{"2-byte binary for a DWORD row", "SOFTWARE\\ZAV\\Unicast\\Zivurav", "Loopback",
                      reg::value::binary({1, 0}), "zav.unicast.recv.loopback", false, ""},
        registry_case{"text for a DWORD row", "SOFTWARE\\ZAV\\TCP\\Zivurav", "Mode", reg::value::string("1"),
                      "zav.tcp.recv.enable", false, ""},
        registry_case{"number", "SOFTWARE\\ZAV\\Multicast\\Send", "TTL", reg::value::dword(16),
                      "zav.multicast.send.ttl", true, "16"},
        registry_case{"number as signed 32 bits", "SOFTWARE\\ZAV\\Embedded\\Send", "MaxCopySize",
                      reg::value::dword(0xffffffff), "zav.embedded.send.max_copy_size", true, "-1"},
        registry_case{"codec mode is REG_SZ", "SOFTWARE\\ZAV\\Codec\\KVQ", "Mode", reg::value::string("fast"),
                      "zav.codec.kvq.mode", true, "fast"},
        registry_case{"codec mode as DWORD is ignored", "SOFTWARE\\ZAV\\Codec\\KVQ", "Mode", reg::value::dword(1),
                      "zav.codec.kvq.mode", false, ""},
        registry_case{"transport mode as text is ignored", "SOFTWARE\\ZAV\\Multicast\\Send", "Mode",
                      reg::value::string("1"), "zav.multicast.send.enable", false, ""},
        registry_case{"REG_EXPAND_SZ is not REG_SZ", "SOFTWARE\\ZAV\\Send", "Metadata",
                      reg::value::string("x", reg::reg_expand_sz), "zav.send.metadata", false, ""},
        registry_case{"validated: discovery list", "SOFTWARE\\ZAV\\Networks", "DiscoveryService",
                      reg::value::string("studio.test:5960"), "zav.networks.discovery", true, "192.0.2.10:5960"},
        registry_case{"wrong subkey", "SOFTWARE\\ZAV\\Networks\\Extra", "IPs", reg::value::string("10.0.0.1"),
                      "zav.networks.ips", false, ""}));

TEST(config_layers, the_registry_layer_reads_the_machine_hive_only)
{
    sandbox box;
    ASSERT_TRUE(box.registry.set_value(reg::hive::current_user, "SOFTWARE\\ZAV", "MachineName", reg::value::string("u")));
    EXPECT_EQ(configuration::registry_layer(box.registry), nullptr);
    // A malformed hive file is an empty hive.
    box.dir.write("registry/HKEY_LOCAL_MACHINE.json", "{\"SOFTWARE\\\\ZAV\": ");
    EXPECT_EQ(configuration::registry_layer(box.registry), nullptr);
}

TEST(config_layers, candidates_are_the_configured_folder_then_etc_zav)
{
    EXPECT_EQ(configuration::config_file_candidates(env_of({})),
              (std::vector<std::string>{"/etc/zav/zav-config.v1.json"}));
    EXPECT_EQ(configuration::config_file_candidates(env_of({{"ZAV_CONFIG_DIR", ""}})),
              (std::vector<std::string>{"/etc/zav/zav-config.v1.json"}));
    EXPECT_EQ(configuration::config_file_candidates(env_of({{"ZAV_CONFIG_DIR", "/srv/zav//"}})),
              (std::vector<std::string>{"/srv/zav/zav-config.v1.json", "/etc/zav/zav-config.v1.json"}));
    EXPECT_EQ(configuration::config_file_candidates(env_of({{"ZAV_CONFIG_DIR", "/srv/zav"}}))[0],
              "/srv/zav/zav-config.v1.json");
    EXPECT_EQ(configuration::config_file_candidates(env_of({{"ZAV_CONFIG_DIR", "/"}}))[0], "/zav-config.v1.json");
    EXPECT_EQ(configuration::config_file_candidates(env_of({{"ZAV_CONFIG_DIR", "conf/"}}))[0], "conf/zav-config.v1.json");
}

TEST(config_layers, a_config_dir_with_two_trailing_slashes_is_read_first)
{
    sandbox box;
    box.dir.write("conf/zav-config.v1.json", R"({"zav.groups.recv": "from-config-dir"})");
    const std::vector<std::string> candidates =
        configuration::config_file_candidates(env_of({{"ZAV_CONFIG_DIR", box.dir.file("conf//")}}));
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], box.dir.file("conf/zav-config.v1.json"));
    box.candidates = {candidates[0], box.candidates[1]};
    box.write_candidate(1, R"({"zav.groups.recv": "second"})");
    EXPECT_EQ(text_in(*configuration::load_layers(box.sources()), nullptr, "zav.groups.recv"), "from-config-dir");
}

TEST(config_layers, the_first_file_that_opens_ends_the_search)
{
    sandbox box;
    box.write_candidate(1, R"({"zav.groups.recv": "second"})");
    // No first file: the second answers.
    EXPECT_EQ(text_in(*configuration::load_layers(box.sources()), nullptr, "zav.groups.recv"), "second");

    // A first file of invalid JSON stops the search and leaves the layer empty.
    box.write_candidate(0, R"({"zav.groups.recv": "first" /* comment */})");
    const std::unique_ptr<configuration> stopped = configuration::load_layers(box.sources());
    EXPECT_TRUE(stopped->values().empty());
    EXPECT_EQ(text_in(*stopped, nullptr, "zav.groups.recv"), "");

    // A first file that is valid answers.
    box.write_candidate(0, "{\"zav.groups.recv\": \"first\",}");
    EXPECT_EQ(text_in(*configuration::load_layers(box.sources()), nullptr, "zav.groups.recv"), "first");

    // Even an empty first file stops the search.
    box.write_candidate(0, "");
    EXPECT_EQ(text_in(*configuration::load_layers(box.sources()), nullptr, "zav.groups.recv"), "");
}

TEST(config_layers, a_file_that_does_not_open_is_passed_over)
{
    sandbox box;
    box.write_candidate(1, R"({"zav.groups.recv": "second"})");
    // A folder in the first file's place does not open as a file.
    std::filesystem::create_directories(box.candidates[0]);
    EXPECT_EQ(text_in(*configuration::load_layers(box.sources()), nullptr, "zav.groups.recv"), "second");
    std::filesystem::remove(box.candidates[0]);

    // A FIFO neither opens nor hangs the load.
    ASSERT_EQ(::mkfifo(box.candidates[0].c_str(), 0644), 0);
    EXPECT_EQ(text_in(*configuration::load_layers(box.sources()), nullptr, "zav.groups.recv"), "second");
    std::filesystem::remove(box.candidates[0]);

    // An unreadable file (root reads every file, so only others can check this).
    if (::geteuid() != 0) {
        box.write_candidate(0, R"({"zav.groups.recv": "first"})");
        ASSERT_EQ(::chmod(box.candidates[0].c_str(), 0), 0);
        EXPECT_EQ(text_in(*configuration::load_layers(box.sources()), nullptr, "zav.groups.recv"), "second");
    }

    // No file at all: an empty file layer.
    sandbox empty;
    EXPECT_TRUE(configuration::load_layers(empty.sources())->values().empty());
}

TEST(config_layers, load_file_reports_whether_the_file_opened)
{
    sandbox box;
    const std::unique_ptr<configuration> c = configuration::from_json(nullptr, true);
    EXPECT_FALSE(c->load_file(box.dir.file("missing.json")));
    EXPECT_TRUE(c->load_file(box.write_candidate(0, "not json")));
    EXPECT_TRUE(c->values().empty());
    // A file larger than the read buffer is read whole.
    std::string big = "{\"zav.send.metadata\": \"" + std::string(10000, 'm') + "\", \"zav.groups.send\": \"end\"}";
    EXPECT_TRUE(c->load_file(box.write_candidate(1, big)));
    EXPECT_EQ(c->values().at("zav.groups.send").text, "end");
    EXPECT_EQ(c->values().at("zav.send.metadata").text.size(), 10000u);
}

TEST(config_layers, machine_name_in_capitals_without_parentheses)
{
    sandbox box;
    box.write_candidate(0, R"({"zav.machinename": "  studio (2)  "})");
    const std::unique_ptr<configuration> process = configuration::load_layers(box.sources());
    EXPECT_EQ(text_in(*process, nullptr, "zav.machinename"), "studio (2)");
    EXPECT_EQ(configuration::machine_name_in(*process, nullptr), "STUDIO 2");
    const std::unique_ptr<configuration> app = configuration::from_json(R"({"zav.machinename": "a(b)c)(d"})", true);
    EXPECT_EQ(configuration::machine_name_in(*process, app.get()), "ABCD");
}

TEST(config_layers, machine_name_falls_back_to_the_computer_name)
{
    sandbox box;
    const std::unique_ptr<configuration> process = configuration::load_layers(box.sources());
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    std::string expected(host);
    expected = expected.substr(0, expected.find('.'));
    for (char& c : expected)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    std::string without_parentheses;
    for (char c : expected)
        if (c != '(' && c != ')') without_parentheses.push_back(c);
    EXPECT_EQ(configuration::computer_name(), expected);
    EXPECT_EQ(configuration::machine_name_in(*process, nullptr), without_parentheses);
    EXPECT_FALSE(configuration::computer_name().empty());
}

TEST(config_layers, find_array_reads_the_application_layer_then_the_file)
{
    sandbox box;
    const std::string program = box.program();
    box.write_candidate(0, R"({"zav.networks.apps": [{"name": "file app", "path": ")" + box.protect_text(program) +
                               R"("}]})");
    const std::unique_ptr<configuration> process = configuration::load_layers(box.sources());
    const config_entry_list& from_file = configuration::find_array_in(*process, nullptr, "zav.networks.apps");
    ASSERT_EQ(from_file.size(), 1u);
    EXPECT_EQ(from_file[0].at("name"), "file app");
    EXPECT_EQ(from_file[0].at("path"), program);

    const scoped_validation_context context(box.context());
    const std::string app_json =
        R"({"zav.networks.apps": [{"name": "app", "path": ")" + box.protect_text(program) + R"("}]})";
    const std::unique_ptr<configuration> app = configuration::from_json(app_json.c_str(), true);
    const config_entry_list& from_app = configuration::find_array_in(*process, app.get(), "zav.networks.apps");
    ASSERT_EQ(from_app.size(), 1u);
    EXPECT_EQ(from_app[0].at("name"), "app");

    // A key that holds no array gives the empty list.
    EXPECT_TRUE(configuration::find_array_in(*process, app.get(), "zav.machinename").empty());
    const std::unique_ptr<configuration> named = configuration::from_json(R"({"zav.machinename": "x"})", true);
    EXPECT_EQ(&configuration::find_array_in(*process, named.get(), "zav.machinename"), &config_empty_entry_list());
}
