/*
 * Checks how typed receivers and pulls hand messages from named queues to a client. Helpers send
 * small stamped video and audio messages, the client's callbacks turn each delivery into a short
 * text under a lock, and the test thread waits for the expected number of texts and compares them
 * in order. Counts read from the message headers show that messages of an unwanted kind are taken
 * and released too. The client is called by the receiver, so it is declared first and outlives it.
 */
#include "kelvo/ipc/typed_receivers.h"

#include "kc3_fixture.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Kelvo::Zuzuzerodured3;
using kc3_testing::kc3_test;
using namespace std::chrono_literals;

namespace {

// Reads the 32-bit count eight bytes into the raw message. A message held only by its creator
// shows 1, and one that also waits in a queue shows 2.
int32_t header_count(const implementation::message& m)
{
    return __atomic_load_n(reinterpret_cast<const int32_t*>(m.ptr_raw() + 8), __ATOMIC_ACQUIRE);
}

// Records what arrived as short texts: "v1" a video at time stamp 1, "a3" audio,
// "v1+a1" a pair, "x<size>" XML.
struct recorder : audio_video::receive::client,
                  audio_video_xml::receive::client,
                  audio_video_xml::multi_receive_client {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> got;

    void add(std::string s)
    {
        std::lock_guard<std::mutex> l(lock);
        got.push_back(std::move(s));
        changed.notify_all();
    }
    // Either pointer may be null when a message has no partner, so the plus sign appears only for
    // a real pair.
    void deliver_video_audio(const video::message* v, const audio::message* a) override
    {
        std::string s;
        if (v) s += "v" + std::to_string(v->time_stamp());
        if (v && a) s += "+";
        if (a) s += "a" + std::to_string(a->time_stamp());
        add(s);
    }
    void deliver_video(const video::message* v) override { add("v" + std::to_string(v->time_stamp())); }
    void deliver_audio(const audio::message* a) override { add("a" + std::to_string(a->time_stamp())); }
    void deliver_xml(const xml::message* x) override { add("x" + std::to_string(x->size())); }
    void deliver_video(const wchar_t*, const video::message* v) override { deliver_video(v); }
    void deliver_audio(const wchar_t*, const audio::message* a) override { deliver_audio(a); }
    void deliver_xml(const wchar_t*, const xml::message* x) override { deliver_xml(x); }

    // Returns whatever has arrived after five seconds, even if that is fewer than n, so a lost
    // delivery fails the caller's comparison instead of hanging the test.
    std::vector<std::string> wait_for(size_t n)
    {
        std::unique_lock<std::mutex> l(lock);
        changed.wait_for(l, 5s, [&] { return got.size() >= n; });
        return got;
    }
};

bool send_video(const wchar_t* q, int64_t t)
{
    video::message v(video::data_format_bgra_u8, 8, 8);
    v.time_stamp() = t;
    return v.send(q, 100);
}

bool send_audio(const wchar_t* q, int64_t t)
{
    audio::message a(16, 1);
    a.time_stamp() = t;
    return a.send(q, 100);
}

}  // namespace

