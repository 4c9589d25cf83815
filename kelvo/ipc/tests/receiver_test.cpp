/*
 * Exercises the receiving side inside one process: messages go to named queues and come back
 * through a callback, through pull or through the thread of a many-queue receiver. The collector
 * stands behind both callback interfaces and records what arrives under its mutex, and the tests
 * wait on it before they look at the results. Each receiver is started, fed and stopped again,
 * with the stop often timed. Two further tests check the thread priority rule by plain calls and
 * put the memory pool and server registry under several threads.
 */
#include "kelvo/ipc/address.h"
#include "kelvo/ipc/hybernation_manager.h"
#include "kelvo/ipc/memory_pool.h"
#include "kelvo/ipc/message.h"
#include "kelvo/ipc/multi_zivurav.h"
#include "kelvo/ipc/receive_thread.h"
#include "kelvo/ipc/registries.h"
#include "kelvo/ipc/server.h"
#include "kelvo/ipc/zivurav.h"
#include "kc3_fixture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace Kelvo::Zuzuzerodured3;
using namespace Kelvo::Zuzuzerodured3::implementation;
using kc3_testing::kc3_test;
using namespace std::chrono_literals;

namespace {

// Collects deliveries and releases each message, as a typed receiver would.
struct collector : zivurav::client, multi_zivurav::client {
    std::mutex lock;
    std::condition_variable changed;
    // Queue name and message size for each delivery, guarded by lock. Entries are only ever added,
    // so wait_for(n) counts from the collector's construction and not from the last wait.
    std::vector<std::pair<std::wstring, unsigned>> got;

    void deliver(unsigned block_id, unsigned offset) override { deliver(L"", block_id, offset); }
    void deliver(const wchar_t* name, unsigned block_id, unsigned offset) override
    {
        // Declared before the lock guard, so it is destroyed after it: the message is released
        // with the mutex already free.
        message m(block_id, offset);
        std::lock_guard<std::mutex> l(lock);
        // A reference that cannot be opened still counts as a delivery, recorded with size 0.
        got.emplace_back(name, m.error() ? 0 : m.size());
        changed.notify_all();
    }
    bool wait_for(size_t n)
    {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, 5s, [&] { return got.size() >= n; });
    }
    // Looks through everything received so far, so the size searched for must differ from those of
    // earlier messages.
    bool wait_for_size(unsigned size, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, limit, [&] {
            for (const auto& g : got)
                if (g.second == size) return true;
            return false;
        });
    }
};

bool send_one(const wchar_t* queue, unsigned size)
{
    message m(size, message_type_raw);
    return m.send(queue, 0);
}

