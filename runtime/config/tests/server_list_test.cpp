#include "runtime/config/server_list.h"

#include <gtest/gtest.h>

using namespace Zurudezave::ZAV::Config;

namespace {

struct split_case {
    const char* what;
    std::string text;
    std::vector<std::string> items;
};

class server_list : public ::testing::TestWithParam<split_case> {};
class commas : public ::testing::TestWithParam<split_case> {};

}  // namespace

TEST_P(server_list, splits_at_commas_and_spaces_with_quotes_grouping)
{
    const split_case& c = GetParam();
    EXPECT_EQ(split_server_list(c.text.data(), c.text.size()), c.items) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    cases, server_list,
    ::testing::Values(
        split_case{"quoted item among plain ones", "a, \"b,c\" ,d", {"a", "b,c", "d"}},
        split_case{"empty", "", {}},
        split_case{"separators only", " , ,, ", {}},
        split_case{"spaces separate only before an item", "a b", {"a b"}},
        split_case{"leading separators", "  ,a,b", {"a", "b"}},
        split_case{"inner and trailing spaces kept", "a b ,c", {"a b ", "c"}},
        split_case{"empty quoted item gives nothing", "\"\",a", {"a"}},
        split_case{"quoted spaces kept", "\" a \"", {" a "}},
        split_case{"quote inside an unquoted item", "a\"b,c", {"a\"b", "c"}},
        split_case{"unterminated quote runs to the end", "\"a,b", {"a,b"}},
        split_case{"quoted then unquoted", "\"a\"b", {"a", "b"}},
        split_case{"ports stay", "host:5960,10.0.0.1:80", {"host:5960", "10.0.0.1:80"}},
        split_case{"zero byte is an ordinary byte", std::string("a\0b,c", 5), {std::string("a\0b", 3), "c"}}));

TEST(server_list_length, reads_only_the_given_length)
{
    EXPECT_EQ(split_server_list("a,b,c", 3), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(split_server_list(nullptr, 0).empty());
}

TEST_P(commas, splits_at_every_comma_keeping_empty_items)
{
    EXPECT_EQ(split_commas(GetParam().text), GetParam().items) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(cases, commas,
                         ::testing::Values(split_case{"empty", "", {}}, split_case{"one", "a", {"a"}},
                                           split_case{"two", "a,b", {"a", "b"}},
                                           split_case{"empty items", ",a,,b,", {"", "a", "", "b", ""}},
                                           split_case{"comma alone", ",", {"", ""}},
                                           split_case{"nothing trimmed", " a , b ", {" a ", " b "}},
                                           split_case{"quotes are ordinary", "\"a,b\"", {"\"a", "b\""}}));
