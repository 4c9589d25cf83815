// The same video, audio and metadata through the receiver over each unicast
// transport: single TCP (the control connection), multi-TCP, UDP with one
// datagram in 16 left out by the sender, and QUIC; the ZAV test source runs
// in this process on loopback and the application sees only the exports.
//
// What "identical" can mean here. The H.264 encoder is deterministic for a
// given input from a fresh start, but the bytes of later frames depend on
// when the transport opened (the source forces a keyframe there, and the
// rate control carries its history), so frames cannot be compared across
// runs or transports one by one. Instead:
//  - video: the first frame of the connection comes from a fresh encoder and
//    a solid colour, so it must be byte-for-byte what a fresh encoder of the
//    same settings makes in this test: the same over every transport. Every
//    later frame is the source's access unit as it sent it: the receiver
//    passes a frame only when its FNV-1a matches the source's zav_hash, and
//    hands it over in its own FourCC; here each one must parse as a
//    compressed frame of exactly its delivered size, and the sequence
//    numbers, stamped by the source on every frame it sends or drops, must
//    run without a hole except for frames the source itself dropped on the
//    control connection (frames_dropped), with the source's frame clock
//    (timecode) advancing at least as far.
//  - audio: "fowt" is lossless over its 16-bit samples, so every decoded
//    sample equals the source's tone, quantised as the source quantises it,
//    to within float rounding (far below one 16-bit step). The tone runs on
//    block by block, so the nth block delivered must hold the nth block of
//    the tone: a block lost anywhere shifts all after it. Timecodes step by
//    one block, or by six and more where the source's audio clock jumped
//    (after the pause below, or a stall).
//  - metadata: the source's periodic text arrives unchanged, several times,
//    and nothing else reaches the application.
// Ending a stream while a transport carries it (destroying the receiver, the
// source going away, an application that stops taking frames) leaves no
// descriptor or thread behind; the sanitiser builds find leaked buffers.
#include "codec/codecs/interface/compressed_frame_header.h"
#include "include/zav_recv.h"
#include "recv/receiver/tests/delivery_application.h"
#include "runtime/config/configuration.h"
#include "tools/zav-test-source/audio_encoder.h"
#include "tools/zav-test-source/h264_encoder.h"
#include "tools/zav-test-source/picture_generator.h"
#include "tools/zav-test-source/test_source.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

using namespace Zurudezave::ZAV::Zivurav;
namespace TestSource = Zurudezave::ZAV::TestSource;
namespace Codecs = Zurudezave::ZAV::Codecs;
using receiver_testing::delivery_application;

namespace {

// The unicast transports may run over loopback, where the source is; the
// machine's own configuration is left out.
struct loopback_configuration : ::testing::Environment {
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("zav_recv_identity_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        Zurudezave::ZAV::Config::layer_sources sources{
            [](const char* name) -> std::optional<std::string> {
                const std::string key = name;
                if (key == "zav.unicast.recv.loopback" || key == "zav.tcp.recv.loopback" ||
                    key == "zav.rudp.recv.loopback" || key == "zav.unicast.recv.enable" ||
                    key == "zav.tcp.recv.enable" || key == "zav.rudp.recv.enable")
                    return "true";
                return std::nullopt;
            },
            platform::registry::store((dir / "registry").string()), {}, {}};
        Zurudezave::ZAV::Config::configuration::load_global_from(sources);
        // The thread sanitiser starts a thread of its own with the first
        // thread the process makes; it lives on, and must not count as ours.
        std::thread([] {}).join();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new loopback_configuration);

constexpr auto wait_time = std::chrono::milliseconds(15000);
constexpr uint32_t fourcc_h264 = 0x34363248, fourcc_fltp = 0x70544C46;
constexpr uint32_t colour = 0x3060C0;
constexpr int width = 640, height = 360;  // frames of several datagrams, so UDP parity has work
constexpr int audio_rate = 48000, audio_channels = 2;
constexpr int block_samples = audio_rate * TestSource::audio_block_ms / 1000;
constexpr int64_t block_timecode = int64_t(TestSource::audio_block_ms) * 10'000;
const std::string periodic_text = "<test_clock kind=\"periodic\">tick &amp; tock</test_clock>";

struct transport_case {
    const char* name;
    TestSource::e_transport transport;
    int udp_drop_one_in;
};

const transport_case transport_cases[] = {
    {"single_tcp", TestSource::e_transport::control, 0},
    {"multi_tcp", TestSource::e_transport::multitcp, 0},
    {"udp_one_in_16_dropped", TestSource::e_transport::udp, 16},
    {"quic", TestSource::e_transport::quic, 0},
};

void PrintTo(const transport_case& c, std::ostream* out) { *out << c.name; }

std::size_t entries_of(const char* dir)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

// Waits for the process's descriptors and threads to come back to a count
// taken before; the receive service ends its threads as the last receiver
// goes, not within the destroy call.
bool back_to(std::size_t fds, std::size_t threads)
{
    for (int i = 0; i < 250; ++i) {
        if (entries_of("/proc/self/fd") <= fds && entries_of("/proc/self/task") <= threads) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string names;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names += " " + name;
    }
    ADD_FAILURE() << names << ": " << entries_of("/proc/self/fd") << " descriptors (were " << fds << "), "
                  << entries_of("/proc/self/task") << " threads (were " << threads << ")";
    return false;
}

// The application: takes every frame in its own format, audio as planar
// float, and can stop taking frames for a while as a stalled one would.
struct application : delivery_application {
    std::atomic<bool> stall{false};

