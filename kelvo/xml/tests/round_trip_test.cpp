// Documents read into each tree and printed again must mean the same XML as
// what was read: both sides canonicalised by xmllint (without ignorable
// blanks) are equal byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kelvo/xml/limits.h"
#include "kelvo/xml/tree.h"
#include "kelvo/xml/tree2.h"
#include "kelvo/xml/wide_text.h"
#include "platform/testing/gzip_wrap.h"

namespace Kelvo::xml {
namespace {

// Other checkouts run these tests on the same machine at the same time.
std::string unique(const std::string& name) { return "kelvo_xml_" + std::to_string(::getpid()) + "_" + name; }

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string canonical(const std::string& document)
{
    const std::string path = ::testing::TempDir() + unique("c14n.xml");
    write_file(path, document);
    const std::string command = "xmllint --huge --noblanks --c14n " + path + " 2>&1";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, got);
        EXPECT_EQ(::pclose(p), 0) << "xmllint (libxml2-utils) failed on " << document.substr(0, 200) << ": " << out;
    }
    std::remove(path.c_str());
    return out;
}

std::string utf8(const std::wstring& w)
{
    std::string s;
    detail::wide_to_utf8(w, s, false);
    return s;
}

std::string print_tree(const tree& t)
{
    std::vector<wchar_t> out(static_cast<std::size_t>(t.output_length()) + 1);
    t.output(out.data());
    return utf8(out.data());
}

std::string print_tree2(const tree2& t)
{
    std::wstring out;
    t.output(out);
    return utf8(out);
}

inline std::string gzip(const std::string& text) { return platform::testing::gzip_wrap(text); }

// The project's own XML: the first document of each discovery and
// control-message seed (behind its kind byte, before a separating NUL).
std::vector<std::string> project_documents()
{
    std::vector<std::string> docs;
    for (const char* folder : {"service_list", "source_control", "tdns_messages", "xml_check"}) {
        const std::filesystem::path dir = std::filesystem::path(KELVO_XML_CORPUS) / folder;
        if (!std::filesystem::exists(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            std::string bytes = read_all(entry.path().string());
            const auto lt = bytes.find('<');
            if (lt == std::string::npos) continue;
            bytes = bytes.substr(lt);
            bytes = bytes.substr(0, bytes.find('\0'));
            bytes = bytes.substr(0, bytes.rfind('>') + 1);
            tree probe;
            if (probe.read_from_string(bytes.c_str())) docs.push_back(bytes);  // seeds of broken XML are left out
        }
    }
    return docs;
}

// Neither tree keeps comments, so the expected side goes without them.
std::string without_comments(std::string s)
{
    for (auto at = s.find("<!--"); at != std::string::npos; at = s.find("<!--", at))
        s.erase(at, s.find("-->", at) + 3 - at);
    return s;
}

std::string nested(int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<e d=\"" + std::to_string(i) + "\">";
    s += "deep";
    for (int i = 0; i < depth; ++i) s += "</e>";
    return s;
}

TEST(round_trip, both_trees_print_what_they_read)
{
    std::vector<std::string> both = project_documents();
    ASSERT_GE(both.size(), 6u);
    both.insert(both.end(), {
        "<a v=\"&lt;&amp;&quot;&apos;&gt;&#65;&#x4E22;\">&#x4E3C;&lt;&gt;&amp;</a>",
        "<a><![CDATA[<x> & y]]></a>",
        "<a v=\"\xE4\xB8\xA2\" w=\"\xF0\x9F\x98\x80\"><b>\xE4\xB8\xBC</b></a>",
        // Tabs, line feeds and carriage returns as they stand in the text.
        "<r i=\"a\tb\nc\" j=\"d\re\">x\ry\r\nz\tw</r>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- c --><a><b/><c x=\"1\"/></a>",
        nested(max_depth),
    });
    for (const std::string& doc : both) {
        const std::string want = canonical(without_comments(doc));
        tree t;
        ASSERT_TRUE(t.read_from_string(doc.c_str())) << doc.substr(0, 200);
        EXPECT_EQ(canonical(print_tree(t)), want) << doc.substr(0, 200);
        tree2 t2;
        ASSERT_TRUE(t2.read_from_string(doc.c_str())) << doc.substr(0, 200);
        const std::string printed = print_tree2(t2);
        EXPECT_EQ(canonical(printed), want) << doc.substr(0, 200);

        // Gzip'ed, the same text reads the same through the compact tree.
        const std::string path = ::testing::TempDir() + unique("round.xml.gz");
        write_file(path, gzip(doc));
        tree2 packed;
        const std::wstring wide_path(path.begin(), path.end());
        ASSERT_TRUE(packed.read_from_file(wide_path.c_str()));
        EXPECT_EQ(print_tree2(packed), printed);
        std::remove(path.c_str());
    }
}

// White space written as character references keeps its meaning only
// through the editable tree, which writes it back as references. The
// compact tree writes the characters themselves, as it writes every
// character but the five markup ones, and a reader then takes them for
// plain white space.
TEST(round_trip, white_space_references_through_the_editable_tree)
{
    const std::string doc = "<a v=\"x&#10;y&#9;z&#13;\">line\nbreak&#13;</a>";
    tree t;
    ASSERT_TRUE(t.read_from_string(doc.c_str()));
    EXPECT_EQ(canonical(print_tree(t)), canonical(doc));
    tree2 t2;
    ASSERT_TRUE(t2.read_from_string(doc.c_str()));
    EXPECT_EQ(print_tree2(t2), "<a v=\"x\ny\tz\r\">line\nbreak\r</a>");
}

TEST(round_trip, declared_entities_through_the_editable_tree)
{
    const std::string doc =
        "<!DOCTYPE a [<!ENTITY e \"ent&#38;#38;ity\"><!ENTITY u \"\xE4\xB8\xBC\">]><a v=\"&e;&u;\">&e; &u;</a>";
    tree t;
    ASSERT_TRUE(t.read_from_string(doc.c_str()));
    EXPECT_STREQ(t.text(), L"ent&ity \x4E3C");
    EXPECT_EQ(canonical(print_tree(t)), canonical(doc));
}

}  // namespace
}  // namespace Kelvo::xml
