// The audio half: rate control and its targets, application-buffer and
// own-buffer delivery, channel mapping, silence, and refused sizes.
#include "recv/receiver/framesync/audio_block.h"
#include "recv/receiver/framesync/rate_control.h"
#include "recv/receiver/framesync/tests/app_callbacks.h"
#include "recv/receiver/framesync/zav_recv_framesync_impl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace Zurudezave::ZAV::Zivurav::framesync {
namespace {

using testing::app_callbacks;

// The first character sits in the lowest byte; the cast makes the whole expression unsigned.
constexpr uint32_t fltp = 'F' | ('L' << 8) | ('T' << 16) | (uint32_t('p') << 24);

TEST(rate_control, at_target_there_is_no_correction_and_fifty_percent_over_reads_48048)
{
    double e = 0;
    // Queued equal to target gives a relative error of exactly 0, so the comparison can be exact.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(rate_correction(app_buffer_rate_control, e, 1600, 1600), 0.0);
    EXPECT_EQ(std::lround(corrected_rate(0.0, 48000)), 48000);

    double x = 0;
    // The relative error is (2400 - 1600) / 1600 = 0.5. With 0.99 of the old value kept per call,
    // 5000 calls bring e within 1e-9 of it, and x becomes 8 * 0.125 * 0.001 = 0.001, or 48 samples
    // a second at 48000.
    for (int i = 0; i < 5000; ++i) x = rate_correction(app_buffer_rate_control, e, 2400, 1600);
    EXPECT_NEAR(e, 0.5, 1e-9);
    EXPECT_NEAR(x, 0.001, 1e-9);
    EXPECT_EQ(std::lround(corrected_rate(x, 48000)), 48048);

    // The correction is limited either way, by mode.
    e = 0;
    // The relative error is 61.5, so the first call already smooths to 6.15 and its cube is far
    // past the limit of 0.01.
    for (int i = 0; i < 100; ++i) x = rate_correction(own_buffer_rate_control, e, 100000, 1600);
    EXPECT_EQ(x, 0.01);
    e = 0;
    // An empty queue is an error of -1, which settles towards x = -0.008, just past the limit of
    // -0.0075. The slow smoothing needs several hundred calls to get there; after 100, e would be
    // only about -0.63.
    for (int i = 0; i < 1000; ++i) x = rate_correction(app_buffer_rate_control, e, 0, 1600);
    EXPECT_EQ(x, -0.0075);
}

// Holds the application and a synchroniser with a clock fixed at 0. app is declared first so that
// it outlives fs, whose destruction still calls audio_done on it. app is not reset by make, so its
// tokens and done calls add up over several synchronisers in one test.
struct audio_fixture : ::testing::Test {
    app_callbacks app;
    std::unique_ptr<zav_recv_framesync_impl> fs;

