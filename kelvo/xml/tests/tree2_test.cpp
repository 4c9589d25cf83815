/*
 * Checks the compact tree: what it reads from strings, files and module resources, how it looks up
 * attributes, and what it prints. Most tests read a document, then compare its records or its
 * printed form, which goes through one helper that also checks the two output calls against each
 * other. Failed reads are checked for what they leave behind: a document that does not parse or a
 * resource that is not found gives an empty tree, while a file that cannot be opened leaves the
 * earlier content in place.
 */
#include "kelvo/xml/tree2.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kelvo/xml/limits.h"
#include "platform/resources/module_resources.h"
#include "platform/testing/gzip_wrap.h"

namespace Kelvo::xml {
namespace {

// Other checkouts run these tests on the same machine at the same time.
std::string unique(const std::string& name) { return "kelvo_xml_" + std::to_string(::getpid()) + "_" + name; }

// Prints through both output calls and requires the same text. The buffer has one character more
// than output_length asks for, filled with '#': the terminator must be the last character counted,
// and the '#' behind it must survive. An empty tree has length 1, so the terminator is at 0 and
// the '#' at 1.
std::wstring printed(const node2& n)
{
    const int length = n.output_length();
    std::vector<wchar_t> out(static_cast<std::size_t>(length) + 1, L'#');
    n.output(out.data());
    EXPECT_EQ(out[static_cast<std::size_t>(length) - 1], 0);
    EXPECT_EQ(out[static_cast<std::size_t>(length)], L'#');
    std::wstring appended;
    n.output(appended);
    EXPECT_EQ(appended, std::wstring(out.data()));
    return appended;
}

std::string temp_path(const char* name) { return ::testing::TempDir() + unique(name); }

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Widens byte by byte, which is right only for ASCII paths.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

inline std::string gzip(const std::string& text) { return platform::testing::gzip_wrap(text); }

TEST(tree2, reads_records_and_prints_long_forms)
{
    tree2 t("<a x=\"1\" y='2'>hi<b/>there</a>");
    EXPECT_STREQ(t.type(), L"a");
    // Only the text before the first child is kept; "there" appears neither here nor in the
    // printed form.
    EXPECT_STREQ(t.text(), L"hi");
    ASSERT_EQ(t.no_parameters(), 2);
    EXPECT_STREQ(t.parameter(1).first, L"y");
    EXPECT_STREQ(t.parameter(L"x", L"none"), L"1");
    // The plain lookup tells upper from lower case and falls back to the default; parameterI
    // ignores case.
    EXPECT_STREQ(t.parameter(L"X", L"none"), L"none");
    EXPECT_STREQ(t.parameterI(L"X", L"none"), L"1");
    ASSERT_EQ(t.no_children(), 1);
    EXPECT_EQ(t.child(0).text(), nullptr);
    EXPECT_EQ(t.get_child(L"b"), &t.child(0));
    EXPECT_EQ(printed(t), L"<a x=\"1\" y=\"2\">hi<b></b></a>");
    // The start tag takes 15 characters, "hi" 2, the child 7 and the end tag 4, which makes 28 and
    // the terminator.
    EXPECT_EQ(t.output_length(), 29);  // the NUL counted

    tree2 r("<v a=\"R&amp;D\" b=\"it&apos;s\"><![CDATA[<raw>]]></v>");
    EXPECT_STREQ(r.text(), L"<raw>");
    EXPECT_EQ(printed(r), L"<v a=\"R&amp;D\" b=\"it&apos;s\">&lt;raw&gt;</v>");
    // The five markup characters are written as references wherever they
    // stand; every other character, white space included, as it is.
    tree2 controls("<r i=\"a\tb\nc\">x\ry \"q\" 'p'</r>");
    EXPECT_EQ(printed(controls), L"<r i=\"a\tb\nc\">x\ry &quot;q&quot; &apos;p&apos;</r>");

    tree2 none;
    EXPECT_EQ(none.output_length(), 1);
    EXPECT_EQ(printed(none), L"");
}

TEST(tree2, encodings)
{
    struct row {
        std::string text;
        const wchar_t* value;  // null: no document
    };
    const row rows[] = {
        {"<a v=\"\xE4\xB8\xBC\">\xE4\xB8\xA2</a>", L"\x4E3C"},
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a v=\"\xC3\xA9\"/>", L"\xE9"},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a v=\"\xE9\x80\"/>", L"\xE9\x20AC"},
        {"<?xml version='1.0' encoding='Shift_JIS'?><a v=\"\x82\xA0\"/>", L"\x3042"},
        {"<a v=\"\xE9\"/>", nullptr},                                           // not UTF-8, none declared
        {"<?xml version=\"1.0\" encoding=\"no-such\"?><a v=\"x\"/>", nullptr},  // does not convert
        {"<?xml version=1.0?><a v=\"x\"/>", nullptr},                           // quotes missing
        {"<?pi x?><a v=\"x\"/>", nullptr},                                      // another instruction first
        {"<a v=\"x\"", nullptr},
    };
    for (const row& r : rows) {
        tree2 t;
        const std::string before = r.text;
        EXPECT_EQ(t.read_from_string(r.text.c_str()), r.value != nullptr) << r.text;
        // Reading must not change the caller's bytes.
        EXPECT_EQ(r.text, before);
        if (r.value) {
            EXPECT_STREQ(t.parameter(L"v", L""), r.value) << r.text;
        } else {
            EXPECT_EQ(t.type(), nullptr);
            EXPECT_EQ(t.no_children(), 0);
        }
    }
    // Numbers ignore the process locale.
    tree2 n("<a r=\"16:9\"/>");
    // Both halves come from the attribute; the default of 1 and 1 would show that the lookup had
    // failed.
    EXPECT_EQ(static_cast<const node2&>(n).parameter(L"r", std::pair<float, float>{1, 1}),
              (std::pair<float, float>{16, 9}));
}

