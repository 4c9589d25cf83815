// base64_decode, dpapi_unprotect and the optional-entropy setting.
#include "runtime/config/tests/test_support.h"

#include "runtime/config/dpapi.h"

using namespace config_test;
using Zurudezave::ZAV::Zivurav::base64_decode;
using Zurudezave::ZAV::Zivurav::base64_encode;
using Zurudezave::ZAV::Zivurav::dpapi_unprotect;

namespace {

std::string decoded(const char* text)
{
    const std::vector<uint8_t> bytes = base64_decode(text);
    return std::string(bytes.begin(), bytes.end());
}

struct base64_case {
    const char* what;
    const char* text;
    std::string bytes;
};

class base64 : public ::testing::TestWithParam<base64_case> {};

}  // namespace

TEST_P(base64, decodes_the_leading_run_of_the_alphabet)
{
    EXPECT_EQ(decoded(GetParam().text), GetParam().bytes) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    cases, base64,
    ::testing::Values(base64_case{"empty", "", ""}, base64_case{"one group", "TWFu", "Man"},
                      base64_case{"padding stops it", "TWE=", "Ma"}, base64_case{"two characters", "TQ==", "M"},
                      base64_case{"without padding", "TWE", "Ma"}, base64_case{"single character gives nothing", "T", ""},
                      base64_case{"five characters", "TWFuT", "Man"},
                      base64_case{"line break in the middle", "TWFu\nTWFu", "Man"},
                      base64_case{"space in the middle", "TWFu TWFu", "Man"},
                      base64_case{"URL-safe letters are not the alphabet", "TWFu-_8", "Man"},
                      base64_case{"plus and slash", "+/+/", "\xfb\xff\xbf"},
                      base64_case{"all bits", "////", "\xff\xff\xff"},
                      base64_case{"zero bytes", "AAAA", std::string(3, '\0')},
                      base64_case{"leftover bits are dropped", "TWF=", "Ma"},
                      base64_case{"high bytes stop it", "TW\xc3\xa9" "Fu", "M"}));

