// The synchroniser between a real receiver and the ZAV test source on
// loopback: the application pulls the source's frames at its own pace and
// every buffer it lent goes back.
#include "include/zav_recv.h"
#include "recv/receiver/framesync/tests/app_callbacks.h"
#include "tools/zav-test-source/test_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace Zurudezave::ZAV::Zivurav::framesync {
namespace {

TEST(framesync_with_a_receiver, frames_of_the_test_source_are_pulled_and_every_buffer_goes_back)
{
    TestSource::source_settings settings;
    // Port 0 lets the system pick a free port, so runs do not collide; the chosen one is read back
    // below for the address.
    settings.port = 0;
    settings.bind_address = "127.0.0.1";
    settings.width = 160;
    settings.height = 96;
    settings.log = false;
    std::string error;
    auto source = TestSource::source::start(settings, &error);
    ASSERT_TRUE(source) << error;

    testing::app_callbacks app;
    // Room for 4 MiB, set before the receiver exists: requests hand out a pointer into this
    // vector, and a later resize could move it under a frame being written.
    app.video_buffer.resize(4u << 20);
    ZAV_recv_framesync* fs = ZAV_recv_framesync_create(&app);
    ASSERT_NE(fs, nullptr);
    // Kept in a named string because the settings below hold only a pointer to its characters.
    const std::string address = "127.0.0.1:" + std::to_string(source->port());
    ::ZAV_recv_create_settings create{nullptr, address.c_str(), fs, 0, "framesync"};
    ZAV_recv_instance_t handle = nullptr;
    ASSERT_TRUE(ZAV_recv_create(&handle, &create));

    // A set, because pulling faster than the source returns the same frame again; five entries
    // mean five different frames. The deadline ends the loop if the source delivers nothing.
    std::set<uintptr_t> shown;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shown.size() < 5 && std::chrono::steady_clock::now() < end) {
        video_frame_info out{};
        if (const uintptr_t token = ZAV_recv_framesync_zivurav_video(fs, &out, 0)) {
            EXPECT_EQ(out.xres, 160);
            EXPECT_EQ(out.yres, 96);
            shown.insert(token);
            // Each successful pull needs its own free, also when it returned a token already seen.
            ZAV_recv_framesync_zivurav_video_free(fs, token);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(shown.size(), 5u);
    {
        std::lock_guard g(app.lock);
        EXPECT_GE(app.connection_states, 1);
    }

    // The receiver goes first because it calls into fs. Once it is gone no more tokens are given,
    // so the counter can be read without the lock, and destroying fs then returns what it still
    // holds.
    ZAV_recv_destroy(handle);
    source->stop();
    const uintptr_t given = app.next_token - 1;
    ZAV_recv_framesync_destroy(fs);
    std::lock_guard g(app.lock);
    EXPECT_EQ(app.video_dones.size(), given) << "each lent buffer is released once";
    std::set<uintptr_t> released;
    for (const auto& d : app.video_dones) released.insert(d.token);
    // Equal sizes of list and set rule out one token released twice standing in for another that
    // was never released.
    EXPECT_EQ(released.size(), given);
}

TEST(framesync_with_a_receiver, the_test_sources_tone_is_pulled_from_the_synchronisers_own_buffers)
{
    TestSource::source_settings settings;
    settings.port = 0;
    settings.bind_address = "127.0.0.1";
    settings.width = 160;
    settings.height = 96;
    settings.log = false;
    settings.audio = TestSource::e_audio::fowt;
    std::string error;
    auto source = TestSource::source::start(settings, &error);
    ASSERT_TRUE(source) << error;

    testing::app_callbacks app;
    app.video_buffer.resize(4u << 20);
    ZAV_recv_framesync* fs = ZAV_recv_framesync_create_v3(&app, 48000);
    ASSERT_NE(fs, nullptr);
    const std::string address = "127.0.0.1:" + std::to_string(source->port());
    ::ZAV_recv_create_settings create{nullptr, address.c_str(), fs, 0, "framesync"};
    ZAV_recv_instance_t handle = nullptr;
    ASSERT_TRUE(ZAV_recv_create(&handle, &create));

    // 20 ms pulls of stereo at 48 kHz until the tone is heard.
    std::vector<float> pulled(2 * 960);
    bool heard = false;
    audio_frame_info out{};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!heard && std::chrono::steady_clock::now() < end) {
        // The first pull also tells the synchroniser which layout to produce, so silence is
        // expected until enough converted audio is queued; the loop goes on until a sample is not
        // 0.
        ZAV_recv_framesync_zivurav_audio_v2(fs, pulled.data(), 960 * 4, &out, 48000, 2, 960);
        for (float v : pulled) heard = heard || v != 0.0f;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(heard);
    // The record describes the last pull, the one in which the tone was heard.
    EXPECT_EQ(out.sample_rate, 48000);
    EXPECT_EQ(out.no_channels, 2);
    EXPECT_EQ(out.no_samples, 960);

    // Same order as above: the receiver stops calling before the synchroniser it calls is
    // destroyed.
    ZAV_recv_destroy(handle);
    source->stop();
    ZAV_recv_framesync_destroy(fs);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Zivurav::framesync
