/*
 * Checks the block pool, the live-object counters and the debug line channel. Lines enter through
 * debug_output, debug_cls or a counter that has moved far enough, wait in a named server's queue
 * and come out through a debug::pull on that name. The channel tests open a viewer before they
 * assert that a send succeeded. They share process-wide addresses, which the fixture resets around
 * each test.
 */
#include "kelvo/ipc/debug_channel.h"
#include "kelvo/ipc/memory_pool.h"
#include "kelvo/ipc/object_counter.h"
#include "kc3_fixture.h"

#include "kelvo/xml/node.h"

#include <cstring>
#include <string>

using namespace Kelvo::Zuzuzerodured3;
using namespace Kelvo::Zuzuzerodured3::implementation;

namespace {

// The channel's addresses are made on first use with the identifier of the
// time: each test starts them afresh under its own.
class kc3_debug_test : public kc3_testing::kc3_test {
protected:
    void SetUp() override
    {
        // The base sets the new identifier first, so addresses remade after the reset carry it.
        kc3_test::SetUp();
        debug::message::globals_end_2();
    }
    void TearDown() override
    {
        // Reverse order: the addresses go while the test's identifier is still set.
        debug::message::globals_end_2();
        kc3_test::TearDown();
    }
};

struct line {
    std::wstring category, content;
    unsigned stored_length = 0;
};

// Copies the texts into out before the release, after which m must not be used. With nothing
// queued it returns false and leaves out as it was.
bool next(debug::pull& viewer, line& out, unsigned ms = 0)
{
    const debug::message* m = viewer(ms);
    if (!m) return false;
    out = {m->category_text(), m->content_text(), m->content_length()};
    m->release();
    return true;
}

}  // namespace

TEST(kc3_pool, small_blocks_are_16_bytes_aligned_and_reused)
{
    memory_pool pool(8, "test");
    void* a = pool.malloc();
    void* b = pool.malloc();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    // The pool may hand out b below a, so the distance is taken as an absolute value.
    EXPECT_GE(static_cast<char*>(b) - static_cast<char*>(a) >= 0 ? static_cast<char*>(b) - static_cast<char*>(a)
                                                                 : static_cast<char*>(a) - static_cast<char*>(b),
              16);
    std::memset(a, 0xAB, 16);
    pool.free(a);
    // b is still held, so getting a back shows that the freed block is reused.
    EXPECT_EQ(pool.malloc(), a);
    pool.free(a);
    pool.free(b);
}

TEST(kc3_counter, process_names_and_leak_report)
{
    // The directory goes with either separator, and only the final .exe is cut: the inner dot of
    // player.beta stays.
    const char* paths[][2] = {{"player.beta.exe", "player.beta"}, {"/opt/x/player.beta.exe", "player.beta"},
                              {"C:\\apps\\player.beta.exe", "player.beta"}, {"/usr/bin/tool", "tool"}};
    for (const auto& p : paths) EXPECT_EQ(process_name_of(p[0]), p[1]);
    EXPECT_EQ(current_process_name(), "kelvo_kc3_tests");
    object_counter alive(L"KC3::audio::message"), none(L"KC3::video::message");
    alive.add(1048576);
    alive.add(1048576);
    // Two objects of 1048576 bytes make 2097152 bytes, printed as 2.00 MB.
    EXPECT_EQ(alive.leak_text(),
              "### RUNTIME LEAKS ### Process=kelvo_kc3_tests, Type=KC3::audio::message, 2 objects allocated, 2.00 MB taken.");
    EXPECT_EQ(none.leak_text(), "");
    alive.remove(1048576);
    alive.remove(1048576);
}

TEST_F(kc3_debug_test, the_mem_line_comes_at_the_64th_object)
{
    debug::pull viewer(L"KC3.debug", true);
    object_counter c(L"KC3::test");
    line l;
    for (int k = 0; k < 63; ++k) c.add(0);
    EXPECT_FALSE(next(viewer, l));
    // The 64th object alone brings bytes, 1 << 20 of them, hence 1.00MB beside 64 objects.
    c.add(1 << 20);
    ASSERT_TRUE(next(viewer, l));
    EXPECT_EQ(l.category, L"MEM");
    EXPECT_EQ(l.content,
              L"Process=kelvo_kc3_tests, Type=KC3::test, Curr: 64 Objects, 1.00MB. Max: 64 Objects, 1.00MB.");
    // The count swings between 64 and 65, too near the last reported 64 for another line.
    for (int k = 0; k < 40; ++k) {
        c.add(0);
        c.remove(0);
    }
    EXPECT_FALSE(next(viewer, l)) << "alternating writes nothing";
    // From 64 down to 0 is again a move of 64, so one line is due, at zero.
    for (int k = 0; k < 64; ++k) c.remove(0);
    ASSERT_TRUE(next(viewer, l));
    EXPECT_NE(l.content.find(L"Curr: 0 Objects"), std::wstring::npos) << std::string(l.content.begin(), l.content.end());
    c.remove(-(1 << 20));
}

