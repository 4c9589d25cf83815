// The application layer: a JSON text flattened into values with the key
// table, and the JSON syntax the configuration accepts.
#include "runtime/config/tests/test_support.h"

using namespace config_test;

namespace {

// Every test here runs with its sandbox's context, so that no validator reads
// the machine's own settings.
class flatten : public ::testing::Test {
protected:
    sandbox box;
    scoped_validation_context context{box.context()};

    static std::unique_ptr<configuration> app(const char* json) { return configuration::from_json(json, true); }
};

struct value_case {
    const char* what;
    const char* json;
    const char* key;
    bool stored;
    int32_t type;
    const char* text;
};

class flatten_value : public flatten, public ::testing::WithParamInterface<value_case> {};

}  // namespace

TEST_P(flatten_value, stores_the_checked_value_or_nothing)
{
    const value_case& c = GetParam();
    const std::unique_ptr<configuration> config = app(c.json);
    const auto it = config->values().find(c.key);
    ASSERT_EQ(it != config->values().end(), c.stored) << c.what << ": " << c.json;
    if (!c.stored) return;
    EXPECT_EQ(it->second.type, c.type) << c.what;
    EXPECT_EQ(it->second.text, c.text) << c.what;
    EXPECT_FALSE(it->second.list);
    EXPECT_FALSE(it->second.trim);
    EXPECT_EQ(it->second.validator, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    typing, flatten_value,
    ::testing::Values(
        value_case{"bool true", R"({"zav.tcp.recv.loopback": true})", "zav.tcp.recv.loopback", true, 0, "true"},
        value_case{"bool false", R"({"zav.tcp.recv.enable": false})", "zav.tcp.recv.enable", true, 0, "false"},
        value_case{"bool as a string is not a bool", R"({"zav.tcp.recv.enable": "false"})", "zav.tcp.recv.enable",
                   false, 0, ""},
        value_case{"bool as a number", R"({"zav.tcp.recv.enable": 0})", "zav.tcp.recv.enable", false, 0, ""},
        value_case{"number", R"({"zav.multicast.send.ttl": 30})", "zav.multicast.send.ttl", true, 1, "30"},
        value_case{"negative number", R"({"zav.multicast.send.ttl": -2147483648})", "zav.multicast.send.ttl", true, 1,
                   "-2147483648"},
        value_case{"largest number", R"({"zav.codec.kvq.quality": 2147483647})", "zav.codec.kvq.quality", true, 1,
                   "2147483647"},
        value_case{"minus zero", R"({"zav.codec.kvq.quality": -0})", "zav.codec.kvq.quality", true, 1, "0"},
        value_case{"fraction", R"({"zav.multicast.send.ttl": 1.5})", "zav.multicast.send.ttl", false, 0, ""},
        value_case{"whole fraction", R"({"zav.multicast.send.ttl": 2.0})", "zav.multicast.send.ttl", false, 0, ""},
        value_case{"exponent", R"({"zav.multicast.send.ttl": 1e2})", "zav.multicast.send.ttl", false, 0, ""},
        value_case{"over 32 bits", R"({"zav.multicast.send.ttl": 4294967296})", "zav.multicast.send.ttl", false, 0, ""},
        value_case{"just over int", R"({"zav.multicast.send.ttl": 2147483648})", "zav.multicast.send.ttl", false, 0, ""},
        value_case{"just under int", R"({"zav.multicast.send.ttl": -2147483649})", "zav.multicast.send.ttl", false, 0,
                   ""},
        value_case{"number as a string", R"({"zav.multicast.send.ttl": "30"})", "zav.multicast.send.ttl", false, 0, ""},
        value_case{"number for a string key", R"({"zav.groups.recv": 30})", "zav.groups.recv", false, 0, ""},
        value_case{"digits as a string", R"({"zav.groups.recv": "30"})", "zav.groups.recv", true, 2, "30"},
        value_case{"string", R"({"zav.send.metadata": "<meta/>"})", "zav.send.metadata", true, 2, "<meta/>"},
        value_case{"escapes", R"({"zav.send.metadata": "a\"b\\c\u00e9"})", "zav.send.metadata", true, 2,
                   "a\"b\\c\xc3\xa9"},
        value_case{"empty string is never stored", R"({"zav.send.metadata": ""})", "zav.send.metadata", false, 0, ""},
        value_case{"null", R"({"zav.send.metadata": null})", "zav.send.metadata", false, 0, ""},
        value_case{"object for a string key", R"({"zav.send.metadata": {"x": "y"}})", "zav.send.metadata", false, 0,
                   ""},
        value_case{"array for a plain string key", R"({"zav.send.metadata": ["a"]})", "zav.send.metadata", false, 0,
                   ""},
        value_case{"string for the array key", R"({"zav.networks.apps": "x"})", "zav.networks.apps", false, 0, ""},
        value_case{"unknown key", R"({"zav.unknown": "x"})", "zav.unknown", false, 0, ""}));