TEST(tree2, wide_and_utf16_texts_count_utf16_bytes)
{
    tree2 t;
    // The length counts two bytes for each of these characters, whatever the size of wchar_t, so
    // <b/> lies beyond the end.
    EXPECT_TRUE(t.read_from_string(L"<a/><b/>", 8));  // 4 characters: "<a/>"
    EXPECT_STREQ(t.type(), L"a");
    EXPECT_TRUE(t.read_from_string(L"<a v=\"\U0001F600\"/>", -1));
    EXPECT_STREQ(t.parameter(L"v", L""), L"\U0001F600");
    // 8-bit entry with UTF-16LE bytes: the second byte is 0.
    const char utf16[] = {'<', 0, 'z', 0, '/', 0, '>', 0, 'x', 0, 0, 0};
    // Eight bytes are the four characters of <z/>; the 'x' after them must stay unread, or the
    // document would be malformed.
    EXPECT_TRUE(t.read_from_string(utf16, 8));
    EXPECT_STREQ(t.type(), L"z");
    EXPECT_FALSE(t.read_from_string(L"<a>\xD800</a>"));  // no Unicode scalar
}

TEST(tree2, copies_and_swaps_keep_records_valid)
{
    auto* source = new tree2("<a p=\"1\"><b q=\"2\">t</b><c/></a>");
    tree2 copy(*source);
    tree2 assigned;
    assigned = *source;
    // The source goes before anything is printed, so both copies must hold their own records and
    // text.
    delete source;
    EXPECT_EQ(printed(copy), L"<a p=\"1\"><b q=\"2\">t</b><c></c></a>");
    EXPECT_EQ(printed(assigned), printed(copy));
    tree2 other("<z/>");
    other.swap_with(copy);
    EXPECT_STREQ(copy.type(), L"z");
    // Looks at a child as well as the top record, because the records below must also stay usable
    // once they belong to another tree.
    EXPECT_STREQ(other.child(0).parameter(L"q", nullptr), L"2");
    copy.clear();
    EXPECT_EQ(copy.type(), nullptr);
}

