// The three validators, and the rule that a configuration file
// any other user could change launches no program.
#include "runtime/config/tests/test_support.h"

#include "runtime/config/validators.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace config_test;

namespace {

class apps : public ::testing::Test {
protected:
    sandbox box;
    scoped_validation_context context{box.context()};
    std::string program = box.program();

    // The application layer made from a JSON text of entries.
    std::unique_ptr<configuration> app(const std::string& entries) const
    {
        return configuration::from_json(("{\"zav.networks.apps\": [" + entries + "]}").c_str(), true);
    }
    static const config_entry_list* stored(const configuration& c)
    {
        const auto it = c.values().find("zav.networks.apps");
        if (it == c.values().end()) return nullptr;
        EXPECT_EQ(it->second.type, e_config_array);
        EXPECT_GE(it->second.array_index, 0);
        return &c.arrays().at(size_t(it->second.array_index));
    }
    std::string entry(const std::string& name, const std::string& members) const
    {
        return "{\"name\": \"" + name + "\", \"path\": \"" + box.protect_text(program) + "\"" + members + "}";
    }
};

}  // namespace

TEST_F(apps, an_entry_with_a_protected_existing_path_is_kept_and_opened)
{
    const std::string args = box.protect_text("--port 5960 --name \"Studio A\"");
    const std::unique_ptr<configuration> c = app(entry("Studio A", ", \"ARGS\": \"" + args + "\", \"Extra\": true"));
    const config_entry_list* list = stored(*c);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 1u);
    const config_entry& e = list->front();
    EXPECT_EQ(e.at("name"), "Studio A");
    EXPECT_EQ(e.at("path"), program);
    EXPECT_EQ(e.at("args"), "--port 5960 --name \"Studio A\"");
    EXPECT_EQ(e.at("extra"), "true") << "bool members become text, names lower case";
    EXPECT_EQ(c->values().at("zav.networks.apps").text, "");
}

TEST_F(apps, entries_that_fail_are_removed_and_the_rest_keep_their_order)
{
    const std::string missing_path = box.protect_text(box.dir.file("bin/no-such-program"));
    const std::string other_entropy = box.protect_text(program, "0000000000000000000000000000000000000000");
    const std::string entries = entry("one", "") + "," +                                   // kept
                                entry("disabled", ", \"enable\": false") + "," +            // removed
                                entry("disabled text", ", \"Enable\": \"false\"") + "," +   // removed
                                entry("enabled text", ", \"enable\": \"FALSE\"") + "," +    // kept: only "false" disables
                                "{\"path\": \"" + box.protect_text(program) + "\"}," +     // no name
                                entry("", "") + "," +                                       // empty name
                                "{\"name\": \"no path\"}," +                                // no path
                                "{\"name\": \"empty path\", \"path\": \"\"}," +             // empty path
                                "{\"name\": \"plain path\", \"path\": \"" + program + "\"}," +  // does not open
                                "{\"name\": \"missing\", \"path\": \"" + missing_path + "\"}," +
                                "{\"name\": \"entropy\", \"path\": \"" + other_entropy + "\"}," +
                                "{\"name\": 5, \"path\": 6}," +                             // members of other types
                                "{}, 7, \"text\"," +                                        // not entries
                                entry("two", "");                                           // kept
    const std::unique_ptr<configuration> c = app(entries);
    const config_entry_list* list = stored(*c);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> names;
    for (const config_entry& e : *list) names.push_back(e.at("name"));
    EXPECT_EQ(names, (std::vector<std::string>{"one", "enabled text", "two"}));
}

TEST_F(apps, args_that_do_not_open_keep_their_text)
{
    const std::string foreign = box.protect_text("--x", "1111111111111111111111111111111111111111");
    const std::unique_ptr<configuration> c =
        app(entry("a", ", \"args\": \"--plain\"") + "," + entry("b", ", \"args\": \"" + foreign + "\"") + "," +
            entry("c", ", \"args\": \"\""));
    const config_entry_list* list = stored(*c);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].at("args"), "--plain");
    EXPECT_EQ((*list)[1].at("args"), foreign);
    EXPECT_EQ((*list)[2].at("args"), "");
}

TEST_F(apps, with_no_entry_left_the_key_is_not_stored)
{
    EXPECT_EQ(stored(*app("{\"name\": \"x\", \"enable\": false, \"path\": \"" + box.protect_text(program) + "\"}")),
              nullptr);
    EXPECT_EQ(stored(*app("{}, {\"name\": 1}")), nullptr) << "no entry at all";
    EXPECT_EQ(stored(*app("")), nullptr) << "an empty array is skipped";
    // The validator itself: no list is false, an empty list is false.
    std::string text;
    EXPECT_FALSE(validate_apps(text, nullptr));
    config_entry_list none;
    EXPECT_FALSE(validate_apps(text, &none));
}