    uintptr_t video_request(const video_frame_info* info, int* fourcc, int* stride, void** out) override
    {
        // Bounded, so that the destroy that follows never waits long.
        for (int i = 0; i < 100 && stall; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return delivery_application::video_request(info, fourcc, stride, out);
    }
};

struct through_a_transport : ::testing::TestWithParam<transport_case> {
    std::size_t fds_before = 0, threads_before = 0;
    std::unique_ptr<TestSource::source> source;
    application app;
    ZAV_recv_instance_t handle = nullptr;
    std::size_t video_before_request = 0, audio_before_request = 0;
    std::uint64_t frames_sent_before_request = 0, blocks_sent_before_request = 0;

    void SetUp() override
    {
        fds_before = entries_of("/proc/self/fd");
        threads_before = entries_of("/proc/self/task");
        TestSource::source_settings settings;
        settings.port = 0;
        settings.bind_address = "127.0.0.1";
        settings.width = width;
        settings.height = height;
        settings.colour = colour;
        settings.log = false;
        settings.transport = GetParam().transport;
        settings.udp_drop_one_in = GetParam().udp_drop_one_in;
        settings.audio = TestSource::e_audio::fowt;
        settings.audio_rate = audio_rate;
        settings.audio_channels = audio_channels;
        settings.periodic_metadata = periodic_text;
        std::string error;
        source = TestSource::source::start(settings, &error);
        ASSERT_TRUE(source) << error;
        app.audio_fourcc = fourcc_fltp;
        const std::string address = "127.0.0.1:" + std::to_string(source->port());
        ::ZAV_recv_create_settings create{nullptr, address.c_str(), &app, 0, "identity"};
        ASSERT_TRUE(ZAV_recv_create(&handle, &create));
        // The first frame is the solid colour from a fresh encoder; the rest
        // move, so that frames are large enough to need several datagrams.
        ASSERT_TRUE(app.wait([&] { return !app.video.empty(); }, wait_time));
        source->set_pattern(true);
        // The stream request that offers the receiver's transports goes out
        // while no video or audio is on its way over the control connection,
        // so that all that follows comes over the case's transport (asking
        // in one call while the source sends is covered on its own).
        ASSERT_TRUE(ZAV_recv_enable_streams(handle, false, false, true));
        ASSERT_TRUE(source_quiet());
        {
            std::lock_guard g(app.lock);
            video_before_request = app.video.size();
            audio_before_request = app.audio.size();
        }
        frames_sent_before_request = source->frames_sent();
        blocks_sent_before_request = source->audio_blocks_sent();
        ASSERT_TRUE(ZAV_recv_enable_streams(handle, true, true, true));
    }
    void TearDown() override
    {
        if (handle) ZAV_recv_destroy(handle);
        if (source) source->stop();
    }

    // Waits until the source has sent no video or audio for a while, and
    // the receiver has had the time to hand on what was under way.
    bool source_quiet()
    {
        const auto end = std::chrono::steady_clock::now() + wait_time;
        auto counts = [&] { return std::pair(source->frames_sent(), source->audio_blocks_sent()); };
        auto last = counts();
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const auto now = counts();
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::milliseconds(300)) {
                return true;
            }
        }
        return false;
    }

