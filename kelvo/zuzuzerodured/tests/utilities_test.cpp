// The utilities over triggers and queues: waiting on several triggers,
// holding sends until a trigger fires, queues by name, and the blip lines.
#include "kc3_fixture.h"

#include "kelvo/zuzuzerodured/address.h"
#include "kelvo/zuzuzerodured/debug_blip.h"
#include "kelvo/zuzuzerodured/debug_channel.h"
#include "kelvo/zuzuzerodured/message.h"
#include "kelvo/zuzuzerodured/multiwait.h"
#include "kelvo/zuzuzerodured/queue_utilities.h"
#include "kelvo/zuzuzerodured/registries.h"
#include "kelvo/zuzuzerodured/server.h"
#include "kelvo/zuzuzerodured/trigger.h"
#include "kelvo/zuzuzerodured/trigger_sync.h"

#include <memory>
#include <vector>

using namespace Kelvo::Zuzuzerodured3;
using namespace Kelvo::Zuzuzerodured3::utilities;
using Kelvo::Zuzuzerodured3::implementation::message;

namespace {

class utilities_test : public kc3_testing::kc3_test {};

// Signals a trigger the way a displaying process does.
void fire(trigger& t)
{
    message m(8, implementation::message_type_raw);
    // displayed() takes no argument, so the message has to carry the trigger's id before the call.
    m.set_displayed_trigger(t.trigger_id());
    m.displayed();
}

// A trigger whose event could not be had.
struct eventless {
    // Id 0 gives a trigger whose handle is null, which the multiwait test asserts before relying
    // on it.
    trigger t{0};
};

}  // namespace

TEST_F(utilities_test, multiwait_cases)
{
    trigger a, b, c, d;
    // A timeout of 0 only polls, and -1 means that no trigger was signalled.
    EXPECT_EQ(multiwait::any(0, a, b), -1);
    fire(b);
    fire(c);
    // With b and c both signalled, the result is b's index 1 and only b's signal is used up. The
    // same call then finds c at index 2, and a third call finds nothing.
    EXPECT_EQ(multiwait::any(0, a, b, c), 1) << "the lowest signalled";
    EXPECT_EQ(multiwait::any(0, a, b, c), 2) << "b's signal was taken";
    EXPECT_EQ(multiwait::any(0, a, b, c), -1);
    fire(d);
    EXPECT_EQ(multiwait::any(0, a, b, c, d), 3);

    fire(a);
    fire(b);
    // The signal c got earlier was used up by the second any(), so all() fails here. It must leave
    // a and b signalled, or the next line would fail too.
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
    // One trigger without an event makes the whole wait fail: a is signalled, yet the answer is -1
    // and not 0.
    EXPECT_EQ(multiwait::any(0, a, none.t), -1);
    EXPECT_FALSE(multiwait::all(0, none.t));
    EXPECT_FALSE(multiwait::all(0, a, none.t));
    EXPECT_FALSE(multiwait::all(0, none.t, a, b, c));
    // Waits that failed because of the missing event must not use up a's signal, so a is still
    // found at index 0.
    EXPECT_EQ(multiwait::any(0, a), 0) << "a's signal is still there";
}

TEST_F(utilities_test, trigger_sync_holds_sends_until_the_trigger_fires)
{
    const address q(L"ts.out");
    EXPECT_EQ(queue_depth(L"ts.out"), 0u);
    // Created with new because the object deletes itself when release() brings its count to 0.
    auto* sync = new trigger_sync();
    {
        auto video = std::make_unique<message>(16, implementation::message_type_video);
        auto audio = std::make_unique<message>(16, implementation::message_type_audio);
        ASSERT_FALSE(video->error());
        // Audio goes in first on purpose: the check below that video comes out first then proves
        // the order of sending, not the order of adding.
        sync->add_audio(q, audio.get());
        sync->add_video(q, video.get());
        // Written after add_video(), yet the receiver must read the 7, because the held handle
        // shares the chunk and does not copy it.
        video->ptr()[0] = 7;
    }  // the creator let go; the pending sends keep the messages
    EXPECT_EQ(sync->pending(), 2u);
    // The trigger has not fired and sending anyway is off, so both messages stay pending.
    EXPECT_FALSE(sync->wait(0, false));
    EXPECT_EQ(queue_depth(L"ts.out"), 0u);
    fire(sync->trigger());
    EXPECT_TRUE(sync->wait(1000, false));
    EXPECT_EQ(sync->pending(), 0u);
    ASSERT_EQ(queue_depth(L"ts.out"), 2u);
    {
        auto* s = implementation::get_server(L"ts.out");
        // An entry packs two 32-bit numbers. The high half and the low half, in that order, open
        // the message that was sent.
        const uint64_t first = s->take();
        s->release();
        message m(uint32_t(first >> 32), uint32_t(first));
        EXPECT_EQ(m.type(), implementation::message_type_video) << "video before audio";
        EXPECT_EQ(m.ptr()[0], 7);
    }
    // The audio entry was never taken, so there is still something to flush.
    flush_queue(L"ts.out");
    EXPECT_EQ(queue_depth(L"ts.out"), 0u);

    // wait(0, true) sends without the trigger and reports that it did not fire.
    message m(4, implementation::message_type_audio);
    sync->add_audio(q, &m);
    EXPECT_FALSE(sync->wait(0, true));
    EXPECT_EQ(queue_depth(L"ts.out"), 1u);
    // flush() drops the pending message unsent, so the depth stays at the 1 left by the wait
    // before it.
    sync->add_audio(q, &m);
    sync->flush();
    EXPECT_EQ(queue_depth(L"ts.out"), 1u);
    // A result of 0 means that the object is gone, so sync must not be used after this.
    EXPECT_EQ(sync->release(), 0);
}