TEST_F(kc3_debug_test, lines_categories_and_trailing_breaks)
{
    debug::pull viewer(L"KC3.debug", true);
    line l;
    EXPECT_FALSE(next(viewer, l)) << "pull(0) on an empty queue";
    // Three letters and four break characters are stored as 7 units; content_text drops the
    // trailing breaks.
    ASSERT_TRUE(debug_output(nullptr, L"abc\r\n\r\n"));
    ASSERT_TRUE(next(viewer, l));
    EXPECT_EQ(l.category, L"");
    EXPECT_EQ(l.content, L"abc");
    EXPECT_EQ(l.stored_length, 7u);
    // A break inside the text stays. In this wide format %ls takes a wide string and %s a narrow
    // one.
    ASSERT_TRUE(debug_output(L"", L"a\nb %ls=%d %s", L"w\u00e9", 42, "narrow"));
    ASSERT_TRUE(next(viewer, l));
    EXPECT_EQ(l.content, L"a\nb w\u00e9=42 narrow");
    ASSERT_TRUE(debug_cls());
    ASSERT_TRUE(next(viewer, l));
    EXPECT_EQ(l.category, L"KC3CONTROL");
    EXPECT_EQ(l.content, L"CLS");
    // One wchar_t holds U+1F600 where wchar_t has 32 bits; in UTF-16 it takes a surrogate pair,
    // hence length 2.
    const std::wstring astral(1, wchar_t(0x1F600));
    ASSERT_TRUE(debug_output(astral.c_str(), L"%ls", astral.c_str()));
    ASSERT_TRUE(next(viewer, l));
    EXPECT_EQ(l.category, astral);
    EXPECT_EQ(l.stored_length, 2u) << "lengths count UTF-16 code units";
}

TEST_F(kc3_debug_test, an_idle_server_keeps_its_sixteen_oldest_lines)
{
    {
        // The other server has a viewer throughout, so every line is taken
        // somewhere and each send reports success.
        debug::pull drain(L"KC3.debug.ex", true);
        line l;
        for (int k = 0; k < 20; ++k) {
            ASSERT_TRUE(debug_output(L"n", L"%d", k));
            ASSERT_TRUE(next(drain, l));
        }
        debug::pull late(L"KC3.debug", false);
        for (int k = 0; k < 16; ++k) {
            ASSERT_TRUE(next(late, l));
            EXPECT_EQ(l.content, std::to_wstring(k));
        }
        EXPECT_FALSE(next(late, l));
    }
    // Both viewers are closed by now, so the results of these sends are not asserted.
    for (int k = 0; k < 3; ++k) debug_output(L"n", L"old %d", k);
    debug::pull fresh(L"KC3.debug", true);
    ASSERT_TRUE(debug_output(L"n", L"new"));
    line l;
    ASSERT_TRUE(next(fresh, l));
    EXPECT_EQ(l.content, L"new") << "flush drops what was queued before";
}

namespace {

struct element_counter : Kelvo::xml::node {
    std::wstring seen;
    // Returning this sends the start of nested elements to the same object, so seen gathers the
    // whole tree.
    Kelvo::xml::node* p_create_child(const wchar_t*, int, const parameter*) override { return this; }
    void start(const wchar_t* type, int n, const parameter* p) override
    {
        seen += type;
        for (int i = 0; i < n; ++i) seen += std::wstring(L" ") + p[i].name + L"=" + p[i].value;
        seen += L";";
    }
};

}  // namespace

TEST_F(kc3_debug_test, parse_reads_the_content_as_xml)
{
    debug::pull viewer(L"KC3.debug", true);
    ASSERT_TRUE(debug_output(L"xml", L"<a><b x='1'/></a>"));
    // Pulled without next(), because parse needs the message before it is released.
    const debug::message* m = viewer(0);
    ASSERT_NE(m, nullptr);
    element_counter root;
    EXPECT_TRUE(m->parse(&root));
    EXPECT_NE(root.seen.find(L"b x=1;"), std::wstring::npos);
    m->release();
    // Malformed text travels like any other line; only parse reports it.
    ASSERT_TRUE(debug_output(L"xml", L"not xml <"));
    m = viewer(0);
    ASSERT_NE(m, nullptr);
    element_counter bad;
    EXPECT_FALSE(m->parse(&bad));
    m->release();
}
