/*
 * Exercises the queue behind a named server and the addresses that refer to it: ring order and
 * capacity, recovery from damaged index words, name checks, comparisons, and message reference
 * counts across sends and flushes. A queue entry is a 64-bit value with the block in its upper
 * half and the offset in its lower half; markers travel through the same slots. The tests reach
 * below the public calls, writing the queue's shared words or posting raw entries, to set up
 * states that ordinary sending would not produce.
 */
#include "kelvo/ipc/address.h"
#include "kelvo/ipc/message.h"
#include "kelvo/ipc/registries.h"
#include "kelvo/ipc/server.h"
#include "kc3_fixture.h"

#include <atomic>

using namespace Kelvo::Zuzuzerodured3;
using namespace Kelvo::Zuzuzerodured3::implementation;
using kc3_testing::kc3_test;

namespace {

// Holds one reference to the server for the length of a test and gives it back at the end. The
// pointer may be null, so tests assert on it before using the arrow or word().
struct server_ref {
    server* s;
    explicit server_ref(const wchar_t* name) : s(get_server(name)) {}
    ~server_ref()
    {
        if (s) s->release();
    }
    server* operator->() const { return s; }
    // Words are four bytes each from the start of the server's block, so word(2) is at byte 8; the
    // tests below use it as the message count.
    std::atomic<int32_t>& word(int k) const { return *reinterpret_cast<std::atomic<int32_t>*>(s->block() + 4 * k); }
};

// Reads the reference count straight from the message's memory, at byte 8.
int32_t refs(const message& m)
{
    return *reinterpret_cast<const int32_t*>(m.ptr_raw() + 8);
}

}  // namespace

TEST_F(kc3_test, sixteen_posts_fill_the_ring_and_order_holds_across_the_wrap)
{
    server_ref q(L"ring");
    ASSERT_TRUE(q.s);
    // Ten posts and ten gets move the ring on without leaving anything in it, so the next sixteen
    // start at slot 10 and wrap after six.
    for (unsigned k = 0; k < 10; ++k) ASSERT_TRUE(q->send_message(1, 128 + 32 * k, 0));
    unsigned b, o;
    for (unsigned k = 0; k < 10; ++k) ASSERT_TRUE(q->get_message(b, o, 0));
    for (unsigned k = 0; k < 16; ++k) ASSERT_TRUE(q->send_message(2, 128 + 32 * k, 0)) << k;
    EXPECT_FALSE(q->send_message(2, 9999, 0)) << "the 17th with time-out 0";
    EXPECT_EQ(q->queue_depth(), 16u);
    ASSERT_TRUE(q->get_message(b, o, 0));
    EXPECT_EQ(o, 128u);
    EXPECT_TRUE(q->send_message(3, 128, 0)) << "into the freed slot";
    for (unsigned k = 1; k < 16; ++k) {
        ASSERT_TRUE(q->get_message(b, o, 0));
        EXPECT_EQ(b, 2u);
        EXPECT_EQ(o, 128 + 32 * k);
    }
    ASSERT_TRUE(q->get_message(b, o, 0));
    EXPECT_EQ(b, 3u);
    EXPECT_FALSE(q->get_message(b, o, 10));
    EXPECT_EQ(q->queue_depth(), 0u);
}

TEST_F(kc3_test, depth_clamps_and_damaged_indices_are_recovered)
{
    server_ref q(L"damaged");
    ASSERT_TRUE(q.s);
    // The reported depth is held within 0 to 16: a count of 20 reads as 16, and -3 as 0. The true
    // count goes back in before the sends below.
    q.word(2) = 20;
    EXPECT_EQ(q->queue_depth(), 16u);
    q.word(2) = -3;
    EXPECT_EQ(q->queue_depth(), 0u);
    q.word(2) = 0;
    ASSERT_TRUE(q->send_message(7, 128, 0));
    ASSERT_TRUE(q->send_message(7, 160, 0));
    // A claim left at -1 and an index out of range both mean the word cannot
    // be trusted: it is worked out again from the slots.
    q.word(0) = -1;
    q.word(1) = 77;
    ASSERT_TRUE(q->send_message(7, 192, 0));
    unsigned b, o;
    for (unsigned off : {128u, 160u, 192u}) {
        ASSERT_TRUE(q->get_message(b, o, 0));
        EXPECT_EQ(o, off);
    }
    // The raw count is checked because the clamped depth would hide a negative one.
    EXPECT_EQ(q->raw_count(), 0);
}