TEST_F(kc3_test, audio_video_pairs_by_time_stamp_unless_av_sync)
{
    struct row {
        bool av_sync;
        std::vector<std::pair<char, int>> sent;
        std::vector<std::string> delivered;
    };
    // In the second row v2 stays pending and is not expected. In the third, a3 is older than v5
    // and goes out alone while v5 waits. In the fourth, a2 finds no partner and a4 meets v4.
    const row rows[] = {
        {false, {{'v', 1}, {'a', 1}}, {"v1+a1"}},
        {false, {{'v', 1}, {'v', 2}}, {"v1"}},
        {false, {{'v', 5}, {'a', 3}}, {"a3"}},
        {false, {{'a', 2}, {'a', 4}, {'v', 4}}, {"a2", "v4+a4"}},
        {true, {{'v', 1}, {'a', 1}, {'v', 2}}, {"v1", "a1", "v2"}},
    };
    int k = 0;
    for (const auto& r : rows) {
        // A queue for each row keeps messages left over from one row out of the next.
        const std::wstring q = L"q.av" + std::to_wstring(k++);
        recorder rec;
        {
            audio_video::zivurav receiver(q.c_str(), &rec, true);
            receiver.set_av_sync(r.av_sync);
            for (const auto& [kind, t] : r.sent)
                ASSERT_TRUE(kind == 'v' ? send_video(q.c_str(), t) : send_audio(q.c_str(), t));
            const auto got = rec.wait_for(r.delivered.size());
            EXPECT_EQ(got, r.delivered) << "row " << k - 1;
            // An unwanted delivery would come after the expected ones, so it gets 20 ms to show up
            // before the size is checked again.
            std::this_thread::sleep_for(20ms);
            std::lock_guard<std::mutex> l(rec.lock);
            EXPECT_EQ(rec.got.size(), r.delivered.size()) << "row " << k - 1 << ": pending ones stay pending";
        }
    }
}

TEST_F(kc3_test, a_mixed_receiver_delivers_each_kind_in_order_and_drops_the_rest_once)
{
    recorder rec;
    raw::message raw_one(8u);
    const int32_t raw_before = header_count(raw_one);
    {
        audio_video_xml::zivurav receiver(L"q.mixed", &rec, true);
        ASSERT_TRUE(send_video(L"q.mixed", 7));
        ASSERT_TRUE(send_audio(L"q.mixed", 8));
        ASSERT_TRUE(raw_one.send(L"q.mixed", 100));
        xml::message x("<a/>");
        ASSERT_TRUE(x.send(L"q.mixed", 100));
        // Four messages yield three texts, since the raw one has no callback. The four-character
        // XML text counts as five bytes.
        EXPECT_EQ(rec.wait_for(3), (std::vector<std::string>{"v7", "a8", "x5"}));
    }
    EXPECT_EQ(header_count(raw_one), raw_before) << "the raw message was released once";
}

TEST_F(kc3_test, pulls_take_their_kind_and_consume_the_rest)
{
    video::pull pull(L"q.pull", true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pull(0), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms);
    raw::message r(4u);
    ASSERT_TRUE(r.send(L"q.pull", 0));
    // One count is the test's own and the other belongs to the queue.
    EXPECT_EQ(header_count(r), 2);
    EXPECT_EQ(pull(0), nullptr);
    EXPECT_EQ(header_count(r), 1) << "consumed and released once";
    ASSERT_TRUE(send_video(L"q.pull", 3));
    const video::message* v = pull(100);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->time_stamp(), 3);
    const_cast<video::message*>(v)->release();
}

TEST_F(kc3_test, multi_receivers_refuse_a_name_twice_and_count_to_32)
{
    recorder rec;
    audio_video_xml::multi_zivurav multi(L"kc3 multi");
    EXPECT_TRUE(multi.add_server(L"q.m0", &rec, false));
    EXPECT_FALSE(multi.add_server(L"q.m0", &rec, true));
    EXPECT_FALSE(multi.add_server(L"q.mnull", nullptr, true));
    ASSERT_TRUE(send_video(L"q.m0", 9));
    EXPECT_EQ(rec.wait_for(1), std::vector<std::string>{"v9"});
    // These 31 names join q.m0 to make 32, so the two refused calls above cannot have used up a
    // slot.
    for (int k = 1; k < 32; ++k) EXPECT_TRUE(multi.add_server(L"q.m" + std::to_wstring(k), &rec, false));
    EXPECT_FALSE(multi.can_add_server());
    EXPECT_EQ(multi.num_servers(), 32u);
    EXPECT_TRUE(multi.remove_server(L"q.m3"));
    EXPECT_FALSE(multi.remove_server(L"q.m3"));
    EXPECT_TRUE(multi.can_add_server());
}