INSTANTIATE_TEST_SUITE_P(
    lists_and_trim, flatten_value,
    ::testing::Values(
        value_case{"list joined, comma quoted, number and empty skipped", R"({"zav.networks.ips": ["a", "b,c", 1, ""]})",
                   "zav.networks.ips", true, 2, "a,\"b,c\""},
        value_case{"list of one", R"({"zav.groups.recv": ["studio"]})", "zav.groups.recv", true, 2, "studio"},
        value_case{"list keeps spaces", R"({"zav.groups.recv": [" a ", "b"]})", "zav.groups.recv", true, 2, " a ,b"},
        value_case{"list without strings stores the empty text", R"({"zav.adapters.allowed": [1, "", null, {}]})",
                   "zav.adapters.allowed", true, 2, ""},
        value_case{"empty list is never stored", R"({"zav.adapters.allowed": []})", "zav.adapters.allowed", false, 0,
                   ""},
        value_case{"list key still takes a string", R"({"zav.multicast.recv.subnets": "10.0.0.0/8"})",
                   "zav.multicast.recv.subnets", true, 2, "10.0.0.0/8"},
        value_case{"quote inside an element is kept", R"({"zav.groups.send": ["a\"b"]})", "zav.groups.send", true, 2,
                   "a\"b"},
        value_case{"trim spaces", R"({"zav.machinename": "  studio one  "})", "zav.machinename", true, 2,
                   "studio one"},
        value_case{"trim spaces only, not tabs", R"({"zav.vendor.name": " \tacme\t "})", "zav.vendor.name", true, 2,
                   "\tacme\t"},
        value_case{"only spaces trims to the empty text", R"({"zav.vendor.id": "   "})", "zav.vendor.id", true, 2, ""},
        value_case{"no trim on other keys", R"({"zav.send.metadata": " x "})", "zav.send.metadata", true, 2, " x "}));

