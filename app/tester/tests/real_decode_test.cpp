// The latency test over the real decode path: H.264 from the test source's
// encoder, decoded through the codec factory (FFmpeg), and the intra FourCCs
// from its intra encoder, decoded by our own codec; shrunk and tracked for
// real. Each frame shows the colour of the flip just before it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/tester/latency_results.h"
#include "app/tester/latency_tester.h"
#include "app/tester/receiver.h"
#include "app/tester/tests/fakes/fake_receive.h"
#include "app/tester/tests/recording_window.h"
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"
#include "tools/zav-test-source/h264_encoder.h"
#include "tools/zav-test-source/kvq2_encoder.h"
#include "platform/testing/settings_sandbox.h"

namespace latency_app {
namespace {

namespace source = Zurudezave::ZAV::TestSource;
using testing::recording_window;

// Sends `frames` pictures of alternate colours through a latency test, one at
// a time after its flip, and checks that every flip was detected; returns the
// test's results. `encode(i, red)` gives frame i.
template <class Encode>
std::unique_ptr<results> run_flips(int frames, std::uint32_t fourcc, int width, int height, Encode encode) {
    zav_fakes::reset_receive_fakes();
    recording_window window;
    receiver rx(&window);
    ZAV_recv_create_settings settings{"HOST (src)", "zav://127.0.0.1:5960", &rx, 0, "tester"};
    EXPECT_TRUE(ZAV_recv_create(&rx.instance, &settings));
    zav_fakes::fake_receiver* fake = zav_fakes::receiver_of(rx.instance);
    fake->report_connection(true);
    std::unique_ptr<results> taken;
    {
        latency_tester test(&window, &rx, 0x00FF00, 0x0000FF);
        EXPECT_TRUE(test.start(0));
        for (int i = 0; i < frames; ++i) {
            const bool red = i % 2 == 0;
            test.flip(red);
            const source::encoded_frame f = encode(i, red);
            EXPECT_FALSE(f.payload.empty());
            video_frame_info info =
                zav_fakes::make_video_info(fourcc, width, height, static_cast<uint32_t>(f.payload.size()), i + 1);
            EXPECT_TRUE(fake->deliver_video(info, f.payload).completed);
            // One frame at a time, so that each is analysed under its own flip.
            if (!window.wait_for(static_cast<size_t>(2 + i))) {
                ADD_FAILURE() << "frame " << i;
                break;
            }
        }
        taken = test.stop();
    }
    rx.disconnect();
    zav_fakes::reset_receive_fakes();

    const auto sent = window.sent();
    EXPECT_EQ(sent.size(), static_cast<size_t>(frames + 2));  // connected, detections, lost
    for (int i = 0; i < frames && 1 + i < static_cast<int>(sent.size()); ++i)
        EXPECT_EQ(sent[1 + i].wparam, notify_wparam(notify_code_detection, i % 2 == 0 ? 1 : 0)) << i;
    return taken;
}

void fill_flip_colour(const source::planes_420& p, bool red) { source::fill_solid(p, red ? 0xFF0000 : 0x00FF00); }

TEST(real_decode, every_flip_is_detected_in_decoded_h264) {
    // Wider than 1920 with more pixels than 1080p, so the analysis shrinks.
    constexpr int width = 2560, height = 1088, frames = 8;
    std::string error;
    auto encoder = source::h264_encoder::open("", width, height, 30, 1, &error);
    if (!encoder) GTEST_SKIP() << "no H.264 encoder: " << error;

    const std::unique_ptr<results> taken =
        run_flips(frames, zav_fakes::fourcc_of("H264"), width, height, [&](int i, bool red) {
            return encoder->encode([red](const source::planes_420& p) { fill_flip_colour(p, red); }, i == 0,
                                   static_cast<uint16_t>(i));
        });
    auto* kept = dynamic_cast<latency_results*>(taken.get());
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->frames().size(), static_cast<size_t>(frames));
    EXPECT_EQ(kept->ticks().size(), static_cast<size_t>(frames));
    EXPECT_TRUE(kept->frames()[0]->i_frame);
    EXPECT_EQ(kept->frames()[0]->decoded.xres, 1920);
    EXPECT_EQ(kept->frames()[0]->decoded.yres, 816);
    EXPECT_EQ(kept->gop_sizes().size(), 1u);
}

// Intra frames of every FourCC the decode gate takes, also those with alpha
// and KVQ4, are measured: each is a key picture, and each flip is seen.
TEST(real_decode, every_flip_is_detected_in_decoded_intra_frames) {
    ASSERT_TRUE(vantrel::init_intra_decoding());
    constexpr int width = 1280, height = 720, frames = 4;
    for (const char mode : {'4', '1', '9'}) {
        const std::string name = std::string("KVQ") + mode;
        SCOPED_TRACE(name);
        std::string error;
        auto encoder = source::kvq2_encoder::open(width, height, &error, mode);
        ASSERT_TRUE(encoder) << error;
        ASSERT_EQ(encoder->fourcc(), zav_fakes::fourcc_of("KVQ0") + (uint32_t(mode - '0') << 24));

        const std::unique_ptr<results> taken =
            run_flips(frames, encoder->fourcc(), width, height, [&](int i, bool red) {
                return encoder->encode([red](const source::planes_420& p) { fill_flip_colour(p, red); }, true,
                                       static_cast<uint16_t>(i));
            });
        auto* kept = dynamic_cast<latency_results*>(taken.get());
        ASSERT_NE(kept, nullptr);
        ASSERT_EQ(kept->frames().size(), static_cast<size_t>(frames));
        for (const auto& frame : kept->frames()) EXPECT_TRUE(frame->i_frame);
        EXPECT_EQ(kept->frames()[0]->decoded.xres, width);
    }
}

}  // namespace
}  // namespace latency_app