    // True once the case's transport (or the control connection) has
    // carried this much video and audio since the stream request.
    bool carried(std::uint64_t frames, std::uint64_t blocks) const
    {
        if (GetParam().transport == TestSource::e_transport::control)
            return source->frames_sent() >= frames_sent_before_request + frames &&
                   source->audio_blocks_sent() >= blocks_sent_before_request + blocks;
        return source->video_sent_over_transport() >= frames && source->audio_sent_over_transport() >= blocks;
    }
    bool wait_carried(std::uint64_t frames, std::uint64_t blocks)
    {
        const auto end = std::chrono::steady_clock::now() + wait_time;
        while (!carried(frames, blocks)) {
            if (std::chrono::steady_clock::now() > end) {
                ADD_FAILURE() << source->frames_sent() << " frames and " << source->audio_blocks_sent()
                              << " audio blocks sent, " << source->video_sent_over_transport() << " and "
                              << source->audio_sent_over_transport() << " of them over the transport";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    void destroy_receiver()
    {
        ZAV_recv_destroy(handle);
        handle = nullptr;
    }
};

// What a fresh encoder makes of the solid colour as its first frame.
std::vector<uint8_t> first_frame_of_a_fresh_encoder(const std::string& encoder_name)
{
    std::string error;
    auto encoder = TestSource::h264_encoder::open(encoder_name, width, height, 30, 1, &error);
    if (!encoder) {
        ADD_FAILURE() << error;
        return {};
    }
    return encoder->encode([](const TestSource::planes_420& p) { TestSource::fill_solid(p, colour); }, true, 0)
        .payload;
}

// The tone sample as the source writes it into "fowt" and the decoder reads it back.
float fowt_sample(int channel, int64_t k)
{
    constexpr float level = 0.25f;  // the source's scale for every channel
    const auto s = static_cast<int16_t>(std::lround(TestSource::tone_sample(channel, k, audio_rate) / level * 32767.0f));
    return float(s) * (level / 32767.0f);
}

}  // namespace

TEST_P(through_a_transport, video_audio_and_metadata_arrive_as_the_source_sent_them)
{
    // About a second and a half over the transport, then the receiver goes
    // while the stream still flows.
    ASSERT_TRUE(wait_carried(45, 75));
    ASSERT_TRUE(app.wait(
        [&] {
            return app.video.size() >= video_before_request + 45 && app.audio.size() >= audio_before_request + 75 &&
                   std::count_if(app.metadata.begin(), app.metadata.end(),
                                 [](const auto& m) { return m.text == periodic_text; }) >= 2;
        },
        wait_time));
    destroy_receiver();
    const std::uint64_t dropped_by_source = source->frames_dropped();
    if (GetParam().transport == TestSource::e_transport::control) {
        EXPECT_EQ(source->video_sent_over_transport(), 0u);
        EXPECT_EQ(source->audio_sent_over_transport(), 0u);
    } else {
        EXPECT_GE(source->video_sent_over_transport(), 45u);
        EXPECT_GE(source->audio_sent_over_transport(), 75u);
    }
    const std::string encoder_name = source->encoder_name();
    source.reset();  // with its encoder's threads
    back_to(fds_before, threads_before);
    std::lock_guard g(app.lock);

    // Video.
    // What came after the stream request: over the transport, but for the
    // control connection's case.
    ASSERT_GE(app.video.size(), video_before_request + 45);
    const std::vector<uint8_t> reference = first_frame_of_a_fresh_encoder(encoder_name);
    struct frame_fields {
        int64_t timecode;
        uint16_t sequence;
        bool keyframe;
    };
    std::vector<frame_fields> frames;
    for (std::size_t i = 0; i < app.video.size(); ++i) {
        const auto& r = app.video[i];
        ASSERT_FALSE(r.failed) << i;
        ASSERT_EQ(r.info.fourcc, fourcc_h264) << i;
        EXPECT_EQ(r.info.xres, width);
        EXPECT_EQ(r.info.yres, height);
        EXPECT_EQ(r.metadata, "") << i;  // the hash element is the receiver's
        // The application's copy runs to the stride it offered; the frame is
        // the first data_size bytes of it.
        ASSERT_GE(r.data.size(), r.info.data_size) << i;
        const auto parsed = Codecs::read_compressed_frame_header({r.data.data(), int64_t(r.info.data_size)});
        ASSERT_TRUE(parsed) << i;
        EXPECT_EQ(parsed->header.fourcc, fourcc_h264);
        EXPECT_EQ(int64_t(parsed->header.header_length) + parsed->header.frame_length + parsed->header.extra_length,
                  int64_t(r.info.data_size))
            << i;
        if (i == 0) {
            EXPECT_TRUE(std::equal(r.data.begin(), r.data.begin() + r.info.data_size, reference.begin(), reference.end()));
        }
        frames.push_back({r.info.timecode, parsed->header.sequence, parsed->header.keyframe()});
    }
    EXPECT_TRUE(frames.front().keyframe);
    if (GetParam().transport != TestSource::e_transport::control) {
        // The source starts the transport with a keyframe of its own.
        EXPECT_GE(std::count_if(frames.begin(), frames.end(), [](const auto& f) { return f.keyframe; }), 2);
    }
    // Over two sockets the last frames of the control connection may pass
    // the first of the transport; the source's frame clock orders them.
    std::stable_sort(frames.begin(), frames.end(), [](const auto& a, const auto& b) { return a.timecode < b.timecode; });
    std::uint64_t missing = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const int step = uint16_t(frames[i].sequence - frames[i - 1].sequence);
        ASSERT_GE(step, 1) << "frame " << i << " repeated";
        missing += std::uint64_t(step - 1);
        // The source's clock ticks at 30 fps whether or not video is on;
        // a number goes to each frame it sends or drops while it is.
        const int64_t ticks = std::llround(double(frames[i].timecode - frames[i - 1].timecode) * 30 / 1e7);
        EXPECT_GE(ticks, step) << "frame " << i;
    }
    EXPECT_LE(missing, dropped_by_source);

    // Audio.
    ASSERT_GE(app.audio.size(), audio_before_request + 75);
    // The first block is offered in its own format; asked for planar float
    // instead, the receiver completes that offer as failed and decodes from
    // then on.
    EXPECT_TRUE(app.audio.front().failed);
    EXPECT_EQ(app.audio.front().info.fourcc, TestSource::fourcc_fowt);
    std::vector<const delivery_application::audio_done_record*> blocks;
    for (std::size_t i = 1; i < app.audio.size(); ++i) blocks.push_back(&app.audio[i]);
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const auto* a, const auto* b) { return a->info.timecode < b->info.timecode; });
    std::size_t wrong_samples = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto& r = *blocks[i];
        ASSERT_FALSE(r.failed) << i;
        ASSERT_EQ(r.info.fourcc, fourcc_fltp);
        ASSERT_EQ(r.info.no_channels, audio_channels);
        ASSERT_EQ(r.info.sample_rate, audio_rate);
        ASSERT_EQ(r.info.no_samples, block_samples);
        ASSERT_EQ(r.data.size(), std::size_t(block_samples * audio_channels));
        ASSERT_EQ(r.info.timecode % block_timecode, 0) << i;
        // The tone runs on block by block; its timecode may jump ahead.
        const int64_t position = int64_t(i) * block_samples;
        for (int c = 0; c < audio_channels; ++c)
            for (int k = 0; k < block_samples; ++k)
                if (std::fabs(r.data[std::size_t(c * block_samples + k)] - fowt_sample(c, position + k)) > 1e-6f) {
                    if (wrong_samples++ == 0)
                        ADD_FAILURE() << "block " << i << " at " << r.info.timecode << ", channel " << c << " sample "
                                      << k << ": " << r.data[std::size_t(c * block_samples + k)] << " for "
                                      << fowt_sample(c, position + k);
                }
        if (i > 0) {
            const int64_t step = (r.info.timecode - blocks[i - 1]->info.timecode) / block_timecode;
            EXPECT_TRUE(step == 1 || step >= 6) << "block " << i << " follows a gap of " << step - 1;
        }
    }
    EXPECT_EQ(wrong_samples, 0u);

    // Metadata: only the source's periodic text reaches the application, and
    // it is whole each time.
    ASSERT_FALSE(app.metadata.empty());
    for (const auto& m : app.metadata) {
        EXPECT_EQ(m.text, periodic_text);
        EXPECT_EQ(m.info.length, periodic_text.size() + 1);
    }
}

TEST_P(through_a_transport, the_source_going_away_leaves_nothing_behind)
{
    ASSERT_TRUE(wait_carried(10, 10));
    source->stop();
    ASSERT_TRUE(app.wait([&] { return app.states.size() >= 2 && !app.states.back(); }, wait_time));
    // The receiver tries to connect again meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    destroy_receiver();
    source.reset();
    back_to(fds_before, threads_before);
}

TEST_P(through_a_transport, a_stalled_application_destroyed_mid_stream_leaves_nothing_behind)
{
    ASSERT_TRUE(wait_carried(10, 10));
    const std::size_t frames_before = [&] {
        std::lock_guard g(app.lock);
        return app.video.size();
    }();
    app.stall = true;
    // The source keeps sending for a while into a receiver that does not
    // hand frames on, then the receiver goes with its callback still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    destroy_receiver();
    app.stall = false;
    {
        std::lock_guard g(app.lock);
        EXPECT_LE(app.video.size(), frames_before + 1);
    }
    source->stop();
    source.reset();
    back_to(fds_before, threads_before);
}

INSTANTIATE_TEST_SUITE_P(receiver, through_a_transport, ::testing::ValuesIn(transport_cases),
                         [](const auto& info) { return std::string(info.param.name); });