TEST_F(kc3_test, empty_addresses)
{
    // 0x2F2F is a single character whose two low bytes both equal the code of '/'; a name that
    // begins with it is refused, as is one that begins with a backslash.
    const wchar_t slash2[] = {wchar_t(0x2F2F), L'x', 0};
    const std::wstring too_long(300, L'n');
    const wchar_t* names[] = {nullptr, L"", L"\\queue", slash2, too_long.c_str()};
    message m(4, message_type_raw);
    for (const wchar_t* n : names) {
        address a(n);
        EXPECT_TRUE(a.empty());
        EXPECT_FALSE(bool(a));
        EXPECT_STREQ(a.p_str(), L"");
        EXPECT_EQ(a.queue_depth(), 0);
        EXPECT_FALSE(a.is_alive());
        EXPECT_FALSE(m.send(a, 0));
        a.flush_queue();
    }
    // Five refused sends later, only the message's own reference is left.
    EXPECT_EQ(refs(m), 1);
    address a(L"full");
    a.send_type() = send_if_alive;
    a = L"";
    EXPECT_EQ(a.send_type(), send_always) << "reset with the server";
}

TEST_F(kc3_test, address_order_is_reversed_and_equality_is_by_server)
{
    // The order is the reverse of the names': "a" sorts before "b", so A is the greater.
    address A(L"a"), B(L"b");
    EXPECT_FALSE(A < B);
    EXPECT_TRUE(B < A);
    EXPECT_TRUE(A > B);
    EXPECT_FALSE(A <= B);
    EXPECT_TRUE(B <= A);
    EXPECT_FALSE(A < L"b");
    EXPECT_TRUE(A > L"b");
    EXPECT_TRUE(A >= L"a");
    address A2(L"a");
    // The send type plays no part in equality, yet a copy carries it along.
    A2.send_type() = send_if_alive;
    EXPECT_TRUE(A == A2);
    EXPECT_TRUE(A == L"a");
    EXPECT_TRUE(A != B);
    EXPECT_TRUE(address() == static_cast<const wchar_t*>(nullptr));
    EXPECT_FALSE(address() < L"a") << "the empty name orders first: reversed, it is the greater";
    EXPECT_TRUE(address() > L"a");
    address copy(A2);
    EXPECT_EQ(copy.send_type(), send_if_alive);
    EXPECT_TRUE(copy == A);
}

TEST_F(kc3_test, one_server_per_name_and_an_identifier_set_later_keeps_it)
{
    server_ref a(L"Same"), b(L"Same"), c(L"same");
    ASSERT_TRUE(a.s && b.s && c.s);
    EXPECT_EQ(a.s, b.s);
    EXPECT_NE(a.s, c.s) << "case matters";
    // The new identifier would give other object names, but the server already open under "Same"
    // is found again while a and b hold it.
    set_library_identifier(L"other_");
    server_ref again(L"Same");
    EXPECT_EQ(again.s, a.s);
}

TEST_F(kc3_test, send_if_alive_and_flush)
{
    address a(L"flushed");
    ASSERT_FALSE(a.empty());
    message m(8, message_type_raw), n(8, message_type_xml);
    a.send_type() = send_if_alive;
    EXPECT_FALSE(m.send(a, 0));
    EXPECT_EQ(refs(m), 1) << "count unchanged";
    a.send_type() = send_always;
    ASSERT_TRUE(m.send(a, 0));
    ASSERT_TRUE(n.send(L"flushed", 0));
    // One reference is the message's own and the other belongs to the queue.
    EXPECT_EQ(refs(m), 2);
    server_ref q(L"flushed");
    ASSERT_TRUE(q->post(stop_marker));
    ASSERT_TRUE(q->post(alive_marker));
    // Two messages and two markers: markers take up slots and count towards the depth. The flush
    // removes all four and drops the queue's reference to each message.
    EXPECT_EQ(a.queue_depth(), 4);
    a.flush_queue();
    EXPECT_EQ(a.queue_depth(), 0);
    EXPECT_EQ(refs(m), 1);
    EXPECT_EQ(refs(n), 1);
    unsigned b, o;
    EXPECT_FALSE(q->get_message(b, o, 0));

    // Flag set but nobody alive: the queue is emptied and the marker left.
    q->set_alive(true);
    a.send_type() = send_if_alive;
    // The shift binds before the or, so this is block 9, offset 128. All sixteen slots are taken,
    // and the marker can only go in once the refused send has emptied them.
    for (int k = 0; k < 16; ++k) ASSERT_TRUE(q->post(uint64_t(9) << 32 | 128));
    EXPECT_FALSE(m.send(a, 0));
    EXPECT_FALSE(a.is_alive());
    ASSERT_TRUE(q->get_message(b, o, 0));
    EXPECT_EQ(uint64_t(b) << 32 | o, alive_marker);
    EXPECT_EQ(refs(m), 1);
}