    void make(e_audio_mode mode, int rate)
    {
        // The new synchroniser is created before reset destroys the old one, which then gives its
        // blocks back to the same app.
        fs.reset(zav_recv_framesync_impl::create(&app, mode, rate, [] { return int64_t(0); }));
        ASSERT_TRUE(fs);
    }
    // One block through the synchroniser's request and done; channel k holds
    // value(k, i) at sample i.
    template <class F>
    bool deliver(int channels, int samples, int rate, F value, const char* metadata = nullptr)
    {
        // The timecode of 5 is what the pull tests look for in the record they get back.
        audio_frame_info info{48, 0, fltp, samples, channels, rate, 5, 7, metadata};
        int fourcc = 0, stride = 0;
        void* buffer = nullptr;
        const uintptr_t token = fs->audio_request(&info, &fourcc, &stride, &buffer);
        // False means the request itself was refused. True says only that the block was completed,
        // not that it was queued: it may still be dropped, for instance for its rate.
        if (!token) return false;
        EXPECT_EQ(uint32_t(fourcc), fltp);
        // The stride is the bytes of one channel: the channels lie one after another, so channel k
        // starts at float k * samples.
        EXPECT_EQ(stride, samples * 4);
        float* b = static_cast<float*>(buffer);
        for (int k = 0; k < channels; ++k)
            for (int i = 0; i < samples; ++i) b[std::size_t(k) * samples + i] = value(k, i);
        fs->audio_done(token, false, &info);
        return true;
    }
    bool deliver_constant(int channels, int samples, int rate, float v = 0.25f)
    {
        return deliver(channels, samples, rate, [v](int, int) { return v; });
    }
};

TEST_F(audio_fixture, application_buffers_at_48k_with_rate_0_target_1600_and_run_48000_to_48000)
{
    make(e_audio_mode::application_buffers, 0);
    ASSERT_TRUE(deliver_constant(2, 1600, 48000));
    // An output rate of 0 takes over the source's rate, so both sides of the converter run at
    // 48000.
    EXPECT_EQ(fs->audio().converter_input_rate(), 48000u);
    EXPECT_EQ(fs->audio().converter_output_rate(), 48000u);
    ASSERT_EQ(app.audio_requests.size(), 1u);
    const audio_frame_info& asked = app.audio_requests[0];
    EXPECT_EQ(asked.sample_rate, 48000);
    EXPECT_EQ(asked.no_channels, 2);
    EXPECT_EQ(asked.fourcc, fltp);
    // The converter's output for one block is checked as a range around 1600, and the later checks
    // compare with the count it actually asked for.
    EXPECT_GT(asked.no_samples, 1500);
    EXPECT_LE(asked.no_samples, 1602);
    EXPECT_EQ(fs->audio().queued_samples(), asked.no_samples);

    audio_frame_info out{};
    const uintptr_t token = fs->audio().pull(&out);
    EXPECT_NE(token, 0u);
    EXPECT_EQ(out.no_samples, asked.no_samples);
    EXPECT_EQ(out.timecode, 5);
    EXPECT_EQ(fs->audio().queued_samples(), 0);
    EXPECT_EQ(fs->audio().pull(&out), 0u);
    EXPECT_EQ(out.size, 0u) << "an empty queue zeroes the record";
    // Pulling hands the block over without releasing it; the application gets its done call from
    // free, and that call carries failed = true even though the block was good.
    EXPECT_EQ(app.audio_released(), 0u);
    fs->audio().free(token);
    ASSERT_EQ(app.audio_released(), 1u);
    EXPECT_TRUE(app.audio_dones[0].failed);
    fs->audio().free(token);  // freed already: nothing
    EXPECT_EQ(app.audio_released(), 1u);

    // Another output rate converts to it.
    make(e_audio_mode::application_buffers, 44100);
    ASSERT_TRUE(deliver_constant(1, 4800, 48000));
    EXPECT_EQ(fs->audio().converter_output_rate(), 44100u);
    // 4800 samples at 48000 last a tenth of a second, which is 4410 samples at 44100.
    EXPECT_NEAR(app.audio_requests.back().no_samples, 4410, 40);
}

TEST_F(audio_fixture, application_buffers_keep_half_a_second_and_a_new_format_empties_the_queue)
{
    make(e_audio_mode::application_buffers, 0);
    // 40 blocks of 1600 are 64000 samples, while half a second is 24000 and one block may lie on
    // top, so more than 20 blocks have to go back.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(deliver_constant(2, 1600, 48000));
    EXPECT_LE(fs->audio().queued_samples(), 24000 + 1602);
    EXPECT_GT(app.audio_released(), 20u) << "the oldest blocks went back";
    const std::size_t before = app.audio_released();
    // Nothing was pulled, so the blocks not yet released are the ones still queued. The change
    // from stereo to mono releases all of them and leaves the new block alone in the queue.
    const int32_t queued_blocks = int32_t(40 - before);
    ASSERT_TRUE(deliver_constant(1, 1600, 48000));
    EXPECT_EQ(app.audio_released(), before + std::size_t(queued_blocks));
    EXPECT_LE(fs->audio().queued_samples(), 1602);

    // Another FourCC asked for: the block goes straight back.
    app.audio_fourcc = 'U' | ('Y' << 8) | ('V' << 16) | ('Y' << 24);
    const int32_t queued = fs->audio().queued_samples();
    ASSERT_TRUE(deliver_constant(1, 1600, 48000));
    EXPECT_EQ(fs->audio().queued_samples(), queued);
    EXPECT_TRUE(app.audio_dones.back().failed);
    app.audio_fourcc = 0;

    // A refused request drops the block; destroy gives every queued and
    // handed-out block back.
    app.refuse = true;
    // deliver still succeeds here, because the synchroniser accepts the source's block although
    // the application refuses to lend one for the result.
    ASSERT_TRUE(deliver_constant(1, 1600, 48000));
    app.refuse = false;
    ASSERT_TRUE(deliver_constant(1, 1600, 48000));
    audio_frame_info out{};
    EXPECT_NE(fs->audio().pull(&out), 0u);
    // No video is requested in this test, so the shared token counter counts audio blocks alone.
    // The block pulled above is deliberately not freed, so destroy has to return it as well.
    const std::size_t given = app.next_token - 1;
    fs.reset();
    EXPECT_EQ(app.audio_released(), given);
}

TEST_F(audio_fixture, refused_sizes_and_rates)
{
    for (e_audio_mode mode : {e_audio_mode::application_buffers, e_audio_mode::own_buffers}) {
        make(mode, 48000);
        struct size_case {
            int channels, samples;
        };
        // The last case divides the byte bound by 4 bytes and 64 channels, rounding down, and adds
        // 1, which puts it just over the bound.
        for (const size_case sc : {size_case{-1, 100}, {2, -100}, {0, 100}, {2, 0}, {65, 100},
                                   {64, int(max_audio_block_bytes / 4 / 64) + 1}}) {
            SCOPED_TRACE(::testing::Message() << sc.channels << "x" << sc.samples);
            audio_frame_info info{48, 0, fltp, sc.samples, sc.channels, 48000, 0, 0, nullptr};
            int fourcc = 0, stride = 0;
            void* buffer = nullptr;
            EXPECT_EQ(fs->audio_request(&info, &fourcc, &stride, &buffer), 0u);
        }
        EXPECT_EQ(fs->audio_request(nullptr, nullptr, nullptr, nullptr), 0u);

        // Rates that cannot be converted drop the block (and free it).
        for (int rate : {0, -48000, max_sample_rate + 1, 48000 * max_downsample_ratio + 1000})
            EXPECT_TRUE(deliver_constant(1, 160, rate));
        // The requests above were accepted, so this is the check that their blocks were dropped on
        // completion.
        EXPECT_EQ(fs->audio().queued_samples(), 0);

        // A completion claiming more than its block was given is not read.
        audio_frame_info small{48, 0, fltp, 16, 1, 48000, 0, 0, nullptr};
        int fourcc = 0, stride = 0;
        void* buffer = nullptr;
        const uintptr_t token = fs->audio_request(&small, &fourcc, &stride, &buffer);
        ASSERT_NE(token, 0u);
        audio_frame_info big = small;
        // The block was given room for 16 samples, 64 bytes; this claims 1048576 samples, 4 MiB.
        big.no_samples = 1 << 20;
        fs->audio_done(token, false, &big);
        EXPECT_EQ(fs->audio().queued_samples(), 0);
        // Token 0 stands for no block, so completing it has to be harmless.
        fs->audio_done(0, false, &small);
    }
}

TEST_F(audio_fixture, own_buffers_mix_stereo_to_mono_and_spread_mono_to_four)
{
    make(e_audio_mode::own_buffers, 48000);
    // Four channels of 1600 samples, filled with 1 so that zeros found later were written by a
    // pull.
    std::vector<float> pulled(4 * 1600, 1.0f);
    audio_frame_info out{};
    // The first pull says what to produce; nothing is queued yet.
    fs->audio().pull(pulled.data(), 1600 * 4, &out, 48000, 1, 1600);
    EXPECT_EQ(out.no_channels, 1);
    EXPECT_EQ(pulled[0], 0.0f);
    // Four blocks hold more than the two pulls below take, so neither falls back to silence.
    for (int i = 0; i < 4; ++i) deliver(2, 1600, 48000, [](int k, int) { return k == 0 ? 0.5f : 0.25f; });
    fs->audio().pull(pulled.data(), 1600 * 4, &out, 48000, 1, 1600);
    fs->audio().pull(pulled.data(), 1600 * 4, &out, 48000, 1, 1600);
    // The mix is 0.75 * 0.707, about 0.53. It is read in the middle of the second pull, away from
    // the converter's start.
    EXPECT_NEAR(pulled[800], (0.5f + 0.25f) * 0.707f, 0.01f);

    // Mono pulled as four channels: channel 1 repeats channel 0, 2 and 3 are silent.
    fs->audio().pull(pulled.data(), 1600 * 4, &out, 48000, 4, 1600);  // a new layout empties the queue
    // A ramp repeating every 100 samples, so comparing channels sample by sample shows a real
    // copy, which a constant would not.
    for (int i = 0; i < 4; ++i) deliver(1, 1600, 48000, [](int, int i) { return 0.001f * float(i % 100); });
    fs->audio().pull(pulled.data(), 1600 * 4, &out, 48000, 4, 1600);
    EXPECT_EQ(out.no_samples, 1600);
    EXPECT_EQ(out.no_channels, 4);
    // Without this the channel comparisons would also pass on pure silence.
    bool any_sound = false;
    for (int i = 0; i < 1600; ++i) {
        EXPECT_EQ(pulled[1600 + i], pulled[i]) << i;
        EXPECT_EQ(pulled[3200 + i], 0.0f);
        EXPECT_EQ(pulled[4800 + i], 0.0f);
        any_sound = any_sound || pulled[i] != 0.0f;
    }
    EXPECT_TRUE(any_sound);
}

TEST_F(audio_fixture, own_buffers_too_little_queued_gives_silence_and_keeps_the_queue)
{
    make(e_audio_mode::own_buffers, 48000);
    constexpr int room = 8000;
    std::vector<float> pulled(2 * room, 1.0f);
    audio_frame_info out{};
    fs->audio().pull(pulled.data(), room * 4, &out, 0, 2, 1600);  // rate 0: the source's, none yet
    EXPECT_EQ(out.sample_rate, 0);
    // Blocks are converted to the layout of the latest pull, so one pull has to come before the
    // first delivery.
    fs->audio().pull(pulled.data(), room * 4, &out, 48000, 2, 1600);
    ASSERT_TRUE(deliver_constant(2, 1600, 48000, 0.5f));
    const int32_t queued = fs->audio().queued_samples();
    ASSERT_GT(queued, 0);
    std::fill(pulled.begin(), pulled.end(), 1.0f);
    out.timecode = -1;
    // One sample more than is queued: the pull gives silence for the whole request rather than a
    // partial block, and consumes nothing.
    fs->audio().pull(pulled.data(), room * 4, &out, 48000, 2, queued + 1);
    EXPECT_EQ(fs->audio().queued_samples(), queued);
    // All 2 * 8000 floats are checked, so silence fills each channel's full stride and not just
    // the samples asked for.
    for (float v : pulled) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(out.timecode, -1) << "silence leaves the times as they were";

    // Exactly what is queued: the head's times, then the queue is empty.
    const char* text = "<a/>";
    ASSERT_TRUE(deliver_constant(2, 1600, 48000, 0.5f));
    deliver(2, 1600, 48000, [](int, int) { return 0.5f; }, text);
    const int32_t all = fs->audio().queued_samples();
    // The two pulls below together drain the queue, so its whole length has to fit in one
    // channel's room.
    ASSERT_LE(all, room);
    // 100 samples end inside the first block, which has no metadata. The text came with the last
    // of the three blocks, so it shows up in the pull that drains the queue.
    fs->audio().pull(pulled.data(), room * 4, &out, 48000, 2, 100);
    EXPECT_EQ(out.timecode, 5);
    EXPECT_EQ(out.metadata, nullptr);
    fs->audio().pull(pulled.data(), room * 4, &out, 48000, 2, all - 100);
    EXPECT_GT(out.timecode, 5) << "the head advanced by what was read";
    ASSERT_NE(out.metadata, nullptr);
    EXPECT_STREQ(out.metadata, "<a/>");
    EXPECT_EQ(fs->audio().queued_samples(), 0);

    // Pull arguments that are refused: nothing is written.
    std::fill(pulled.begin(), pulled.end(), 1.0f);
    fs->audio().pull(pulled.data(), room * 4, &out, 48000, 2, 0);
    fs->audio().pull(pulled.data(), room * 4, &out, 48000, -2, 100);
    fs->audio().pull(pulled.data(), room * 4, &out, -48000, 2, 100);
    // 100 samples need 400 bytes per channel, but the stride of 100 bytes leaves room for 25.
    fs->audio().pull(pulled.data(), 100, &out, 48000, 2, 100);  // the channels would overlap
    for (float v : pulled) ASSERT_EQ(v, 1.0f);
}

TEST_F(audio_fixture, own_buffers_cut_the_queue_back_to_half_a_second)
{
    make(e_audio_mode::own_buffers, 48000);
    std::vector<float> pulled(2 * 1600);
    audio_frame_info out{};
    fs->audio().pull(pulled.data(), 1600 * 4, &out, 48000, 2, 1600);
    int32_t highest = 0;
    // 80 blocks are 128000 samples with no pull between them. The queue may grow to about a second
    // before it is cut back, so the peak is taken after each delivery; the final count alone would
    // miss it.
    for (int i = 0; i < 80; ++i) {
        ASSERT_TRUE(deliver_constant(2, 1600, 48000));
        highest = std::max(highest, fs->audio().queued_samples());
    }
    EXPECT_LE(highest, 48000 + 1602);
    EXPECT_LE(fs->audio().queued_samples(), 48000 + 1602);
    // The lower bound shows that the cut leaves about half a second and does not empty the queue.
    EXPECT_GE(fs->audio().queued_samples(), 24000 - 1602);
}

TEST_F(audio_fixture, deliveries_and_pulls_from_two_threads_in_both_modes)
{
    for (e_audio_mode mode : {e_audio_mode::application_buffers, e_audio_mode::own_buffers}) {
        make(mode, 48000);
        std::atomic<bool> stop{false};
        std::thread puller([&] {
            std::vector<float> pulled(2 * 480);
            while (!stop) {
                audio_frame_info out{};
                if (mode == e_audio_mode::own_buffers)
                    fs->audio().pull(pulled.data(), 480 * 4, &out, 48000, 2, 480);
                else if (const uintptr_t t = fs->audio().pull(&out))
                    fs->audio().free(t);
            }
        });
        for (int i = 0; i < 300; ++i) ASSERT_TRUE(deliver_constant(2, 480, 48000));
        stop = true;
        // The puller uses fs and takes blocks from it, so it has to finish before the reset.
        puller.join();
        // Both counts run on from the first mode to the second, so they still have to agree.
        const std::size_t given = app.next_token - 1;
        fs.reset();
        EXPECT_EQ(app.audio_released(), given);
    }
}

}  // namespace
}  // namespace Zurudezave::ZAV::Zivurav::framesync
