/*
 * Checks the editable tree from reading to printing: content built by calls or parsed from text
 * must print as expected, and printed text must read back to the same values. One helper does the
 * printing and also checks the promised length, so a wrong count fails whichever test meets it.
 * The locale and resource tests change state outside the tree and put it back at their end.
 */
#include "kelvo/xml/tree.h"

#include <gtest/gtest.h>

#include <clocale>

#include <string>
#include <vector>

#include "platform/resources/module_resources.h"

namespace Kelvo::xml {
namespace {

// Prints into a buffer of the promised length plus two, filled with '#'. For 4 promised characters
// that is 6: the NUL must land at index 4 and index 5 must still hold '#', which catches a write
// past the NUL.
std::wstring printed(const tree& t)
{
    const int n = t.output_length();
    std::vector<wchar_t> out(static_cast<std::size_t>(n) + 2, L'#');
    t.output(out.data());
    EXPECT_EQ(out[static_cast<std::size_t>(n)], 0) << "NUL after " << n << " characters";
    EXPECT_EQ(out[static_cast<std::size_t>(n) + 1], L'#');
    return std::wstring(out.data(), static_cast<std::size_t>(n));
}

TEST(tree, prints_short_and_long_forms)
{
    tree a;
    a.set_type(L"a");
    EXPECT_EQ(a.output_length(), 4);
    EXPECT_EQ(printed(a), L"<a/>");
    a.add_parameter(L"x", L"1");
    a.set_text(L"hi");
    EXPECT_EQ(a.output_length(), 15);
    EXPECT_EQ(printed(a), L"<a x=\"1\">hi</a>");

    tree b;
    b.set_type(L"a");
    b.set_parameter(0, L"x", L"1");
    // Index 3 in a list of one grows it to four; entries 1 and 2 get an empty name and value,
    // which still print.
    b.set_parameter(3, L"y", L"2");
    EXPECT_EQ(b.no_parameters(), 4);
    EXPECT_EQ(printed(b), L"<a x=\"1\" =\"\" =\"\" y=\"2\"/>");
}

TEST(tree, output_escapes_so_that_it_reads_back_the_same)
{
    const wchar_t* value = L"R&D \"q\" 'a' <b>\n\r\t\x4E22";
    tree t;
    t.set_type(L"a");
    t.set_parameter(L"v", value);
    t.safe_set_parameter(L"w", value);  // stored as given: nothing escaped twice
    t.set_text(L"x < y & z > \r\n");
    EXPECT_STREQ(t.parameter(L"w", nullptr), value);
    const std::wstring text = printed(t);
    // Line breaks and tabs are expected as references because an XML parser turns raw ones in an
    // attribute value into spaces, and the value would not read back the same.
    EXPECT_NE(text.find(L"v=\"R&amp;D &quot;q&quot; &apos;a&apos; &lt;b&gt;&#10;&#13;&#9;\x4E22\""), std::wstring::npos);
    tree back;
    ASSERT_TRUE(back.read_from_string(text.c_str()));
    EXPECT_STREQ(back.parameter(L"v", nullptr), value);
    EXPECT_STREQ(back.parameter(L"w", nullptr), value);
    EXPECT_STREQ(back.text(), L"x < y & z > \r\n");
}

TEST(tree, reading_joins_text_runs_and_builds_children)
{
    tree t;
    ASSERT_TRUE(t.read_from_string("<a>x<b/>y</a>"));
    EXPECT_STREQ(t.type(), L"a");
    EXPECT_STREQ(t.text(), L"xy");
    ASSERT_EQ(t.no_children(), 1);
    EXPECT_STREQ(t.child(0).type(), L"b");
    EXPECT_EQ(t.child(0).parent(), &t);
    EXPECT_EQ(t.get_child(L"b"), &t.child(0));
    EXPECT_EQ(t.get_child(L"c"), nullptr);
    EXPECT_FALSE(t.read_from_string("<a>"));
    EXPECT_FALSE(t.read_from_string(L"<a><b></a>"));
}

// Text arrives in pieces (each reference is one): many of them add up to the
// whole text. A billion-laughs document stops at the parser's amplification
// limit, its expansions having been added piece by piece until then.
TEST(tree, text_of_many_pieces_and_an_entity_bomb)
{
    std::string doc = "<a>";
    std::wstring want;
    for (int i = 0; i < 50000; ++i) {
        doc += "x&#65;";
        want += L"xA";
    }
    doc += "</a>";
    tree t;
    ASSERT_TRUE(t.read_from_string(doc.c_str()));
    EXPECT_EQ(std::wstring(t.text()), want);
    EXPECT_EQ(printed(t), L"<a>" + want + L"</a>");

    std::string bomb = "<!DOCTYPE l [<!ENTITY l0 \"lol\">";
    // Each entity repeats the one below it ten times, so l9 would expand to a thousand million
    // copies of lol from a document of less than a kilobyte.
    for (int i = 1; i < 10; ++i) {
        bomb += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) bomb += "&l" + std::to_string(i - 1) + ";";
        bomb += "\">";
    }
    bomb += "]><l>&l9;</l>";
    tree b;
    EXPECT_FALSE(b.read_from_string(bomb.c_str()));
}

TEST(tree, change_tracking_prints_only_changed_elements)
{
    tree t(L"<r k=\"v\"><b/><c/></r>");
    t.track_changes(true);
    EXPECT_EQ(t.output_length(), 0);
    wchar_t out[4] = {L'#', L'#', L'#', L'#'};
    t.output(out);
    EXPECT_EQ(out[0], 0);  // an unchanged tree still ends its (empty) text
    EXPECT_EQ(out[1], L'#');
    // The change sits in the second child, yet the root must print as well, with its unchanged
    // parameter, to hold it; the first child stays out.
    t.child(1).set_text(L"n");
    EXPECT_EQ(printed(t), L"<r k=\"v\"><c>n</c></r>");

    tree u(L"<a><b/></a>");
    u.track_changes(true);
    u.set_text(L"");  // the empty text replaces a text never set
    EXPECT_EQ(printed(u), L"<a></a>");  // a child entry, unchanged, still means the long form
}

TEST(tree, ratio_parameters_ignore_the_locale)
{
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the string it returned.
    const std::string restore = saved ? saved : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a decimal comma where installed
    tree t(L"<a r=\"16:9\" s=\"1.5\" z=\"0\" n=\"abc\" e=\" 2.5e1 : -3\"/>");
    const std::pair<float, float> d{7, 7};
    struct row {
        const wchar_t* name;
        std::pair<float, float> want;
    };
    // A missing second part counts as 1; a part that is zero, negative or no number becomes 1e-5;
    // the default is used just for m, which the tree does not have.
    const row rows[] = {
        {L"r", {16, 9}}, {L"s", {1.5f, 1}}, {L"z", {1e-5f, 1}}, {L"n", {1e-5f, 1}}, {L"e", {25, 1e-5f}}, {L"m", d},
    };
    for (const row& r : rows) EXPECT_EQ(t.parameter(r.name, d), r.want) << r.name;
    std::setlocale(LC_NUMERIC, restore.c_str());
}

TEST(tree, copies_are_deep_and_replay_matches)
{
    auto* original = new tree(L"<a x=\"1\"><b>t</b></a>");
    tree copy(*original);
    tree assigned;
    assigned = *original;
    delete original;
    EXPECT_EQ(printed(copy), L"<a x=\"1\"><b>t</b></a>");
    EXPECT_EQ(printed(assigned), L"<a x=\"1\"><b>t</b></a>");
    EXPECT_EQ(copy.child(0).parent(), &copy);
    assigned = assigned.child(0);  // a tree given its own descendant
    EXPECT_EQ(printed(assigned), L"<b>t</b>");

    tree replayed;
    // Answers itself for each element, so the whole replay arrives at one node. The type is still
    // null just for the first start, so a and its parameter are taken over and the start for b
    // changes nothing.
    class into_tree : public node {
    public:
        explicit into_tree(tree* t) : m_t(t) {}
        node* p_create_child(const wchar_t*, int, const parameter*) override { return this; }
        void start(const wchar_t* type, int n, const parameter* p) override
        {
            if (m_t->type() == nullptr) {
                m_t->set_type(type);
                for (int i = 0; i < n; ++i) m_t->add_parameter(p[i].name, p[i].value);
            }
        }
    private:
        tree* m_t;
    } target(&replayed);
    EXPECT_TRUE(copy.execute(&target));
    EXPECT_STREQ(replayed.type(), L"a");
    EXPECT_STREQ(replayed.parameter(L"x", nullptr), L"1");
}

TEST(tree, resources)
{
    static const char text[] = "<res v=\"1\"/>";
    static int module;
    zav::platform::register_module_resource(&module, 5, L"XML", text, sizeof text - 1);
    tree t(L"<keep/>");
    // An unknown id fails before the tree is cleared, so the old content must still be there.
    EXPECT_FALSE(t.read_from_resource(&module, 6, L"XML"));
    EXPECT_STREQ(t.type(), L"keep");
    EXPECT_TRUE(t.read_from_resource(&module, 5, L"XML"));
    EXPECT_STREQ(t.type(), L"res");
    zav::platform::unregister_module_resource(&module, 5, L"XML");
}

}  // namespace
}  // namespace Kelvo::xml