TEST_F(apps, a_path_opens_only_with_the_key_it_was_protected_with)
{
    const std::string path = box.protect_text(program);
    sandbox other;
    const scoped_validation_context other_keys(other.context());
    EXPECT_EQ(stored(*app("{\"name\": \"x\", \"path\": \"" + path + "\"}")), nullptr);
    // No key file at all, and the unprotect side does not create one.
    EXPECT_FALSE(std::filesystem::exists(other.keys.machine));
}

TEST_F(apps, the_opened_path_is_taken_up_to_its_first_zero_byte)
{
    const std::string with_zero = box.protect_text(program + std::string(1, '\0') + "ignored");
    const std::unique_ptr<configuration> c = app("{\"name\": \"z\", \"path\": \"" + with_zero + "\"}");
    const config_entry_list* list = stored(*c);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->front().at("path"), program + std::string(1, '\0') + "ignored")
        << "the opened bytes replace the text";
    EXPECT_EQ(stored(*app("{\"name\": \"z\", \"path\": \"" + box.protect_text(std::string(1, '\0') + program) + "\"}")),
              nullptr);
}

TEST_F(apps, a_later_member_of_the_same_lower_case_name_wins)
{
    const std::unique_ptr<configuration> c =
        app("{\"Name\": \"first\", \"NAME\": \"second\", \"path\": \"" + box.protect_text(program) + "\"}");
    const config_entry_list* list = stored(*c);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->front().at("name"), "second");
}

// Each enabled entry that is left out is said once, by its name and why,
// and never with its path or arguments; kept and disabled entries are not.
TEST_F(apps, an_entry_left_out_is_said_once_with_its_name_and_the_reason)
{
    const std::string args = box.protect_text("--secret-args");
    const std::string missing_path = box.protect_text(box.dir.file("bin/no-such-program"));
    const std::string other_entropy = box.protect_text(program, "0000000000000000000000000000000000000000");
    captured_log log;
    const std::unique_ptr<configuration> c =
        app(entry("kept", ", \"args\": \"" + args + "\"") + "," + entry("off", ", \"enable\": false") + "," +
            "{\"path\": \"" + box.protect_text(program) + "\"}," + "{\"name\": \"no path\"}," +
            "{\"name\": \"plain\", \"path\": \"" + program + "\"}," + "{\"name\": \"foreign\", \"path\": \"" +
            other_entropy + "\", \"args\": \"" + args + "\"}," + "{\"name\": \"missing\", \"path\": \"" + missing_path +
            "\"}");
    ASSERT_NE(stored(*c), nullptr);
    EXPECT_EQ(stored(*c)->size(), 1u);
    const std::vector<std::string> want = {
        "[CONFIG] an entry of zav.networks.apps without a name left out\n",
        "[CONFIG] configured application \"no path\" left out: it has no path\n",
        "[CONFIG] configured application \"plain\" left out: its path does not open with this machine's key: not a "
        "protected blob of this format\n",
        "[CONFIG] configured application \"foreign\" left out: its path does not open with this machine's key: the "
        "blob does not open with this key, scope and entropy\n",
        "[CONFIG] configured application \"missing\" left out: its path names no file\n",
    };
    EXPECT_EQ(log.lines, want);
    for (const std::string& line : log.lines)
        for (const std::string& secret : {program, box.dir.file("bin/no-such-program"), std::string("--secret-args"),
                                          args, missing_path})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

// The machine key that an ordinary user may not read (root's, mode 0600):
// the entry is left out with a warning naming the key file, not silently.
// As root the load runs in a child process that has become nobody; as
// another user the key is made unreadable to its owner.
TEST_F(apps, a_machine_key_this_user_cannot_read_is_named_in_the_warning)
{
    const std::string text = "{\"name\": \"Studio feed\", \"path\": \"" + box.protect_text(program) + "\"}";
    // What the load keeps and logs.
    const auto load = [&] {
        captured_log log;
        const std::unique_ptr<configuration> c = app(text);
        std::string said = stored(*c) ? "kept\n" : "";
        for (const std::string& line : log.lines) said += line;
        return said;
    };
    std::string said;
    if (::geteuid() == 0) {
        // Folders that nobody may pass through, so that the key file itself
        // is what refuses.
        for (const std::string& folder : {box.dir.path(), box.dir.file("keys")})
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(out[0]);
            const std::string text_of_child =
                ::setgid(65534) == 0 && ::setuid(65534) == 0 ? load() : "could not become nobody\n";
            (void)!::write(out[1], text_of_child.data(), text_of_child.size());
            ::_exit(0);
        }
        ::close(out[1]);
        char buf[512];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
    } else {
        ASSERT_EQ(::chmod(box.keys.machine.c_str(), 0), 0);
        said = load();
    }
    EXPECT_EQ(said, "[CONFIG] configured application \"Studio feed\" left out: its path does not open with this "
                    "machine's key: key file " +
                        box.keys.machine + " cannot be read by this user (Permission denied)\n");
}

