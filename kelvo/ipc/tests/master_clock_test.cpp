/*
 * Checks when the clock starts playing, how long each message lasts on its timeline and when
 * queued messages leave. Most tests build the clock on a time source that stands still, add
 * messages, then read the entries through queued() and the timeline's end through next_time(),
 * where true selects video and false audio. The last test runs in real time and records what a
 * receiver on the same queue gets. Messages are reference counted, so tests that queue messages
 * living on the stack flush the clock before those go out of scope.
 */
#include "kelvo/ipc/master_clock.h"
#include "kelvo/ipc/typed_receivers.h"

#include "kc3_fixture.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace Kelvo::Zuzuzerodured3;
using namespace Kelvo::Zuzuzerodured3::utilities;
using kc3_testing::kc3_test;
using namespace std::chrono_literals;

namespace {

// A timeline that moves only when the test says so, in microseconds.
struct manual_time : time_source {
    // Both now() and tick_count() derive from this one value, so they cannot disagree: the
    // starting 1000000 is one second and reads as tick 1000.
    std::atomic<int64_t> t{1000000};
    int64_t frequency() const override { return 1000000; }
    int64_t now() const override { return t.load(); }
    uint32_t tick_count() const override { return uint32_t(t.load() / 1000); }
};

// The caller's hold on a new frame; the clock keeps its own reference.
struct frame {
    video::message* m;
    frame(int n, int d, int64_t t = 0) : m(new video::message(video::data_format_bgra_u8, 8, 8))
    {
        m->frame_rate() = video::frame_rate_type(n, d);
        m->time_stamp() = t;
    }
    // Drops only this holder's reference instead of deleting the message, so a frame still queued
    // on the clock outlives the temporary that created it.
    ~frame() { m->release(); }
    video::message* get() const { return m; }
    video::message* operator->() const { return m; }
};

}  // namespace

TEST(master_clock_rule, playback_starts_as_the_start_rule_says)
{
    // An empty side does not hold back a side that has reached its minimum, but a partly filled
    // one does: 8 video and 0 audio start, 8 and 3 do not. Against 4 audio, two video frames are
    // enough and one is not. After the timeout a single frame starts playback.
    struct row {
        int v, a;
        bool timed_out, starts;
    };
    // Depths 16 and 8: vmin 8, amin 4.
    const row rows[] = {
        {8, 0, false, true}, {8, 4, false, true}, {8, 1, false, false}, {8, 3, false, false},
        {0, 4, false, true}, {2, 4, false, true}, {1, 4, false, false}, {7, 3, false, false},
        {1, 0, true, true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(master_clock::start_rule(16, 8, r.v, r.a, r.timed_out), r.starts) << r.v << " " << r.a;
}

TEST_F(kc3_test, durations_dicing_and_untimeable_messages)
{
    manual_time time;
    master_clock c({L"q.clock.v"}, {L"q.clock.a"}, 4, 16, 8, nullptr, time);
    c.play();
    frame field(30000, 1001);
    field->field_type() = video::field_type_field_0;
    c.add(field.get(), nullptr, true, true);
    // A frame at 30000/1001 lasts 1001/30000 s, about 33366.7 microseconds; a single field takes
    // half of that, 16683.3, rounded to 16683.
    EXPECT_EQ(c.next_time(true), 16683);
    c.add(frame(30000, 1001).get(), nullptr, true, true);
    EXPECT_EQ(c.next_time(true), 16683 + 33367);

    audio::message long_audio(4800, 2);
    long_audio.time_stamp() = 555;
    long_audio.time_code() = 556;
    const int32_t record = 77;
    // At 48 kHz these 4800 samples last 100 ms, so they are cut into two chunks of 50 ms. Only the
    // first carries the clock entry, and the second falls due at 50000.
    c.add(&long_audio, &record, true, true);
    auto q = c.queued(false);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].samples, 2400);
    EXPECT_EQ(q[1].samples, 2400);
    EXPECT_TRUE(q[0].clock);
    EXPECT_FALSE(q[1].clock);
    EXPECT_EQ(q[0].time_stamp, 555) << "chunks keep the source's time stamp";
    EXPECT_EQ(q[1].time_stamp, 555);
    EXPECT_EQ(q[1].due, 50000);
    audio::message short_audio(2400, 2);
    c.add(&short_audio, nullptr, true, true);
    EXPECT_EQ(c.queued(false).size(), 3u) << "50 ms is queued whole";

    // Messages that cannot be timed go out at once instead of being queued.
    video::pull video_out(L"q.clock.v", false);
    audio::pull audio_out(L"q.clock.a", false);
    // A rate of 0 gives no duration to advance the timeline by. The time stamp 9 identifies this
    // frame when it is pulled, and the unchanged counts of 2 and 3 below show that neither message
    // was queued.
    c.add(frame(0, 1001, 9).get(), nullptr, true, true);
    audio::message slow(100, 1);
    slow.sample_rate() = 13;
    c.add(&slow, nullptr, true, true);
    EXPECT_EQ(c.queued(true).size(), 2u);
    EXPECT_EQ(c.queued(false).size(), 3u);
    const video::message* v = video_out(1000);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->time_stamp(), 9);
    const_cast<video::message*>(v)->release();
    const audio::message* a = audio_out(1000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->sample_rate(), 13);
    const_cast<audio::message*>(a)->release();
    c.flush();  // the queued entries hold messages of this scope
}