TEST_F(utilities_test, queues_by_name)
{
    EXPECT_EQ(queue_depth(L"nobody.uses.this"), 0u);
    EXPECT_FALSE(is_server_alive(L"nobody.uses.this"));
    message m(4, implementation::message_type_raw);
    // Twenty sends leave 16 entries, so the last four do not add to the depth.
    for (int i = 0; i < 20; ++i) m.send(L"qu.full", 0);
    EXPECT_EQ(queue_depth(L"qu.full"), 16u);
    flush_queue(L"qu.full");
    EXPECT_EQ(queue_depth(L"qu.full"), 0u);
    // Flushing a name that was never opened must simply return.
    flush_queue(L"never.opened");
}

TEST_F(utilities_test, blip_texts_and_the_centre_byte)
{
    // The fraction is padded to three digits: 1050 ticks at 1000 per second are 1 second and 50
    // ms, hence 1.050 and not 1.50.
    EXPECT_EQ(blip_content(L"AUD", 1050, 1000), L"AUD : 1.050");
    EXPECT_EQ(blip_content(L"AUD", 16000000, 10000000), L"AUD : 1.600");
    EXPECT_EQ(blip_content(L"VID", 59, 1000), L"VID : 0.059");
    EXPECT_EQ(blip_content(L"VID", 125999, 1000), L"VID : 125.999");
    // Row 540 starts at byte 540 * 3840 = 2073600. Pixel 960, at two bytes each, starts 1920 bytes
    // further on, and its second byte is the one read, giving 2075521.
    EXPECT_EQ(blip_centre_offset(3840, 1920, 1080), 1921u + 540u * 3840u);

    debug::pull viewer(L"KC3.debug", true);
    std::vector<float> loud(480, 0.6f), alternating(480), silent(480, 0.0f);
    // These samples add up to zero, so a level taken from their plain sum would miss a signal as
    // strong as the loud one.
    for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = i % 2 ? -0.6f : 0.6f;
    EXPECT_TRUE(debug_blip(L"blip", loud.data(), unsigned(loud.size())));
    EXPECT_TRUE(debug_blip(L"blip", alternating.data(), unsigned(alternating.size())));
    EXPECT_FALSE(debug_blip(L"blip", silent.data(), unsigned(silent.size())));
    EXPECT_FALSE(debug_blip(L"blip", loud.data(), 0)) << "an empty buffer";

    std::vector<uint8_t> frame(size_t(3840) * 1080, 16);
    EXPECT_FALSE(debug_blip(L"blip", frame.data(), 3840, 1920, 1080));
    // This is the offset checked above; 200 there is enough for a blip, while 16 and 128 are not.
    frame[size_t(540) * 3840 + 1921] = 200;
    EXPECT_TRUE(debug_blip(L"blip", frame.data(), 3840, 1920, 1080));
    frame[size_t(540) * 3840 + 1921] = 128;
    frame[size_t(540) * 3840 + 1923] = 255;  // the next pixel does not count
    EXPECT_FALSE(debug_blip(L"blip", frame.data(), 3840, 1920, 1080));

    std::vector<std::wstring> lines;
    // A null result ends the loop once no further line arrives. The text is stored in a string of
    // its own before the line is released.
    while (const debug::message* line = viewer(200)) {
        lines.push_back(line->content_text());
        line->release();
    }
    // One line for each call that returned true: loud, alternating and the bright centre byte. The
    // calls that returned false wrote nothing.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 6), L"AUD : ");
    EXPECT_EQ(lines[2].substr(0, 6), L"VID : ");
}
