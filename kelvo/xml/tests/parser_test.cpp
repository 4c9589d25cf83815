/*
 * Checks the streaming parser through a node that logs the calls it receives. Documents go in
 * whole through the load functions or in chunks through a parser, and the log or the returned flag
 * is compared with what is expected. The two report in opposite senses: a load function returns
 * true on success, a parser call true on failure.
 */
#include "kelvo/xml/parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kelvo/xml/limits.h"

namespace Kelvo::xml {
namespace {

// Records every call as one line, naming nodes by the element that made them.
class recorder : public node {
public:
    recorder(std::vector<std::wstring>* log, std::wstring name, bool skip = false)
        : m_log(log), m_name(std::move(name)), m_skip(skip)
    {
    }
    node* p_create_child(const wchar_t* type, int n, const parameter* p) override
    {
        std::wstring line = L"create " + m_name + L" " + type + L" " + std::to_wstring(n);
        for (int i = 0; i < n; ++i) line += L" " + std::wstring(p[i].name) + L"=" + p[i].value;
        m_log->push_back(line);
        if (m_skip) return nullptr;
        // The recorder owns its children, so the pointer handed to the parser stays valid until
        // the recorder itself goes, even as the vector grows.
        m_children.push_back(std::make_unique<recorder>(m_log, std::wstring(type)));
        return m_children.back().get();
    }
    void create_child_end(const wchar_t* type, node* child) override
    {
        m_log->push_back(L"child_end " + m_name + L" " + type + (child ? L" node" : L" null"));
    }
    void start(const wchar_t* type, int n, const parameter*) override
    {
        m_log->push_back(L"start " + m_name + L" " + type + L" " + std::to_wstring(n));
    }
    void add_text(const wchar_t* text, int length) override
    {
        m_log->push_back(L"text " + m_name + L" " + std::wstring(text, static_cast<std::size_t>(length)));
    }
    void end(const wchar_t* type) override { m_log->push_back(L"end " + m_name + L" " + type); }

private:
    std::vector<std::wstring>* m_log;
    std::wstring m_name;
    bool m_skip;
    std::vector<std::unique_ptr<recorder>> m_children;
};

TEST(parser, calls_nodes_in_document_order)
{
    std::vector<std::wstring> log;
    recorder root(&log, L"R");
    // Each child is created by its parent's node before its own start, and the parent hears
    // child_end after the child's end. The root gets neither start nor end, since no element
    // belongs to it.
    EXPECT_TRUE(load_from_string("<a x=\"1\"><b/>t</a>", &root, -1));
    const std::vector<std::wstring> want = {
        L"create R a 1 x=1", L"start a a 1", L"create a b 0", L"start b b 0", L"end b b",
        L"child_end a b node", L"text a t", L"end a a", L"child_end R a node",
    };
    EXPECT_EQ(log, want);
}

TEST(parser, skipped_elements_and_decoded_text)
{
    std::vector<std::wstring> log;
    // With a null child the parser still reports the end of <a> to the root, but <b> and its text
    // reach no node.
    recorder skipping(&log, L"R", true);
    EXPECT_TRUE(load_from_string(std::string("<a><b>x</b></a>"), &skipping));
    EXPECT_EQ(log, (std::vector<std::wstring>{L"create R a 0", L"child_end R a null"}));

    log.clear();
    recorder root(&log, L"R");
    EXPECT_TRUE(load_from_string(std::wstring(L"<a>&lt;&#x4E3C;\U0001F600</a>"), &root));
    // Text may come in several calls, here around the references, so the pieces are joined. The
    // prefix "text a " is 7 characters long.
    std::wstring text;
    for (const auto& line : log)
        if (line.starts_with(L"text a ")) text += line.substr(7);
    EXPECT_EQ(text, L"<\x4E3C\U0001F600");  // a pair in UTF-16 arrives as one character
}

TEST(parser, failures)
{
    struct row {
        const char* text;
        bool ok;
    };
    const row rows[] = {
        {"<a></a>", true},
        {"<a>", false},      // stops early
        {"", false},         // no element at all
        {"<a></b>", false},
        {"<a><b></a>", false},
        {"<a x='1' x='2'/>", false},
        {"<!DOCTYPE a [<!ENTITY e 'v'>]><a>&e;</a>", true},
        {"<a>&undeclared;</a>", false},
    };
    for (const row& r : rows) {
        // A fresh log and root for each row, so that no row sees nodes from the one before.
        std::vector<std::wstring> log;
        recorder root(&log, L"R");
        EXPECT_EQ(load_from_string(r.text, &root, -1), r.ok) << r.text;
    }
    std::vector<std::wstring> log;
    recorder root(&log, L"R");
    EXPECT_FALSE(load_from_file(L"/nonexistent/missing.xml", &root));
    // The open fails before any parser exists, so no node is called.
    EXPECT_TRUE(log.empty());
}

TEST(parser, chunks_errors_stick_and_copies_start_afresh)
{
    std::vector<std::wstring> log;
    // Declared ahead of the parsers and so destroyed after them; a parser left unfinished may
    // still call its nodes while it is destroyed.
    recorder root(&log, L"R");
    parser p(&root);
    EXPECT_FALSE(p("<a>", 3));
    EXPECT_FALSE(p("</a>", 4));
    EXPECT_FALSE(p.finish());

    parser bad(&root);
    EXPECT_TRUE(bad("<a></b>", 7));
    // Well-formed in itself, but the error from the previous chunk sticks.
    EXPECT_TRUE(bad("<c/>", 4));
    parser copy(bad);
    EXPECT_TRUE(copy.error());
    parser fresh(&root);
    fresh("<a>", 3);
    parser second(fresh);  // a new document on the same root; both free their own expat
    EXPECT_FALSE(second("<z/>", 4));
    // Had the copy taken over the open <a> from fresh, the document would be incomplete here and
    // finish would fail.
    EXPECT_FALSE(second.finish());
    second = bad;
    EXPECT_TRUE(second.error());
}

TEST(parser, nesting_is_bounded)
{
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "<e>";
        for (int i = 0; i < depth; ++i) s += "</e>";
        return s;
    };
    std::vector<std::wstring> log;
    // The root skips everything, so these loads show that skipped elements count towards the depth
    // as well.
    recorder root(&log, L"R", true);
    EXPECT_TRUE(load_from_string(nested(max_depth), &root));
    EXPECT_FALSE(load_from_string(nested(max_depth + 1), &root));
    EXPECT_FALSE(load_from_string(nested(100000), &root));
}

}  // namespace
}  // namespace Kelvo::xml
