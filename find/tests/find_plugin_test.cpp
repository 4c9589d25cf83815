// Plugin sources through the find library's exported interface: the plugin
// file of this program's sandbox lists a source, which a finder shows only
// when its receive groups hold "public".
#include "find/tests/find_test_support.h"

using namespace find_test;

namespace {

find_test::sandbox* const box = register_sandbox(
    R"json({"ZAV_MAJOR_VERSION": 1, "ZAV_MINOR_VERSION": 0, "Plugins": {},
        "Sources": {"deck": {"Name": "Studio (Deck)", "IP": "zav://10.0.0.9"}}})json");

}  // namespace

TEST(find_plugins, plugin_sources_are_listed_only_for_the_public_group)
{
    ZAV_ISOLATED();
    struct group_case {
        const char* what;
        const char* groups;
        const char* json;
        bool listed;
    };
    const group_case cases[] = {
        {"no groups: public", nullptr, "", true},
        {"public among others", "Studio, public", "", true},
        {"public in other case", "PUBLIC", "", true},
        {"the groups setting", nullptr, R"({"zav.groups.recv": "Studio"})", false},
        {"Studio alone", "Studio", "", false},
        {"the filter applies to them too", "public", R"({"zav.sourcefilter.regex": "Cam.*"})", false},
    };
    for (const group_case& c : cases) {
        finder f = make_finder(nullptr, c.json, c.groups);
        ASSERT_TRUE(f) << c.what;
        if (c.listed) {
            EXPECT_TRUE(take(f)) << c.what << ": the plugin's list is known at once";
            EXPECT_EQ(list_of(f), (listing{{"Studio (Deck)", "zav://10.0.0.9", 1}})) << c.what;
        } else {
            EXPECT_TRUE(list_of(f).empty()) << c.what;
        }
    }
}
