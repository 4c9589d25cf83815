// The utilities over triggers and queues: waiting on several triggers,
// holding typed sends until a trigger fires, queues by name, and the blip
// lines of typed audio and video messages.
#include "kc3_fixture.h"
#include "received_messages.h"

#include "kelvo/ipc/address.h"
#include "kelvo/ipc/audio_message.h"
#include "kelvo/ipc/debug_blip.h"
#include "kelvo/ipc/debug_channel.h"
#include "kelvo/ipc/master_clock.h"
#include "kelvo/ipc/message.h"
#include "kelvo/ipc/multiwait.h"
#include "kelvo/ipc/queue_utilities.h"
#include "kelvo/ipc/registries.h"
#include "kelvo/ipc/server.h"
#include "kelvo/ipc/trigger.h"
#include "kelvo/ipc/trigger_sync.h"
#include "kelvo/ipc/video_message.h"

#include <cstring>
#include <vector>

using namespace Kelvo::Zuzuzerodured3;
using namespace Kelvo::Zuzuzerodured3::utilities;
using Kelvo::Zuzuzerodured3::implementation::message;
using kc3_testing::received_audio;
using kc3_testing::received_video;

namespace {

class utilities_test : public kc3_testing::kc3_test {};

// Signals a trigger the way a displaying process does.
void fire(trigger& t)
{
    // No queue or receiver takes part: displayed() signals the trigger whose id the message
    // carries.
    message m(8, implementation::message_type_raw);
    m.set_displayed_trigger(t.trigger_id());
    m.displayed();
}

// A time source the test moves by hand.
struct manual_time : time_source {
    int64_t per_second = 1000;
    int64_t ticks = 0;
    int64_t frequency() const override { return per_second; }
    int64_t now() const override { return ticks; }
    // Converts ticks to milliseconds at the current frequency: 16000000 ticks at 10000000 per
    // second give 1600.
    uint32_t tick_count() const override { return uint32_t(ticks * 1000 / per_second); }
};

// A trigger whose event could not be had.
struct eventless {
    trigger t{0};
};

}  // namespace

// any() returns the position of a signalled trigger in its argument list, or -1, and takes that
// one signal. all() takes signals only when each of its triggers has one. Signals left over from
// one check feed the next, so the order of the checks matters.
TEST_F(utilities_test, multiwait_cases)
{
    trigger a, b, c, d;
    EXPECT_EQ(multiwait::any(0, a, b), -1);
    fire(b);
    fire(c);
    EXPECT_EQ(multiwait::any(0, a, b, c), 1) << "the lowest signalled";
    EXPECT_EQ(multiwait::any(0, a, b, c), 2) << "b's signal was taken";
    EXPECT_EQ(multiwait::any(0, a, b, c), -1);
    fire(d);
    EXPECT_EQ(multiwait::any(0, a, b, c, d), 3);

    fire(a);
    fire(b);
    EXPECT_FALSE(multiwait::all(0, a, b, c)) << "c was not signalled";
    EXPECT_TRUE(multiwait::all(0, a, b)) << "nothing was taken by the failed wait";
    EXPECT_FALSE(multiwait::all(0, a, b));
    fire(a);
    EXPECT_TRUE(multiwait::all(0, a));

    // A trigger without an event can never be signalled, one trigger or many.
    eventless none;
    ASSERT_EQ(none.t.get_handle(), nullptr);
    fire(a);
    EXPECT_EQ(multiwait::any(0, none.t), -1);
    // a is signalled here, yet the call fails: one trigger without an event makes the whole wait
    // fail and leaves the other signals alone.
    EXPECT_EQ(multiwait::any(0, a, none.t), -1);
    EXPECT_FALSE(multiwait::all(0, none.t));
    EXPECT_FALSE(multiwait::all(0, a, none.t));
    EXPECT_FALSE(multiwait::all(0, none.t, a, b, c));
    EXPECT_EQ(multiwait::any(0, a), 0) << "a's signal is still there";
}