TEST(base64_round_trip, encode_then_decode_gives_the_bytes_back)
{
    std::vector<uint8_t> bytes;
    for (int n = 0; n < 300; ++n) {
        const std::string text = base64_encode(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(base64_decode(text.c_str()), bytes) << n;
        bytes.push_back(uint8_t(n * 37 + 11));
    }
    EXPECT_EQ(base64_encode(std::vector<uint8_t>{'M', 'a'}), "TWE=");
    EXPECT_EQ(base64_decode(nullptr).size(), 0u);
}

TEST(dpapi, opens_machine_scope_blobs_with_the_same_entropy)
{
    sandbox box;
    const std::vector<uint8_t> blob = base64_decode(box.protect_text("C:/zav/source", "entropy-one").c_str());
    EXPECT_EQ(dpapi_unprotect(blob, "entropy-one", false, box.keys),
              (std::vector<uint8_t>{'C', ':', '/', 'z', 'a', 'v', '/', 's', 'o', 'u', 'r', 'c', 'e'}));
}

TEST(dpapi, another_entropy_text_gives_an_empty_vector)
{
    sandbox box;
    const std::vector<uint8_t> blob = base64_decode(box.protect_text("C:/zav/source", "entropy-one").c_str());
    EXPECT_TRUE(dpapi_unprotect(blob, "entropy-two", false, box.keys).empty());
    EXPECT_TRUE(dpapi_unprotect(blob, "", false, box.keys).empty());
    EXPECT_TRUE(dpapi_unprotect(blob, nullptr, false, box.keys).empty());
    EXPECT_TRUE(dpapi_unprotect(blob, "entropy-one", true, box.keys).empty()) << "user scope";
    EXPECT_TRUE(dpapi_unprotect({}, "entropy-one", false, box.keys).empty());
    EXPECT_TRUE(dpapi_unprotect(std::vector<uint8_t>(blob.begin(), blob.end() - 1), "entropy-one", false, box.keys)
                    .empty());
}

TEST(dpapi, without_key_files_given_it_uses_those_of_the_context)
{
    sandbox box;
    const std::vector<uint8_t> blob = base64_decode(box.protect_text("x", "e").c_str());
    const scoped_validation_context context(box.context());
    EXPECT_EQ(dpapi_unprotect(blob, "e", false), (std::vector<uint8_t>{'x'}));
    sandbox other;
    const scoped_validation_context inner(other.context());
    EXPECT_TRUE(dpapi_unprotect(blob, "e", false).empty());
}

TEST(optional_entropy, the_built_in_value_is_40_letters_and_digits)
{
    EXPECT_EQ(std::string(k_default_optional_entropy).size(), 40u);
    EXPECT_TRUE(is_valid_optional_entropy(k_default_optional_entropy));
    EXPECT_FALSE(is_valid_optional_entropy(""));
    EXPECT_FALSE(is_valid_optional_entropy(std::string(39, 'a')));
    EXPECT_FALSE(is_valid_optional_entropy(std::string(41, 'a')));
    EXPECT_FALSE(is_valid_optional_entropy(std::string(39, 'a') + "-"));
    EXPECT_FALSE(is_valid_optional_entropy(std::string(39, 'a') + "\xc3"));
    EXPECT_TRUE(is_valid_optional_entropy("0123456789abcdefghijABCDEFGHIJklmnopqrst"));
}

TEST(optional_entropy, the_registry_value_replaces_it_when_valid)
{
    namespace reg = platform::registry;
    sandbox box;
    EXPECT_EQ(optional_entropy(box.registry), k_default_optional_entropy);

    const std::string configured = "ZZZZZZZZZZyyyyyyyyyy00000000001111111111";
    ASSERT_TRUE(box.registry.set_value(reg::hive::local_machine, "SOFTWARE\\ZAV\\Protect", "Entropy",
                                       reg::value::string(configured)));
    EXPECT_EQ(optional_entropy(box.registry), configured);
    EXPECT_EQ(box.context().optional_entropy, configured);

    captured_log log;
    ASSERT_TRUE(box.registry.set_value(reg::hive::local_machine, "SOFTWARE\\ZAV\\Protect", "Entropy",
                                       reg::value::string("short")));
    EXPECT_EQ(optional_entropy(box.registry), k_default_optional_entropy);
    EXPECT_TRUE(log.contains("[CONFIG]"));

    // Another type, or the user hive, is not the setting.
    ASSERT_TRUE(box.registry.set_value(reg::hive::local_machine, "SOFTWARE\\ZAV\\Protect", "Entropy",
                                       reg::value::dword(1)));
    ASSERT_TRUE(box.registry.set_value(reg::hive::current_user, "SOFTWARE\\ZAV\\Protect", "Entropy",
                                       reg::value::string(configured)));
    EXPECT_EQ(optional_entropy(box.registry), k_default_optional_entropy);
}

TEST(optional_entropy, entries_protected_with_the_configured_entropy_open)
{
    namespace reg = platform::registry;
    sandbox box;
    const std::string configured = "ZZZZZZZZZZyyyyyyyyyy00000000001111111111";
    ASSERT_TRUE(box.registry.set_value(reg::hive::local_machine, "SOFTWARE\\ZAV\\Protect", "Entropy",
                                       reg::value::string(configured)));
    const std::string program = box.program();
    box.write_candidate(0, R"({"zav.networks.apps": [{"name": "new", "path": ")" + box.protect_text(program, configured) +
                               R"("}, {"name": "old", "path": ")" + box.protect_text(program) + R"("}]})");
    const std::unique_ptr<configuration> process = configuration::load_layers(box.sources());
    const config_entry_list& list = configuration::find_array_in(*process, nullptr, "zav.networks.apps");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].at("name"), "new");
}