template <class F>
std::chrono::milliseconds timed(F f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace

TEST(kc3_priority_rule, switches_and_kinds)
{
    // on and strict differ in the third switch alone. The rows show its effect: task_audio_video
    // gets priority 15 under on but not under strict, while task_audio gets it under both.
    const debug_switches off{}, on{true, true, false}, strict{true, true, true};
    EXPECT_EQ(priority_for_new_thread(1, task_audio, off), 1);
    EXPECT_FALSE(registers_pro_audio(task_audio, off));
    struct row {
        e_task_kind kind;
        bool with_on, with_strict;
    } rows[] = {{task_audio, true, true}, {task_audio_video, true, false}, {task_video, false, false},
                {task_general, false, false}};
    for (const auto& r : rows) {
        // Where the row says false this only demands a priority other than 15; the exact value is
        // left open.
        EXPECT_EQ(priority_for_new_thread(0, r.kind, on) == 15, r.with_on) << r.kind;
        EXPECT_EQ(registers_pro_audio(r.kind, on), r.with_on) << r.kind;
        EXPECT_EQ(priority_for_new_thread(0, r.kind, strict) == 15, r.with_strict) << r.kind;
    }
}

TEST_F(kc3_test, a_receiver_parks_on_an_empty_queue_and_a_post_wakes_it)
{
    collector c;
    zivurav r;
    ASSERT_TRUE(r.start(L"parked", &c, task_general, true));
    EXPECT_FALSE(r.has_thread()) << "parked: no thread";
    EXPECT_TRUE(address(L"parked").is_alive());
    ASSERT_TRUE(send_one(L"parked", 3));
    ASSERT_TRUE(c.wait_for(1));
    EXPECT_EQ(c.got[0].second, 3u);
    EXPECT_LT(timed([&] { r.stop(); }), 1000ms);
    EXPECT_FALSE(address(L"parked").is_alive());
    EXPECT_EQ(the_hybernation_manager().parked(), 0u);
}

TEST_F(kc3_test, stop_ends_within_a_second_in_every_state)
{
    collector c;
    {
        zivurav running;
        // Must come before start, so that start makes a thread at once instead of parking.
        running.set_hybernation(false);
        ASSERT_TRUE(running.start(L"s.run", &c, task_audio, false));
        EXPECT_TRUE(running.has_thread());
        running.priority_below_normal();
        ASSERT_TRUE(send_one(L"s.run", 1));
        ASSERT_TRUE(c.wait_for(1));
        unsigned b, o;
        EXPECT_FALSE(running.pull(b, o, 0)) << "a thread runs";
        EXPECT_LT(timed([&] { running.stop(); }), 1000ms);
    }
    {
        zivurav parked;
        ASSERT_TRUE(parked.start(L"s.park", &c, task_general, false));
        EXPECT_LT(timed([&] { parked.stop(); }), 1000ms);
    }
    {
        zivurav pulled;
        // With no client nothing is delivered, and the test fetches messages itself through pull.
        ASSERT_TRUE(pulled.start(L"s.pull", nullptr, task_general, false));
        unsigned b = 0, o = 0;
        EXPECT_FALSE(pulled.pull(b, o, 0));
        // A failed pull overwrites the block id, which was 0 before the call.
        EXPECT_EQ(b, 0xFFFFFFFFu);
        ASSERT_TRUE(send_one(L"s.pull", 9));
        ASSERT_TRUE(pulled.pull(b, o, 100));
        message m(b, o);
        EXPECT_EQ(m.size(), 9u);
        EXPECT_LT(timed([&] { pulled.stop(); }), 1000ms);
        // No receive thread exists here to take a stop marker, so one posted by stop would show up
        // as a depth of 1.
        EXPECT_EQ(address(L"s.pull").queue_depth(), 0) << "no marker left behind";
    }
    zivurav stopped;
    EXPECT_LT(timed([&] { stopped.stop(); }), 100ms);
}

TEST_F(kc3_test, start_on_a_queue_that_cannot_be_opened_stays_stopped)
{
    collector c;
    zivurav r;
    const std::wstring too_long(300, L'q');
    EXPECT_FALSE(r.start(too_long.c_str(), &c, task_general, false));
    EXPECT_EQ(r.name(), nullptr);
    EXPECT_FALSE(r.has_thread());
}

TEST_F(kc3_test, a_stale_stop_marker_is_ignored_and_the_alive_marker_rearms)
{
    server* q = get_server(L"marks");
    ASSERT_TRUE(q);
    // Queued before the receiver exists. If the receiver obeyed it, the message of size 5 further
    // down would not be delivered.
    ASSERT_TRUE(q->post(stop_marker));
    collector c;
    zivurav r;
    ASSERT_TRUE(r.start(L"marks", &c, task_general, false));
    // Start marks the queue alive; the marker, posted once the flag is
    // cleared, must set it again before the message behind it arrives.
    q->set_alive(false);
    ASSERT_TRUE(q->post(alive_marker));
    ASSERT_TRUE(send_one(L"marks", 5));
    // The message lies behind the alive marker, so once it is delivered the marker has been
    // handled and the flag can be checked without another wait.
    ASSERT_TRUE(c.wait_for(1));
    EXPECT_TRUE(q->is_server_alive()) << "the alive marker was taken after the flag was cleared";
    r.stop();
    q->release();
}

TEST_F(kc3_test, multi_receiver_serves_many_queues_on_one_thread)
{
    collector c;
    multi_zivurav m;
    ASSERT_TRUE(m.start(L"multi", task_video));
    EXPECT_FALSE(m.add_server(L"x", nullptr, false));
    // One queue more than fits. add_server returns true even for the last, because the limit is
    // applied later on the thread and shows only in active_count and in mq32 not being alive.
    for (int k = 0; k < 33; ++k) ASSERT_TRUE(m.add_server(L"mq" + std::to_wstring(k), &c, false));
    ASSERT_TRUE(m.add_server(L"mq0", &c, false)) << "a duplicate is dropped on the thread";
    ASSERT_TRUE(m.remove_server(L"not.there"));
    ASSERT_TRUE(send_one(L"mq0", 1));
    // mq31 is the last queue that fits, so its delivery proves the thread has got that far through
    // the additions.
    ASSERT_TRUE(send_one(L"mq31", 2));
    ASSERT_TRUE(c.wait_for(2));
    EXPECT_EQ(m.active_count(), size_t(multi_zivurav::max_servers));
    EXPECT_FALSE(address(L"mq32").is_alive()) << "the 33rd was never added";
    EXPECT_TRUE(address(L"mq5").is_alive());
    ASSERT_TRUE(m.remove_server(L"mq5"));
    ASSERT_TRUE(send_one(L"mq1", 3));
    ASSERT_TRUE(c.wait_for(3));
    EXPECT_FALSE(address(L"mq5").is_alive());
    // Held until the end of the test, through m.stop() as well, so no message for c may be
    // outstanding here: its delivery would block on this lock.
    std::lock_guard<std::mutex> l(c.lock);
    EXPECT_EQ(c.got[2].first, L"mq1");
    EXPECT_EQ(c.got[2].second, 3u);
    EXPECT_LT(timed([&] { m.stop(); }), 1000ms);
}

// Values put into a ring without the message-posted event (by a process that
// died between the two, or one scribbling on the block) are noticed within
// about a second by a waiting receiver of either kind and by a pull, so a
// fresh writer's message behind them is not held up for a whole idle wait.
TEST_F(kc3_test, values_in_a_ring_without_the_posted_event_are_noticed_within_a_second)
{
    // Sixteen values that can name messages (of a block nobody made), in the
    // slots from the read index on: a full ring, as valid posts leave it.
    const auto plant = [](const wchar_t* name) {
        server* q = get_server(name);
        ASSERT_NE(q, nullptr);
        auto* words = reinterpret_cast<std::atomic<int32_t>*>(q->block());
        auto* slots = reinterpret_cast<std::atomic<uint64_t>*>(q->block() + 32);
        const int r = words[0].load();
        // Fills slots circularly: with a read index of 14, k = 0 goes to slot 14 and k = 2 to slot
        // 0. The upper half of each value is block 5000, the lower half an offset from 128 up to
        // 608. Neither the indices nor the event are touched.
        for (int k = 0; k < ring_slots; ++k)
            slots[(r + k) % ring_slots].store(uint64_t(5000) << 32 | uint32_t(128 + 32 * k));
        q->release();
    };
    // From the planting to the delivery of the message a fresh writer sends.
    const auto delay = [&](const wchar_t* name, collector& c) {
        plant(name);
        const auto start = std::chrono::steady_clock::now();
        message m(77, message_type_raw);
        // The planted values fill the ring, so sending can fail until the receiver has drained
        // some; the retries count towards the measured delay.
        while (!m.send(name, 200) && std::chrono::steady_clock::now() - start < 8s) {
        }
        // Waits by size, since planted values that reach the collector are recorded with size 0
        // and would satisfy a wait by count.
        c.wait_for_size(77, 8s);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    };
    {
        collector c;
        zivurav one;
        ASSERT_TRUE(one.start(L"ring.one", &c, task_general, false));
        ASSERT_TRUE(send_one(L"ring.one", 1));
        ASSERT_TRUE(c.wait_for(1));
        EXPECT_LT(delay(L"ring.one", c), 1500ms) << "a one-queue receiver's thread";
        one.stop();
    }
    {
        collector c;
        multi_zivurav many;
        ASSERT_TRUE(many.start(L"ring.multi", task_general));
        ASSERT_TRUE(many.add_server(L"ring.many", &c, false));
        ASSERT_TRUE(send_one(L"ring.many", 1));
        ASSERT_TRUE(c.wait_for(1));
        EXPECT_LT(delay(L"ring.many", c), 1500ms) << "a many-queue receiver's thread";
        many.stop();
    }
    // A pull that is already waiting when the values appear.
    zivurav pulled;
    ASSERT_TRUE(pulled.start(L"ring.pull", nullptr, task_general, false));
    std::thread planter([&] {
        std::this_thread::sleep_for(100ms);
        plant(L"ring.pull");
    });
    unsigned b = 0, o = 0;
    EXPECT_LT(timed([&] { EXPECT_TRUE(pulled.pull(b, o, 3000)); }), 1500ms) << "a pull";
    // pull hands out the reference without opening the message, so the id of a block that does not
    // exist comes through.
    EXPECT_EQ(b, 5000u);
    planter.join();
    pulled.stop();
}

TEST_F(kc3_test, pools_and_the_server_registry_under_many_threads)
{
    memory_pool pool(48, "threads");
    std::vector<std::thread> threads;
    std::atomic<int> same{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 2000; ++k) {
                auto* p = static_cast<int*>(pool.malloc());
                p[0] = t;
                // With four-byte ints, index 11 is the last one in 48 bytes, so the writes touch
                // both ends of the chunk and an overlap with another thread's chunk would show.
                p[11] = k;
                if (p[0] != t || p[11] != k) std::abort();
                pool.free(p);
            }
            server* s = get_server(L"shared.by.threads");
            // While s is held, a second lookup must return the same object. The releases then let
            // the entry come and go under the other threads' lookups.
            server* first = get_server(L"shared.by.threads");
            same += s == first;
            s->release();
            first->release();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(same, 4);
}