TEST_F(utilities_test, trigger_sync_holds_sends_until_the_trigger_fires)
{
    const address q(L"ts.out");
    EXPECT_EQ(queue_depth(L"ts.out"), 0u);
    // Created with new because the release() near the end gives up the last count and returns 0.
    auto* sync = new trigger_sync();
    {
        auto* video = new video::message(video::data_format_ycbcr_422_u8, 64, 16);
        auto* audio = new audio::message(48, 2);
        ASSERT_FALSE(video->error());
        ASSERT_FALSE(audio->error());
        sync->add(q, audio);
        sync->add(q, video);
        // Written after add(), and the receiver still reads 77 below, so the pending send refers
        // to the message itself and not to a copy made when it was added.
        video->ycbcr().m_data[0].y0 = 77;
        EXPECT_EQ(video->release(), 1u) << "the pending send holds a count";
        EXPECT_EQ(audio->release(), 1u);
    }  // the creator let go; the pending sends keep the messages
    EXPECT_EQ(sync->pending(), 2u);
    // With the trigger silent and false as the second argument, wait() sends nothing and keeps
    // both messages pending.
    EXPECT_FALSE(sync->wait(0, false));
    EXPECT_EQ(queue_depth(L"ts.out"), 0u);
    fire(sync->trigger());
    EXPECT_TRUE(sync->wait(1000, false));
    EXPECT_EQ(sync->pending(), 0u);
    ASSERT_EQ(queue_depth(L"ts.out"), 2u);
    {
        auto* s = implementation::get_server(L"ts.out");
        // An entry packs the block id in its upper 32 bits and the offset in its lower 32. Audio
        // was added first, yet video comes out first.
        const uint64_t first = s->take();
        const uint64_t second = s->take();
        s->release();
        received_video v(uint32_t(first >> 32), uint32_t(first));
        ASSERT_FALSE(v.error()) << "video before audio";
        EXPECT_EQ(v.xres(), 64);
        EXPECT_EQ(v.ycbcr().m_data[0].y0, 77);
        received_audio a(uint32_t(second >> 32), uint32_t(second));
        ASSERT_FALSE(a.error());
        EXPECT_EQ(a.no_channels(), 2);
    }
    EXPECT_EQ(queue_depth(L"ts.out"), 0u);

    // wait(0, true) sends without the trigger and reports that it did not fire;
    // flush drops, and both give the held count back.
    audio::message m(16, 1);
    sync->add(q, &m);
    // A null message adds nothing: only one entry reaches the queue below.
    sync->add(q, static_cast<const audio::message*>(nullptr));
    EXPECT_EQ(m.refcount(), 2u);
    EXPECT_FALSE(sync->wait(0, true));
    EXPECT_EQ(queue_depth(L"ts.out"), 1u);
    EXPECT_EQ(m.refcount(), 1u);
    sync->add(q, &m);
    sync->flush();
    EXPECT_EQ(m.refcount(), 1u);
    // flush() drops only pending sends. The entry that wait(0, true) already put in the queue
    // stays.
    EXPECT_EQ(queue_depth(L"ts.out"), 1u);
    // Emptied here so that the final depth of 0 shows that release() sent nothing.
    flush_queue(L"ts.out");

    // What is still pending when the object goes is released, not sent.
    sync->add(q, &m);
    EXPECT_EQ(sync->release(), 0);
    EXPECT_EQ(m.refcount(), 1u);
    EXPECT_EQ(queue_depth(L"ts.out"), 0u);
}

TEST_F(utilities_test, queues_by_name)
{
    EXPECT_EQ(queue_depth(L"nobody.uses.this"), 0u);
    EXPECT_FALSE(is_server_alive(L"nobody.uses.this"));
    message m(4, implementation::message_type_raw);
    // Nobody reads this queue, so it fills up: 20 sends leave 16 entries.
    for (int i = 0; i < 20; ++i) m.send(L"qu.full", 0);
    EXPECT_EQ(queue_depth(L"qu.full"), 16u);
    flush_queue(L"qu.full");
    EXPECT_EQ(queue_depth(L"qu.full"), 0u);
    flush_queue(L"never.opened");
}

