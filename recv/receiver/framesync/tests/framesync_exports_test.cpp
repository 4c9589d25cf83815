// The synchroniser's exports: null handles everywhere, refused creation, and
// a frame and an audio block through the exported pulls.
#include "include/zav_recv.h"
#include "recv/receiver/framesync/tests/app_callbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Zurudezave::ZAV::Zivurav::framesync {
namespace {

using testing::app_callbacks;

// Compares the raw bytes, so any byte a call left unwritten shows up, whichever field it belongs
// to.
template <class T>
bool is_zero(const T& record)
{
    const T zero{};
    return std::memcmp(&record, &zero, sizeof record) == 0;
}

TEST(framesync_exports, every_export_takes_a_null_synchroniser)
{
    video_frame_info video;
    // A non-zero fill, so that finding zeros proves the call cleared the record even without a
    // synchroniser.
    std::memset(&video, 0x5a, sizeof video);
    EXPECT_EQ(ZAV_recv_framesync_zivurav_video(nullptr, &video, 0), 0u);
    EXPECT_TRUE(is_zero(video));
    EXPECT_EQ(ZAV_recv_framesync_zivurav_video(nullptr, nullptr, 1), 0u);
    ZAV_recv_framesync_zivurav_video_free(nullptr, 1);

    audio_frame_info audio;
    std::memset(&audio, 0x5a, sizeof audio);
    EXPECT_EQ(ZAV_recv_framesync_zivurav_audio(nullptr, &audio), 0u);
    EXPECT_TRUE(is_zero(audio));
    ZAV_recv_framesync_zivurav_audio_free(nullptr, 1);

    float samples[4] = {1, 1, 1, 1};
    std::memset(&audio, 0x5a, sizeof audio);
    ZAV_recv_framesync_zivurav_audio_v2(nullptr, samples, 16, &audio, 48000, 1, 4);
    EXPECT_TRUE(is_zero(audio));
    // With a null handle the record is cleared but the samples are left alone, so a caller cannot
    // count on silence here.
    EXPECT_EQ(samples[0], 1.0f);
    ZAV_recv_framesync_zivurav_audio_v2(nullptr, samples, 16, nullptr, 48000, 1, 4);
    ZAV_recv_framesync_destroy(nullptr);

    EXPECT_EQ(ZAV_recv_framesync_create(nullptr), nullptr);
    EXPECT_EQ(ZAV_recv_framesync_create_v2(nullptr, 48000), nullptr);
    EXPECT_EQ(ZAV_recv_framesync_create_v3(nullptr, 48000), nullptr);
    app_callbacks app;
    // A valid application does not help: a negative output rate is refused by itself.
    EXPECT_EQ(ZAV_recv_framesync_create_v2(&app, -1), nullptr);
    EXPECT_EQ(ZAV_recv_framesync_create_v3(&app, -48000), nullptr);

    // A live synchroniser with a null buffer, and tokens it never gave.
    ZAV_recv_framesync* fs = ZAV_recv_framesync_create_v3(&app, 48000);
    ASSERT_NE(fs, nullptr);
    std::memset(&audio, 0x5a, sizeof audio);
    // A null sample buffer on a live synchroniser behaves like the null handle above: nothing to
    // fill, and the record is zeroed.
    ZAV_recv_framesync_zivurav_audio_v2(fs, nullptr, 16, &audio, 48000, 1, 4);
    EXPECT_TRUE(is_zero(audio));
    ZAV_recv_framesync_zivurav_video_free(fs, 0);
    ZAV_recv_framesync_zivurav_video_free(fs, 99);
    ZAV_recv_framesync_zivurav_audio_free(fs, 0);
    ZAV_recv_framesync_zivurav_audio_free(fs, 99);
    EXPECT_EQ(ZAV_recv_framesync_zivurav_audio(fs, &audio), 0u) << "no whole blocks in own-buffer mode";
    ZAV_recv_framesync_destroy(fs);
}

TEST(framesync_exports, a_frame_and_an_audio_block_through_the_exports)
{
    app_callbacks app;
    // This creation gives application-buffer mode, in which audio is pulled as whole blocks; the
    // v3 creation above gives own-buffer mode, in which that pull returns 0.
    ZAV_recv_framesync* fs = ZAV_recv_framesync_create(&app);
    ASSERT_NE(fs, nullptr);
    ZAV_recv_callbacks* callbacks = fs;  // what the application passes to ZAV_recv_create

    video_frame_info info{};
    info.size = 80;
    info.xres = 8;
    info.yres = 8;
    info.frame_rate_n = 30;
    info.frame_rate_d = 1;
    int fourcc = 0, stride = 0;
    void* buffer = nullptr;
    const uintptr_t token = callbacks->video_request(&info, &fourcc, &stride, &buffer);
    ASSERT_NE(token, 0u);
    // The application's buffer and token are handed through unchanged, which is why the pull below
    // can be compared with the same token.
    EXPECT_EQ(buffer, app.video_buffer.data());
    callbacks->video_done(token, false, &info);
    video_frame_info out{};
    // The first frame is due at once, so no waiting is needed between its completion and the pull.
    EXPECT_EQ(ZAV_recv_framesync_zivurav_video(fs, &out, 0), token);
    EXPECT_EQ(out.xres, 8);
    ZAV_recv_framesync_zivurav_video_free(fs, token);

    audio_frame_info a{48, 0, 'F' | ('L' << 8) | ('T' << 16) | (uint32_t('p') << 24), 480, 2, 48000, 0, 0, nullptr};
    const uintptr_t block = callbacks->audio_request(&a, &fourcc, &stride, &buffer);
    ASSERT_NE(block, 0u);
    // Two channels of 480 samples at 4 bytes each, the size the request above described.
    std::memset(buffer, 0, 480 * 2 * 4);
    callbacks->audio_done(block, false, &a);
    audio_frame_info pulled{};
    const uintptr_t t = ZAV_recv_framesync_zivurav_audio(fs, &pulled);
    // Only checked for being non-zero: the block filled above belongs to the synchroniser, while
    // the pulled one is lent by the application and has a token of its own.
    EXPECT_NE(t, 0u);
    EXPECT_EQ(pulled.no_channels, 2);
    ZAV_recv_framesync_zivurav_audio_free(fs, t);

    callbacks->connection_state(true);
    EXPECT_EQ(app.connection_states, 1);
    // The application ignores this call, so the line shows no more than that it can be made.
    callbacks->source_version("1", "x");
    ZAV_recv_framesync_destroy(fs);
    // One entry in the list means the frame went back exactly once, counting both the free above
    // and the destroy.
    EXPECT_EQ(app.released_video(), std::vector<uintptr_t>{token});
}

}  // namespace
}  // namespace Zurudezave::ZAV::Zivurav::framesync
