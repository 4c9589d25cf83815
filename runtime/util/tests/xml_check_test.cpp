#include "runtime/util/xml_check.h"

#include <gtest/gtest.h>

#include <string>

using namespace Zurudezave::ZAV::Zivurav;

TEST(is_well_formed_xml, checks_the_form_of_the_whole_text)
{
    struct row {
        const char* text;
        bool well_formed;
    };
    const row rows[] = {
        {"<ZAV_metadata a=\"1\" b='two'>text &unknown; more<child/></ZAV_metadata>", true},
        {"\xEF\xBB\xBF<a/>", true},  // byte-order mark
        {"<a/><b></b>  <c/>", true},  // several top-level elements
        {"<a></b>", true},            // closing names are not compared
        {"<?xml version=\"1.0\"?><!DOCTYPE a [<!ELEMENT a ANY>]><!-- note --><a><![CDATA[<not a tag>]]></a>", true},
        {"<?pi data?><a/>", true},
        {"<?> <b/> ?><a/>", true},
        {"<?><a/>", false},
        {"", true},
        {" \t\r\n", true},
        {"<a>", false},                // left open
        {"<a><b></a>", false},         // inner element left open
        {"text<a/>", false},           // expected <
        {"<a/>tail", false},
        {"<a b=1/>", false},           // unquoted value
        {"<a b=\"1/>", false},         // value never ends
        {"<a b/>", false},             // no value
        {"<a/ >", false},
        {"</a>", false},
        {"<!-- never closed", false},
        {"<a><![CDATA[ open </a>", false},
        {"\xEF\xBB<a/>", false},       // half a byte-order mark is text
    };
    for (const row& r : rows) EXPECT_EQ(is_well_formed_xml(r.text), r.well_formed) << r.text;
    EXPECT_FALSE(is_well_formed_xml(nullptr));
}

TEST(is_well_formed_xml, leaves_the_text_as_it_was)
{
    const std::string original = "<a x=\"&amp;\">&lt;b&gt;</a>";
    std::string text = original;
    EXPECT_TRUE(is_well_formed_xml(text.c_str()));
    EXPECT_EQ(text, original);
}

namespace {

std::string nested(unsigned depth, const std::string& inner = "")
{
    std::string text;
    for (unsigned i = 0; i < depth; ++i) text += "<n a='x'>";
    text += inner;
    for (unsigned i = 0; i < depth; ++i) text += "</n>";
    return text;
}

}  // namespace

TEST(is_well_formed_xml, refuses_nesting_too_deep_for_the_stack_without_crashing)
{
    EXPECT_TRUE(is_well_formed_xml(nested(xml_nesting_limit).c_str()));
    EXPECT_FALSE(is_well_formed_xml(nested(xml_nesting_limit + 1).c_str()));
    EXPECT_FALSE(is_well_formed_xml(std::string(1000000, '<').insert(0, "<a>").c_str()));
    EXPECT_FALSE(is_well_formed_xml(nested(200000).c_str()));

    // Many tags side by side, or tags hidden in comments and sections, are no nesting.
    std::string flat;
    for (unsigned i = 0; i < 3 * xml_nesting_limit; ++i) flat += "<e/><!-- <x> --><![CDATA[<y>]]><?p <z>?>";
    EXPECT_TRUE(is_well_formed_xml(("<root>" + flat + "</root>").c_str()));
    // "<?>" opens a processing instruction that the nesting after it belongs to.
    EXPECT_TRUE(is_well_formed_xml(("<?>" + nested(xml_nesting_limit + 1) + "?>").c_str()));
    // Quoted attribute values may hold '<' and '>'.
    EXPECT_TRUE(is_well_formed_xml(nested(xml_nesting_limit, std::string(3000, '<').insert(0, "<v q='") + "'/>").c_str()));
}