TEST_F(utilities_test, blips_from_typed_messages)
{
    debug::pull viewer(L"KC3.debug", true);
    manual_time time;
    set_blip_time_source(&time);
    // Collects lines until a pull comes back empty, and releases each message once its text is
    // copied.
    auto lines = [&viewer] {
        std::vector<std::wstring> got;
        while (const debug::message* line = viewer(200)) {
            got.push_back(line->content_text());
            line->release();
        }
        return got;
    };

    audio::message loud(480, 2), alternating(480, 2), quiet_left(480, 2), empty(0, 1);
    ASSERT_FALSE(loud.error());
    for (int i = 0; i < 480; ++i) {
        loud.audio()(0, i) = 0.6f;
        alternating.audio()(0, i) = i % 2 ? -0.6f : 0.6f;
        quiet_left.audio()(0, i) = 0.0f;
        quiet_left.audio()(1, i) = 1.0f;
    }
    // Views channel 1 of quiet_left, the one filled with 1.0, as its own channel 0.
    audio::message right_of_quiet(&quiet_left, 1, 1, 0, 480, 0);
    ASSERT_FALSE(right_of_quiet.error());

    time.ticks = 5000;  // the first blip sets the origin
    EXPECT_TRUE(debug_blip(L"blip", &loud));
    time.ticks += 1050;
    EXPECT_TRUE(debug_blip(L"blip", &alternating)) << "magnitudes count";
    EXPECT_FALSE(debug_blip(L"blip", &quiet_left)) << "only channel 0 counts";
    EXPECT_FALSE(debug_blip(L"blip", &empty));
    // The clock now stands at 130999. Less the origin of 5000 that is 125999, printed as 125.999.
    time.ticks += 124949;
    EXPECT_TRUE(debug_blip(L"blip", &right_of_quiet)) << "channel 0 of a reference is the referenced channel";
    EXPECT_FALSE(debug_blip(L"blip", static_cast<const audio::message*>(nullptr)));

    // 1080p: the byte at 1921 of row 540, the luma of pixel 960.
    video::message frame(video::data_format_ycbcr_422_u8, 1920, 1080);
    ASSERT_FALSE(frame.error());
    ASSERT_EQ(frame.ycbcr().m_stride_in_bytes, 3840);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(frame.ycbcr().m_data);
    std::memset(bytes, 16, size_t(3840) * 1080);
    EXPECT_FALSE(debug_blip(L"blip", &frame));
    bytes[size_t(540) * 3840 + 1921] = 200;
    // The clock moves back here but the origin remains 5000, so the line reads 1.600.
    time.ticks = 5000 + 1600;
    EXPECT_TRUE(debug_blip(L"blip", &frame));
    // 128 is not enough for a blip, while 129 is further down, so the luma has to exceed 128.
    bytes[size_t(540) * 3840 + 1921] = 128;
    bytes[size_t(540) * 3840 + 1923] = 255;  // the next pixel does not count
    bytes[size_t(539) * 3840 + 1921] = 255;  // nor the row above
    EXPECT_FALSE(debug_blip(L"blip", &frame));
    video::message planar(video::data_format_y_u8_cbcr_u8_420, 1920, 1080);
    ASSERT_FALSE(planar.error());
    std::memset(planar.y().m_data, 255, size_t(planar.y().m_stride_in_bytes) * 1080);
    EXPECT_FALSE(debug_blip(L"blip", &planar)) << "no packed 4:2:2 plane";

    // Calls that returned false leave no line, so just the four successful blips appear, in call
    // order.
    EXPECT_EQ(lines(), (std::vector<std::wstring>{L"AUD : 0.000", L"AUD : 1.050", L"AUD : 125.999", L"VID : 1.600"}));

    // Milliseconds are rounded from ticks at the source's own frequency.
    manual_time fine;
    fine.per_second = 10000000;
    // A new source starts a new origin, which is why the next line reads 0.000 again.
    set_blip_time_source(&fine);
    bytes[size_t(540) * 3840 + 1921] = 129;
    EXPECT_TRUE(debug_blip(L"blip", &frame));
    // 15995001 ticks are 1599.5001 ms, which round up to 1600.
    fine.ticks = 16000000 - 4999;
    EXPECT_TRUE(debug_blip(L"blip", &frame));
    // 584999 ticks are 58.4999 ms, which round down to 58.
    fine.ticks = 590000 - 5001;
    EXPECT_TRUE(debug_blip(L"blip", &loud));
    EXPECT_EQ(lines(), (std::vector<std::wstring>{L"VID : 0.000", L"VID : 1.600", L"AUD : 0.058"}));
    // The source is a local object, so the pointer to it is dropped before it goes out of scope.
    set_blip_time_source(nullptr);
}