INSTANTIATE_TEST_SUITE_P(
    names, flatten_value,
    ::testing::Values(
        value_case{"nested objects", R"({"zav": {"log": {"level": "debug"}}})", "zav.log.level", true, 2, "debug"},
        value_case{"dotted and nested", R"({"zav.log": {"level": "error"}})", "zav.log.level", true, 2, "error"},
        value_case{"fully dotted", R"({"zav.log.level": "warning"})", "zav.log.level", true, 2, "warning"},
        value_case{"member names lower-cased", R"({"ZAV": {"Log.LEVEL": "trace"}})", "zav.log.level", true, 2,
                   "trace"},
        value_case{"values are not lower-cased", R"({"zav.machinename": "MiXeD"})", "zav.machinename", true, 2,
                   "MiXeD"},
        value_case{"the last of two wins", R"({"zav.log.level": "debug", "zav": {"log": {"level": "error"}}})",
                   "zav.log.level", true, 2, "error"},
        value_case{"each root member is drained before the next",
                   R"({"zav": {"log": {"level": "error"}}, "zav.log.level": "debug"})", "zav.log.level", true, 2,
                   "debug"},
        value_case{"an empty object is skipped", R"({"zav": {}, "zav.log.level": "debug"})", "zav.log.level", true, 2,
                   "debug"},
        value_case{"an empty name has no dot", R"({"": {"zav.log.level": "critical"}})", "zav.log.level", true, 2,
                   "critical"},
        value_case{"an empty inner name keeps the dot", R"({"zav": {"": {"log.level": "debug"}}})", "zav.log.level",
                   false, 0, ""},
        value_case{"breadth first within a root member",
                   R"({"zav": {"log": {"level": "error"}, "log.level": "debug"}})", "zav.log.level", true, 2, "error"},
        value_case{"a rejected later value keeps the earlier",
                   R"({"zav.log.level": "debug", "zav": {"log": {"level": "off"}}})", "zav.log.level", true, 2,
                   "debug"}));

struct syntax_case {
    const char* what;
    const char* json;
    bool parses;
};

class flatten_syntax : public flatten, public ::testing::WithParamInterface<syntax_case> {};

TEST_P(flatten_syntax, accepts_json_with_trailing_commas_only)
{
    const syntax_case& c = GetParam();
    const std::unique_ptr<configuration> config = app(c.json);
    EXPECT_EQ(config->values().count("zav.send.metadata") == 1, c.parses) << c.what << ": " << c.json;
    EXPECT_TRUE(config->loaded()) << "a non-empty text marks the object loaded, parsed or not";
}

INSTANTIATE_TEST_SUITE_P(
    cases, flatten_syntax,
    ::testing::Values(
        syntax_case{"plain", R"({"zav.send.metadata": "m"})", true},
        syntax_case{"trailing comma in an object", "{\"zav.send.metadata\": \"m\",}", true},
        syntax_case{"trailing comma in a nested object", "{\"zav\": {\"send\": {\"metadata\": \"m\",},},}", true},
        syntax_case{"trailing comma in an array", "{\"zav.networks.ips\": [\"a\",], \"zav.send.metadata\": \"m\"}", true},
        syntax_case{"all white space kinds", " \t\r\n{\r\n\t\"zav.send.metadata\" : \"m\" }\n\t ", true},
        syntax_case{"line comment", "{\"zav.send.metadata\": \"m\" // note\n}", false},
        syntax_case{"block comment", "{/* note */ \"zav.send.metadata\": \"m\"}", false},
        syntax_case{"NaN", "{\"zav.send.metadata\": \"m\", \"zav.multicast.send.ttl\": NaN}", false},
        syntax_case{"Infinity", "{\"zav.send.metadata\": \"m\", \"zav.multicast.send.ttl\": Infinity}", false},
        syntax_case{"text after the root", "{\"zav.send.metadata\": \"m\"} {}", false},
        syntax_case{"two commas", "{\"zav.send.metadata\": \"m\",,}", false},
        syntax_case{"lone comma", "{\"zav.send.metadata\": [,], \"x\": 1}", false},
        syntax_case{"single quotes", "{'zav.send.metadata': 'm'}", false},
        syntax_case{"unterminated", "{\"zav.send.metadata\": \"m\"", false},
        syntax_case{"form feed is no white space", "{\f\"zav.send.metadata\": \"m\"}", false},
        syntax_case{"byte order mark", "\xef\xbb\xbf{\"zav.send.metadata\": \"m\"}", false}));

TEST_F(flatten, a_root_that_is_not_an_object_stores_nothing)
{
    for (const char* json : {"[]", "[{\"zav.send.metadata\": \"m\"}]", "\"zav.send.metadata\"", "1", "true", "null"}) {
        const std::unique_ptr<configuration> config = app(json);
        EXPECT_TRUE(config->values().empty()) << json;
        EXPECT_TRUE(config->loaded()) << json;
    }
}