TEST_F(kc3_test, sync_points_fill_or_move_the_audio_timeline)
{
    struct row {
        // Duration is the inverse of the rate: 100/3 gives 3/100 s, or 30 ms, which is 0.03 *
        // 48000 = 1440 samples of silence, or 2880 at 96 kHz.
        int rate_n, rate_d;  // one video frame of this rate ahead of the audio timeline
        bool audio_queued;
        int silent_samples;  // 0: none queued
        int silent_rate;
    };
    const row rows[] = {
        {100, 3, true, 1440, 48000},   // 30 ms
        {1000, 1, true, 0, 0},         // 1 ms: 48 samples, only moved
        {50, 3, true, 0, 0},           // 60 ms: moved without silence
        {100, 3, false, 2880, 96000},  // 30 ms, nothing queued: 96 kHz, 2 channels
    };
    for (const auto& r : rows) {
        manual_time time;
        master_clock c({L"q.sync.v"}, {L"q.sync.a"}, 0, 16, 8, nullptr, time);
        c.play();
        // Having no samples, it puts an audio entry on the queue without moving the audio
        // timeline, so the gap is still the whole video frame.
        audio::message empty(0, 1);
        if (r.audio_queued) c.add(&empty, nullptr, false, true);
        c.add(frame(r.rate_n, r.rate_d).get(), nullptr, false, true);
        // Read before the sync point, because both timelines must end here afterwards, whether the
        // gap was filled with silence or skipped.
        const int64_t tv = c.next_time(true);
        const size_t before = c.queued(false).size();
        c.insert_sync_point();
        const auto q = c.queued(false);
        if (r.silent_samples) {
            ASSERT_EQ(q.size(), before + 1) << r.rate_n;
            EXPECT_EQ(q.back().samples, r.silent_samples) << r.rate_n;
            EXPECT_EQ(q.back().sample_rate, r.silent_rate) << r.rate_n;
            EXPECT_FALSE(q.back().clock);
        } else {
            EXPECT_EQ(q.size(), before) << r.rate_n;
        }
        EXPECT_EQ(c.next_time(false), tv) << r.rate_n;
        EXPECT_EQ(c.next_time(true), tv) << r.rate_n;
        // The message named empty is declared after the clock and so destroyed before it; the
        // clock has to let go of its entries first.
        c.flush();
    }
}

TEST_F(kc3_test, a_clock_only_entry_lands_on_the_later_timeline)
{
    manual_time time;
    master_clock c({L"q.only.v"}, {L"q.only.a"}, 0, 16, 8, nullptr, time);
    c.play();
    c.add(frame(100, 3).get(), nullptr, false, true);
    c.add(int64_t(5), nullptr, true);
    ASSERT_EQ(c.queued(true).size(), 2u);
    // Video ends at 30000 and audio at 0, so the entry falls due at the later of the two. It takes
    // one microsecond, which moves the video end to 30001.
    EXPECT_EQ(c.queued(true).back().due, 30000);
    EXPECT_EQ(c.next_time(true), 30001);
}

// The real clock into a receiver: in order, none early, and a pause keeps the spacing.
TEST_F(kc3_test, a_playing_clock_sends_in_due_order_and_pause_keeps_the_spacing)
{
    struct arrivals : video::receive::client {
        std::mutex lock;
        std::vector<std::pair<int64_t, std::chrono::steady_clock::time_point>> got;
        void deliver_video(const video::message* m) override
        {
            std::lock_guard<std::mutex> l(lock);
            got.emplace_back(m->time_stamp(), std::chrono::steady_clock::now());
        }
    } rec;
    // Declared after rec, so it is destroyed first and never holds a pointer to a client that is
    // gone.
    video::zivurav receiver(L"q.play", &rec, true);
    master_clock c({L"q.play"}, {}, 0, 4, 0, nullptr);
    const auto played = std::chrono::steady_clock::now();
    c.play();
    for (int k = 0; k < 6; ++k) {
        c.add(frame(100, 1, k).get(), nullptr, true, true);  // 10 ms apart
        if (k == 2) {
            c.pause();
            std::this_thread::sleep_for(30ms);
            c.play();
        }
    }
    // Polls for at most 300 * 5 ms, about 1.5 s, taking the lock only for the size check so that
    // deliveries can go on between polls.
    for (int k = 0; k < 300; ++k) {
        {
            std::lock_guard<std::mutex> l(rec.lock);
            if (rec.got.size() >= 6) break;
        }
        std::this_thread::sleep_for(5ms);
    }
    std::lock_guard<std::mutex> l(rec.lock);
    ASSERT_EQ(rec.got.size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(rec.got[k].first, int64_t(k));
        // Timeline zero is at least 8 ms before play (the start delay); none
        // arrives before its due time after that.
        EXPECT_GE(rec.got[k].second - played, 10ms * int(k) - 9ms) << k;
    }
    EXPECT_EQ(c.clock(nullptr), 5);
}