struct discovery_case {
    const char* what;
    const char* list;
    const char* result;
};

class discovery : public ::testing::TestWithParam<discovery_case> {};

TEST_P(discovery, keeps_ipv4_addresses_with_their_ports)
{
    // The system resolver: names under ".invalid" never resolve and
    // "localhost" resolves from the local hosts file.
    sandbox box;
    const scoped_validation_context context(box.context(guarded_system_resolver));
    std::string text = GetParam().list;
    EXPECT_TRUE(validate_discovery_servers(text, nullptr));
    EXPECT_EQ(text, GetParam().result) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    cases, discovery,
    ::testing::Values(
        discovery_case{"address", "192.0.2.1", "192.0.2.1"},
        discovery_case{"address and port", "192.0.2.1:5960", "192.0.2.1:5960"},
        discovery_case{"localhost with a port", "localhost:5960", "127.0.0.1:5960"},
        discovery_case{"port 70000 gives no port", "localhost:70000", "127.0.0.1"},
        discovery_case{"port 65535", "localhost:65535", "127.0.0.1:65535"},
        discovery_case{"port 0 gives no port", "localhost:0", "127.0.0.1"},
        discovery_case{"negative port", "localhost:-80", "127.0.0.1"},
        discovery_case{"text port gives no port", "localhost:http", "127.0.0.1"},
        discovery_case{"port with trailing text", "localhost:80x", "127.0.0.1:80"},
        discovery_case{"port with leading space", "192.0.2.1: 81", "192.0.2.1:81"},
        discovery_case{"empty port", "192.0.2.1:", "192.0.2.1"},
        discovery_case{"one name does not resolve", "nosuch.invalid:5960, localhost:5961", "127.0.0.1:5961"},
        discovery_case{"no name resolves", "a.invalid,b.invalid", ""},
        discovery_case{"IPv6 literal is dropped", "::1, [::1]:5960, 192.0.2.2", "192.0.2.2"},
        discovery_case{"empty host is dropped", ":5960", ""},
        discovery_case{"order kept, commas and spaces", "  192.0.2.3, 192.0.2.4,,192.0.2.5", "192.0.2.3,192.0.2.4,192.0.2.5"},
        discovery_case{"a space inside an item does not split it", "192.0.2.3 192.0.2.4,192.0.2.5", "192.0.2.5"},
        discovery_case{"quoted item", "\"192.0.2.6:1\"", "192.0.2.6:1"},
        discovery_case{"trailing space kept in an unquoted item", "localhost ,192.0.2.7", "192.0.2.7"},
        discovery_case{"leading zeros: not for inet_pton, but getaddrinfo reads them", "192.000.2.1", "192.0.2.1"},
        discovery_case{"empty list", "", ""}));

TEST(discovery_list, an_over_long_name_is_dropped)
{
    sandbox box;
    const scoped_validation_context context(box.context(guarded_system_resolver));
    std::string text = std::string(100000, 'a') + ".invalid:80,192.0.2.9";
    EXPECT_TRUE(validate_discovery_servers(text, nullptr));
    EXPECT_EQ(text, "192.0.2.9");
}

TEST(discovery_list, an_empty_result_is_stored_and_hides_lower_layers)
{
    sandbox box;
    box.write_candidate(0, R"({"zav.networks.discovery": "192.0.2.1:5959"})");
    box.vars["zav.networks.discovery"] = "nosuch.invalid";
    const std::unique_ptr<configuration> process = configuration::load_layers(box.sources(guarded_system_resolver));
    ASSERT_NE(process->environment(), nullptr);
    EXPECT_EQ(process->environment()->values().at("zav.networks.discovery").text, "");
    EXPECT_EQ(text_in(*process, nullptr, "zav.networks.discovery"), "");
    EXPECT_EQ(process->values().at("zav.networks.discovery").text, "192.0.2.1:5959");
}

