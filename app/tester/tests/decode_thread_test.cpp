// The decode thread's gate and its hand-over of pictures to the analysis,
// over a scripted decoder. Frames reach the results only through both
// threads, so a frame kept there was decoded and matched to its record.
#include <gtest/gtest.h>

#include "app/tester/decode_session.h"
#include "app/tester/tests/latency_harness.h"

namespace latency_app {
namespace {

using namespace latency_app::testing;
using zav_fakes::fourcc_of;

TEST(must_skip_frame, by_fourcc_and_sequence) {
    struct gate_case {
        const char* fourcc;
        uint16_t last;
        bool keyframe;
        uint16_t sequence;
        bool skip;
        uint16_t last_after;
    };
    const gate_case cases[] = {
        {"UYVY", 7, false, 0, false, 0},      {"BGR ", 7, false, 0, false, 0},
        {"YA44", 7, false, 0, false, 0},      {"KVQ0", 7, false, 0, false, 0},
        {"KVQ2", 7, false, 0, false, 0},      {"KVQ3", 7, false, 0, false, 0},
        {"KVQ7", 7, false, 0, false, 0},      {"KVQ1", 7, false, 0, false, 0},
        {"KVQ4", 7, false, 0, false, 0},      {"KVQ5", 7, false, 0, true, 0},
        {"KVQ9", 7, false, 0, false, 0},      {"XYZW", 7, false, 0, true, 0},
        // Long-GOP: a keyframe always enters; otherwise only the next number.
        {"H264", 7, true, 100, false, 100},   {"H264", 10, false, 11, false, 11},
        {"H264", 10, false, 12, true, 10},    {"HEVC", 65535, false, 0, false, 0},
        {"VP90", 3, false, 3, true, 3},       {"M2V1", 3, false, 4, false, 4},
        {"AEVC", 0, false, 2, true, 0},       {"A264", 0, true, 9, false, 9},
    };
    for (const gate_case& c : cases) {
        frame_shape shape;
        std::memcpy(&shape.fourcc, c.fourcc, 4);
        shape.keyframe = c.keyframe;
        shape.sequence = c.sequence;
        std::vector<uint8_t> payload = make_payload(shape);
        payload.resize(payload.size() + 44);
        const video_frame_info info = zav_fakes::make_video_info(shape.fourcc, 64, 64, 8);
        uint16_t last = c.last;
        EXPECT_EQ(must_skip_frame(last, info, payload.data(), payload.size()), c.skip) << c.fourcc << " " << c.sequence;
        EXPECT_EQ(last, c.last_after) << c.fourcc << " " << c.sequence;
    }
    // A long-GOP payload too short for its header is skipped.
    uint16_t last = 1;
    const uint8_t few[8] = {};
    EXPECT_TRUE(must_skip_frame(last, zav_fakes::make_video_info(fourcc_of("H264"), 64, 64, 8), few, sizeof few));
}

TEST(decode_thread, enters_a_long_gop_stream_at_a_keyframe_and_leaves_it_at_a_gap) {
    latency_harness h;
    ASSERT_TRUE(h.started);
    auto h264 = [](uint16_t sequence, bool key = false) {
        frame_shape s;
        s.fourcc = fourcc_of("H264");
        s.sequence = sequence;
        s.keyframe = key;
        return s;
    };
    std::vector<int64_t> expected;
    h.send(h264(5));  // joined mid-stream
    h.send(h264(6));
    expected.push_back(h.send(h264(7, true)));
    expected.push_back(h.send(h264(8)));
    h.send(h264(10));  // 9 was lost
    h.send(h264(11));
    expected.push_back(h.send(h264(12, true)));
    expected.push_back(h.send(h264(65535, true)));
    expected.push_back(h.send(h264(0)));  // the wrap is no gap
    const int64_t last = h.send(h264(1));
    expected.push_back(last);
    ASSERT_TRUE(h.wait_kept(last));
    EXPECT_EQ(h.kept_timestamps(), expected);
    for (const kept_frame& f : h.test->kept()) EXPECT_TRUE(f.long_gop);
    const auto kept = h.test->kept();
    EXPECT_TRUE(kept[0].i_frame);
    EXPECT_FALSE(kept[1].i_frame);
    std::lock_guard<std::mutex> lock(h.script->mutex);
    EXPECT_EQ(h.script->created, 1);
    EXPECT_EQ(h.script->first_flags, Zurudezave::ZAV::Codecs::decoder_flag_licensed);
}

TEST(decode_thread, a_new_size_makes_a_new_decoder_at_its_first_keyframe) {
    latency_harness h;
    auto hevc = [](uint16_t sequence, bool key, int32_t width) {
        frame_shape s;
        s.fourcc = fourcc_of("HEVC");
        s.sequence = sequence;
        s.keyframe = key;
        s.width = width;
        return s;
    };
    const int64_t a = h.send(hevc(0, true, 64));
    const int64_t b = h.send(hevc(1, false, 64));
    h.send(hevc(2, false, 128));  // the new size before its keyframe
    const int64_t c = h.send(hevc(3, true, 128));
    const int64_t d = h.send(hevc(4, false, 128));
    ASSERT_TRUE(h.wait_kept(d));
    EXPECT_EQ(h.kept_timestamps(), (std::vector<int64_t>{a, b, c, d}));
    EXPECT_EQ(h.script->count(&decoder_script::created), 2);
    EXPECT_EQ(h.test->kept()[2].xres, 128);
}

TEST(decode_thread, a_new_test_starts_the_stream_over) {
    latency_harness h;
    auto h264 = [](uint16_t sequence, bool key) {
        frame_shape s;
        s.fourcc = fourcc_of("H264");
        s.sequence = sequence;
        s.keyframe = key;
        return s;
    };
    h.send(h264(0, true));
    ASSERT_TRUE(h.wait_kept(h.send(h264(1, false))));
    h.test->stop();
    ASSERT_TRUE(h.test->start(0));
    // The next number of the same stream, but the decode thread has not seen
    // this test's stream begin.
    h.send(h264(2, false));
    const int64_t key = h.send(h264(3, true));
    ASSERT_TRUE(h.wait_kept(key));
    EXPECT_EQ(h.kept_timestamps(), std::vector<int64_t>{key});
    EXPECT_EQ(h.script->count(&decoder_script::created), 2);
}

TEST(decode_thread, every_intra_format_the_front_end_decodes_is_measured_as_i_frames) {
    latency_harness h;
    // KVQ5, which the codec front end refuses, is never decoded.
    frame_shape refused;
    std::memcpy(&refused.fourcc, "KVQ5", 4);
    h.send(refused);
    std::vector<int64_t> expected;
    for (const char* intra : {"KVQ0", "KVQ1", "KVQ3", "KVQ4", "KVQ7", "KVQ9", "KVQ2"}) {
        frame_shape s;
        std::memcpy(&s.fourcc, intra, 4);
        expected.push_back(h.send(s));
    }
    ASSERT_TRUE(h.wait_kept(expected.back()));
    EXPECT_EQ(h.kept_timestamps(), expected);
    for (const kept_frame& f : h.test->kept()) {
        EXPECT_TRUE(f.i_frame);
        EXPECT_FALSE(f.long_gop);
    }
    EXPECT_EQ(h.script->count(&decoder_script::submitted), 7);
}

TEST(decode_thread, pictures_go_to_their_records_by_timestamp) {
    latency_harness h;
    // A decoder with a start-up delay: the first frame's picture comes out
    // with the second's, both in one drain.
    h.script->hold_back = 1;
    const int64_t a = h.send({});
    const int64_t b = h.send({});
    ASSERT_TRUE(h.wait_kept(b));
    EXPECT_EQ(h.kept_timestamps(), (std::vector<int64_t>{a, b}));

    // A picture that no pending record asked for is dropped (and freed); its
    // frame's record stays pending.
    {
        std::lock_guard<std::mutex> lock(h.script->mutex);
        h.script->stray_timestamp = 999'999;
    }
    h.send({});
    const int64_t d = h.send({});
    ASSERT_TRUE(h.wait_kept(d));
    EXPECT_EQ(h.kept_timestamps(), (std::vector<int64_t>{a, b, d}));
}

TEST(decode_thread, a_failed_fetch_ends_the_drain) {
    latency_harness h;
    {
        std::lock_guard<std::mutex> lock(h.script->mutex);
        h.script->fail_fetch = true;
    }
    // Were a failed fetch tried again, the thread would never take the next
    // frame from its queue.
    const int64_t e = h.send({});
    const int64_t f = h.send({});
    const int64_t g = h.send({});
    ASSERT_TRUE(latency_harness::wait_until([&] { return h.script->count(&decoder_script::fetches) == 3; }));
    EXPECT_EQ(h.script->count(&decoder_script::submitted), 3);
    EXPECT_TRUE(h.test->kept().empty());
    {
        std::lock_guard<std::mutex> lock(h.script->mutex);
        h.script->fail_fetch = false;
    }
    // The pictures still in the decoder come out with the next frame's and
    // find their records.
    const int64_t next = h.send({});
    ASSERT_TRUE(h.wait_kept(next));
    EXPECT_EQ(h.kept_timestamps(), (std::vector<int64_t>{e, f, g, next}));
}

TEST(decode_thread, a_frame_no_decoder_takes_reaches_nothing) {
    latency_harness h;
    {
        std::lock_guard<std::mutex> lock(h.script->mutex);
        h.script->refuse = true;
    }
    h.send({});
    h.send({});
    ASSERT_TRUE(latency_harness::wait_until([&] { return h.script->count(&decoder_script::submitted) == 2; }));
    // Both tries (licensed, then none) for the first frame; none for the
    // second, whose format is unchanged.
    EXPECT_EQ(h.script->count(&decoder_script::created), 2);
    {
        std::lock_guard<std::mutex> lock(h.script->mutex);
        h.script->refuse = false;
    }
    frame_shape bigger;
    bigger.width = 128;
    const int64_t kept = h.send(bigger);
    ASSERT_TRUE(h.wait_kept(kept));
    EXPECT_EQ(h.kept_timestamps(), std::vector<int64_t>{kept});
}

TEST(decode_thread, frames_without_a_picture_are_held_in_a_bounded_list) {
    latency_harness h;
    {
        std::lock_guard<std::mutex> lock(h.script->mutex);
        h.script->no_pictures = true;
    }
    const int sent = static_cast<int>(max_pending_records) + 8;
    for (int i = 0; i < sent; ++i) h.send({});
    // The thread counts a drop once the decoder has returned the frame, so
    // the count itself is waited for, not the decoder's.
    ASSERT_TRUE(latency_harness::wait_until([&] {
        return h.script->count(&decoder_script::submitted) == sent && h.test->pending_dropped() >= 8;
    }));
    EXPECT_EQ(h.test->pending_dropped(), 8u);
    EXPECT_TRUE(h.test->kept().empty());
    // One frame more, whose picture comes: once it is kept, the thread is done
    // with every frame before it, and the list, still full, has let one more go.
    {
        std::lock_guard<std::mutex> lock(h.script->mutex);
        h.script->no_pictures = false;
    }
    const int64_t last = h.send({});
    ASSERT_TRUE(h.wait_kept(last));
    EXPECT_EQ(h.test->pending_dropped(), 9u);
    EXPECT_EQ(h.kept_timestamps(), std::vector<int64_t>{last});
}

}  // namespace
}  // namespace latency_app