TEST_F(flatten, a_null_or_empty_text_gives_an_empty_object_not_marked_loaded)
{
    EXPECT_FALSE(app(nullptr)->loaded());
    EXPECT_FALSE(app("")->loaded());
    EXPECT_TRUE(app(nullptr)->values().empty());
    EXPECT_TRUE(app("   ")->loaded()) << "white space alone is a text that fails to parse";
    EXPECT_TRUE(app("   ")->values().empty());
}

TEST_F(flatten, every_typed_key_at_once)
{
    const std::unique_ptr<configuration> config = app(R"({
      "zav": {
        "machinename": " Studio ",
        "networks": {"ips": ["10.0.0.1", "10.0.0.2"], "discovery": "localhost:5959"},
        "multicast": {"send": {"enable": true, "ttl": 4, "netprefix": "239.1.0.0"}},
        "codec.kvq": {"quality": 90, "mode": "fast"},
        "log": {"level": "warning", "enable": true, "dir": "/var/log/zav"},
      },
    })");
    const std::pair<const char*, const char*> expected[] = {
        {"zav.machinename", "Studio"},
        {"zav.networks.ips", "10.0.0.1,10.0.0.2"},
        {"zav.networks.discovery", "127.0.0.1:5959"},
        {"zav.multicast.send.enable", "true"},
        {"zav.multicast.send.ttl", "4"},
        {"zav.multicast.send.netprefix", "239.1.0.0"},
        {"zav.codec.kvq.quality", "90"},
        {"zav.codec.kvq.mode", "fast"},
        {"zav.log.level", "warning"},
        {"zav.log.enable", "true"},
        {"zav.log.dir", "/var/log/zav"},
    };
    EXPECT_EQ(config->values().size(), std::size(expected));
    for (const auto& [key, text] : expected) {
        const auto it = config->values().find(key);
        ASSERT_NE(it, config->values().end()) << key;
        EXPECT_EQ(it->second.text, text) << key;
    }
}

TEST_F(flatten, deep_and_wide_documents_end_without_harm)
{
    // Deep nesting: the parser is iterative and the walk stops where no key
    // can be reached, so neither the stack nor the time explodes.
    std::string deep;
    for (int i = 0; i < 200000; ++i) deep += "{\"a\":";
    deep += "1";
    for (int i = 0; i < 200000; ++i) deep += "}";
    EXPECT_TRUE(app(deep.c_str())->values().empty());

    std::string arrays = "{\"zav.networks.ips\": ";
    for (int i = 0; i < 100000; ++i) arrays += "[";
    for (int i = 0; i < 100000; ++i) arrays += "]";
    arrays += "}";
    const std::unique_ptr<configuration> nested_arrays = app(arrays.c_str());
    ASSERT_EQ(nested_arrays->values().count("zav.networks.ips"), 1u);
    EXPECT_EQ(nested_arrays->values().at("zav.networks.ips").text, "");

    // A long dotted name under the key's own prefix reaches nothing.
    std::string long_name = "{\"zav.log.level" + std::string(100000, 'x') + "\": \"debug\"}";
    EXPECT_TRUE(app(long_name.c_str())->values().empty());

    // An over-long value is stored as it is, or dropped by its validator.
    const std::string long_text(1 << 20, 'm');
    const std::string long_values = "{\"zav.send.metadata\": \"" + long_text + "\", \"zav.log.level\": \"" + long_text +
                                    "\", \"zav.networks.discovery\": \"" + long_text + ":80\"}";
    const std::unique_ptr<configuration> config = app(long_values.c_str());
    EXPECT_EQ(config->values().at("zav.send.metadata").text, long_text);
    EXPECT_EQ(config->values().count("zav.log.level"), 0u);
    EXPECT_EQ(config->values().at("zav.networks.discovery").text, "");
}