struct level_case {
    const char* text;
    bool accepted;
};

class log_level : public ::testing::TestWithParam<level_case> {};

TEST_P(log_level, accepts_the_six_names_exactly)
{
    std::string text = GetParam().text;
    EXPECT_EQ(validate_log_level(text, nullptr), GetParam().accepted) << GetParam().text;
    EXPECT_EQ(text, GetParam().text);
    config_entry_list entries;
    EXPECT_FALSE(validate_log_level(text, &entries));
}

INSTANTIATE_TEST_SUITE_P(cases, log_level,
                         ::testing::Values(level_case{"trace", true}, level_case{"debug", true},
                                           level_case{"info", true}, level_case{"warning", true},
                                           level_case{"error", true}, level_case{"critical", true},
                                           level_case{"off", false}, level_case{"print", false},
                                           level_case{"Debug", false}, level_case{"DEBUG", false},
                                           level_case{"debug ", false}, level_case{"warn", false},
                                           level_case{"", false}));

TEST(log_level_key, off_is_rejected_and_the_default_answers)
{
    sandbox box;
    box.write_candidate(0, R"({"zav.log.level": "off"})");
    box.vars["zav.log.level"] = "print";
    const std::unique_ptr<configuration> process = configuration::load_layers(box.sources());
    EXPECT_EQ(text_in(*process, nullptr, "zav.log.level"), "info");
}

// The rule on files that launch programs: a configuration file that a user
// other than its owner and root could change gives no zav.networks.apps.
struct file_rule_case {
    const char* what;
    mode_t mode;
    bool other_owner;
    bool apps_used;
};

class apps_file_permissions : public ::testing::TestWithParam<file_rule_case> {};

TEST_P(apps_file_permissions, decide_whether_the_file_may_launch_programs)
{
    const file_rule_case& c = GetParam();
    if (c.other_owner && ::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    sandbox box;
    const std::string program = box.program();
    const std::string path = box.write_candidate(
        0, R"({"zav.networks.apps": [{"name": "x", "path": ")" + box.protect_text(program) +
               R"("}], "zav.groups.recv": "kept", "zav": {"networks": {"apps": [{"name": "y"}]}}})");
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (c.other_owner) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }

    captured_log log;
    const std::unique_ptr<configuration> process = configuration::load_layers(box.sources());
    EXPECT_EQ(process->values().count("zav.networks.apps") == 1, c.apps_used) << c.what;
    EXPECT_EQ(configuration::find_array_in(*process, nullptr, "zav.networks.apps").size(), c.apps_used ? 1u : 0u);
    EXPECT_EQ(text_in(*process, nullptr, "zav.groups.recv"), "kept") << "the file's other keys are still used";
    EXPECT_EQ(log.contains("[CONFIG] zav.networks.apps in " + path + " is not used"), !c.apps_used) << c.what;
}

INSTANTIATE_TEST_SUITE_P(cases, apps_file_permissions,
                         ::testing::Values(file_rule_case{"owner only", 0644, false, true},
                                           file_rule_case{"read-only", 0400, false, true},
                                           file_rule_case{"owner writes, all read", 0755, false, true},
                                           file_rule_case{"group-writable", 0664, false, false},
                                           file_rule_case{"world-writable", 0646, false, false},
                                           file_rule_case{"writable by all", 0666, false, false},
                                           file_rule_case{"owned by another user", 0644, true, false}));

TEST(apps_file_permissions_rule, a_file_without_apps_logs_nothing)
{
    sandbox box;
    const std::string path = box.write_candidate(0, R"({"zav.groups.recv": "kept"})");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    captured_log log;
    const std::unique_ptr<configuration> process = configuration::load_layers(box.sources());
    EXPECT_EQ(text_in(*process, nullptr, "zav.groups.recv"), "kept");
    EXPECT_FALSE(log.contains("CONFIG"));
}

// A program that registered no log sink still learns why its applications
// are not used.
TEST(apps_file_permissions_rule, the_warning_reaches_standard_error_without_a_sink)
{
    sandbox box;
    const std::string path = box.write_candidate(
        0, R"({"zav.networks.apps": [{"name": "x", "path": ")" + box.protect_text(box.program()) + R"("}]})");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    Zurudezave::ZAV::Zivurav::set_log_sink({});
    ::testing::internal::CaptureStderr();
    const std::unique_ptr<configuration> process = configuration::load_layers(box.sources());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("[CONFIG] zav.networks.apps in " + path + " is not used: it is writable by all users"),
              std::string::npos)
        << printed;
}