TEST(tree2, nesting_is_bounded)
{
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "<e>";
        for (int i = 0; i < depth; ++i) s += "</e>";
        return s;
    };
    tree2 t;
    EXPECT_TRUE(t.read_from_string(nested(max_depth).c_str()));
    // Each level prints as "<e></e>", 7 characters, so 1000 levels give 7000.
    EXPECT_EQ(static_cast<int>(printed(t).size()), 7 * max_depth);
    EXPECT_FALSE(t.read_from_string(nested(max_depth + 1).c_str()));
    // The insert puts 300000 '<' in front of the 100000 'x'.
    EXPECT_FALSE(t.read_from_string(std::string(100000, 'x').insert(0, 100000 * 3, '<').c_str()));
    std::string open;
    // Each level holds a '>' inside a quoted value and a tag inside a comment, neither of which is
    // markup, and none of the elements is closed.
    for (int i = 0; i < 100000; ++i) open += "<e a='>'><!-- <x> -->";
    EXPECT_FALSE(t.read_from_string(open.c_str()));
}

TEST(tree2, files_plain_and_gzip)
{
    const std::string text = "<a v=\"\xE4\xB8\xBC\"><b>t</b></a>";
    const std::string plain = temp_path("plain.xml"), packed = temp_path("packed.xml.gz");
    write_file(plain, text);
    write_file(packed, gzip(text));
    tree2 a, b;
    ASSERT_TRUE(a.read_from_file(wide(plain).c_str()));
    ASSERT_TRUE(b.read_from_file(wide(packed).c_str()));
    EXPECT_EQ(printed(a), printed(b));

    // A trailer that lies about the size is refused, larger or smaller.
    for (const std::uint32_t lie : {1u, 1000000u}) {
        std::string bad = gzip(text);
        // The last four bytes of a gzip file give the inflated size. The text is 23 bytes long, so
        // 1 is too small and 1000000 too large.
        std::memcpy(bad.data() + bad.size() - 4, &lie, 4);
        write_file(packed, bad);
        tree2 keep("<kept/>");
        EXPECT_FALSE(keep.read_from_file(wide(packed).c_str())) << lie;
    }
    // More than the bound inflated is refused, whatever the trailer says.
    std::string huge = "<a>" + std::string(max_inflated_bytes, ' ') + "</a>";
    // With its two tags the text is 7 bytes over the bound.
    write_file(packed, gzip(huge));
    huge.clear();
    EXPECT_FALSE(b.read_from_file(wide(packed).c_str()));
    // 0x1F not followed by 0x8B is plain text (and here no XML).
    write_file(plain, std::string("\x1F<a/>"));
    EXPECT_FALSE(a.read_from_file(wide(plain).c_str()));
    tree2 kept("<kept/>");
    EXPECT_FALSE(kept.read_from_file(L"/nonexistent/missing.xml"));
    // Since the file could not be opened, the earlier document is still there.
    EXPECT_STREQ(kept.type(), L"kept");
    std::remove(plain.c_str());
    std::remove(packed.c_str());
}

TEST(tree2, resources)
{
    static const char text[] = "<res/>";
    static int module;
    // The size leaves out the terminating NUL, so the resource is exactly the 6 bytes of the
    // element.
    zav::platform::register_module_resource(&module, 9, L"XML", text, sizeof text - 1);
    tree2 t;
    EXPECT_TRUE(t.read_from_resource(&module, 9, L"XML"));
    EXPECT_STREQ(t.type(), L"res");
    EXPECT_FALSE(t.read_from_resource(&module, 10, L"XML"));
    // Unlike a missing file, a missing resource empties the tree that was read before.
    EXPECT_EQ(t.type(), nullptr);
    // The registration would otherwise outlast this test within the process.
    zav::platform::unregister_module_resource(&module, 9, L"XML");
}

}  // namespace
}  // namespace Kelvo::xml
