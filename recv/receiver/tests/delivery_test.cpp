// Video, audio and metadata delivery against a bare source on loopback: the
// checks every header passes before anything reaches the application, the
// frame hash, keyframe requests, decoded audio, and the metadata routing.
#include "include/zav_recv.h"
#include "recv/receiver/frame_hash.h"
#include "recv/receiver/intake/message_view.h"
#include "recv/receiver/metadata_delivery.h"
#include "recv/receiver/tests/delivery_application.h"
#include "recv/receiver/tests/fake_source.h"
#include "recv/receiver/video_delivery.h"
#include "runtime/util/fnv1a.h"

#include <opus_multistream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Zurudezave::ZAV::Zivurav;
using receiver_testing::delivery_application;
using receiver_testing::fake_source;

namespace {

constexpr auto wait_time = std::chrono::seconds(8);

constexpr uint32_t code(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

void put(std::vector<uint8_t>& h, std::size_t at, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i) h[at + i] = uint8_t(v >> (8 * i));
}

struct video_header {
    uint32_t fourcc = code("UYVY");
    int32_t xres = 16, yres = 16;
    int32_t format = 0, quality = 1;
    int64_t timestamp = 5000000;
    std::string metadata;
};

// A header with the defaults but for what f changes.
template <class T, class F>
T with(F f)
{
    T t;
    f(t);
    return t;
}
#define VIDEO(...) with<video_header>([&](video_header& h) { __VA_ARGS__; })
#define AUDIO(...) with<audio_header>([&](audio_header& h) { __VA_ARGS__; })

std::vector<uint8_t> kind_header(const video_header& v)
{
    std::vector<uint8_t> h(56, 0);
    put(h, 0, v.fourcc, 4);
    put(h, 4, uint32_t(v.xres), 4);
    put(h, 8, uint32_t(v.yres), 4);
    put(h, 12, 30000, 4);
    put(h, 16, 1001, 4);
    put(h, 24, uint32_t(v.format), 4);
    put(h, 28, uint32_t(v.quality), 4);
    put(h, 40, 77, 8);
    put(h, 48, uint64_t(v.timestamp), 8);
    h.insert(h.end(), v.metadata.begin(), v.metadata.end());
    h.push_back(0);
    return h;
}

struct audio_header {
    uint32_t fourcc = code("fowt");
    int32_t samples = 1600, channels = 2, rate = 48000;
    int64_t timestamp = 9000000;
    std::string metadata;
};

std::vector<uint8_t> kind_header(const audio_header& a)
{
    std::vector<uint8_t> h(32, 0);
    put(h, 0, a.fourcc, 4);
    put(h, 4, uint32_t(a.samples), 4);
    put(h, 8, uint32_t(a.channels), 4);
    put(h, 12, uint32_t(a.rate), 4);
    put(h, 16, 55, 8);
    put(h, 24, uint64_t(a.timestamp), 8);
    h.insert(h.end(), a.metadata.begin(), a.metadata.end());
    h.push_back(0);
    return h;
}

// A "fowt" payload: a scale per channel, then interleaved 16-bit samples
// (channel c, sample k holds (c + 1) x 100 + k).
std::vector<uint8_t> fowt_payload(int channels, int samples, float scale)
{
    std::vector<uint8_t> p(std::size_t(channels) * 4 + std::size_t(channels) * std::size_t(samples) * 2);
    for (int c = 0; c < channels; ++c) std::memcpy(p.data() + c * 4, &scale, 4);
    for (int k = 0; k < samples; ++k)
        for (int c = 0; c < channels; ++c) {
            const int16_t v = int16_t((c + 1) * 100 + k % 1000);
            std::memcpy(p.data() + channels * 4 + (std::size_t(k) * channels + c) * 2, &v, 2);
        }
    return p;
}

// A long-GOP payload that is only a header: sequence and keyframe flag where
// the receiver looks for them, no decodable picture.
std::vector<uint8_t> long_gop_payload(uint16_t sequence, bool keyframe)
{
    std::vector<uint8_t> p(64, 0);
    put(p, 24, sequence, 2);
    p[32] = keyframe ? 1 : 0;
    return p;
}

std::string hash_of(const std::vector<uint8_t>& data)
{
    char text[40];
    std::snprintf(text, sizeof text, "<zav_hash val=\"%08x\"/>",
                  unsigned(fnv1a_32(data.data(), data.size(), fnv1a_32_offset_basis)));
    return text;
}

struct delivery : ::testing::Test {
    fake_source source;
    delivery_application app;
    ZAV_recv_instance_t handle = nullptr;
    std::size_t read_at = 0;

    void SetUp() override
    {
        const std::string address = "127.0.0.1:" + std::to_string(source.port());
        ::ZAV_recv_create_settings settings{nullptr, address.c_str(), &app, 0, "rx"};
        ASSERT_TRUE(ZAV_recv_create(&handle, &settings));
        ASSERT_TRUE(source.accept_connection(wait_time));
        ASSERT_TRUE(app.wait([&] { return !app.states.empty(); }));
    }
    void TearDown() override { ZAV_recv_destroy(handle); }

    void send_video(const video_header& v, const std::vector<uint8_t>& payload)
    {
        source.send(receiver_testing::source_message(3, 0, kind_header(v), payload, true));
    }
    void send_audio(const audio_header& a, const std::vector<uint8_t>& payload)
    {
        source.send(receiver_testing::source_message(3, 1, kind_header(a), payload, true));
    }
    // Everything sent before has been handled once this text arrives.
    void sync(const std::string& marker)
    {
        source.send(receiver_testing::source_metadata(3, marker));
        ASSERT_TRUE(app.wait([&] {
            for (const auto& m : app.metadata)
                if (m.text == marker) return true;
            return false;
        }));
    }
    // The texts the receiver sent so far.
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        const std::vector<uint8_t> bytes = source.received();
        std::size_t at = 0;
        uint16_t version = 0;
        std::string text;
        while (receiver_testing::read_receiver_text(bytes, at, version, text)) out.push_back(text);
        return out;
    }
    std::size_t keyframe_requests()
    {
        std::size_t n = 0;
        for (const std::string& t : texts()) n += t == keyframe_request_text;
        return n;
    }
    bool dropped_connection()
    {
        return app.wait([&] { return app.states.size() >= 2 && !app.states[1]; });
    }
};

}  // namespace

TEST(frame_hash, only_a_readable_hash_element_decides)
{
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
    const std::string right = hash_of(data);
    struct row {
        std::string metadata;
        e_frame_hash expected;
    } rows[] = {
        {right, e_frame_hash::match},
        {"<zav_hash val=\"00000000\"/>", e_frame_hash::mismatch},
        // Reading stops at the first character that is not a digit.
        {right.substr(0, 22) + "z\"/>", e_frame_hash::mismatch},
        {"<zav_hash/>", e_frame_hash::none},
        {"<zav_hash val=\"1\">", e_frame_hash::none},  // not well formed
        {"<other val=\"1\"/>", e_frame_hash::none},
        {"<ZAV_HASH val=\"1\"/>", e_frame_hash::none},
        {"", e_frame_hash::none},
    };
    for (const row& r : rows)
        EXPECT_EQ(check_frame_hash("src", "video", r.metadata.c_str(), data.data(), data.size()), r.expected)
            << r.metadata;
    EXPECT_EQ(check_frame_hash("src", "video", nullptr, data.data(), data.size()), e_frame_hash::none);
    // Nesting far past what the parser may recurse into is no hash, not a crash.
    std::string deep = "<zav_hash val=\"1\">";
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    EXPECT_EQ(check_frame_hash("src", "video", deep.c_str(), data.data(), data.size()), e_frame_hash::none);
}

TEST(metadata_route, the_sources_own_texts_by_name_and_length)
{
    struct row {
        std::string text;
        int depth;
        e_metadata_route expected;
    } rows[] = {
        {"<zav_version text=\"3\"/>", 0, e_metadata_route::version},
        {"<zav_close/>", 0, e_metadata_route::close},
        {"<zav_close", 0, e_metadata_route::close},  // 11 bytes with the NUL
        {"<zav_clos", 0, e_metadata_route::deliver},
        {"<zav_multicast_v2 a=\"1\"/>", 0, e_metadata_route::multicast},
        {"<zav_routing a=\"1\"/>", 0, e_metadata_route::deliver},
        {"<zav_routing a=\"1\"/>", 1, e_metadata_route::routing},
        {"<zav_failover a=\"1\"/>", 0, e_metadata_route::deliver},
        {"<zav_failover a=\"1\"/>", 2, e_metadata_route::failover},
        {"<zav_other/>", 3, e_metadata_route::deliver},
        {"<za", 3, e_metadata_route::deliver},
        {"<zav", 3, e_metadata_route::deliver},
        {"", 3, e_metadata_route::deliver},
    };
    for (const row& r : rows) {
        std::vector<uint8_t> bytes(r.text.begin(), r.text.end());
        bytes.push_back(0);
        message_view m{};
        m.payload = bytes;
        EXPECT_EQ(route_metadata(m, r.depth), r.expected) << r.text << " depth " << r.depth;
    }
}

TEST_F(delivery, a_hash_mismatch_drops_the_frame_and_a_match_hides_the_hash)
{
    app.video_fourcc = code("UYVY");
    std::vector<uint8_t> payload(16 * 16 * 2);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 13);
    video_header v;
    v.metadata = "<zav_hash val=\"12345678\"/>";
    send_video(v, payload);
    v.metadata = hash_of(payload);
    v.timestamp += 1;
    send_video(v, payload);
    v.metadata = "<other/>";
    v.timestamp += 1;
    send_video(v, payload);
    ASSERT_TRUE(app.wait([&] { return app.video.size() >= 2; }));
    sync("<after/>");
    std::lock_guard g(app.lock);
    ASSERT_EQ(app.video.size(), 2u);
    EXPECT_FALSE(app.video[0].failed);
    EXPECT_EQ(app.video[0].info.timestamp, 5000001);
    EXPECT_EQ(app.video[0].metadata, "");
    EXPECT_EQ(std::vector<uint8_t>(app.video[0].data.begin(), app.video[0].data.begin() + long(payload.size())),
              payload);
    EXPECT_EQ(app.video[1].metadata, "<other/>");
    EXPECT_EQ(app.states.size(), 1u);
}

TEST(delivery_checks, headers_that_fail_validation_never_reach_the_application_and_drop_the_connection)
{
    struct row {
        const char* name;
        video_header header;
    } rows[] = {
        {"xres 20001", VIDEO(h.xres = 20001)},
        {"negative xres", VIDEO(h.xres = -16)},
        {"negative yres", VIDEO(h.yres = -1)},
        {"yres 20001", VIDEO(h.yres = 20001)},
        {"format type 4", VIDEO(h.format = 4)},
        {"quality 2", VIDEO(h.quality = 2)},
        {"FourCC 0", VIDEO(h.fourcc = 0)},
        {"FourCC with a control byte", VIDEO(h.fourcc = code("UYV\x01"))},
    };
    for (const row& r : rows) {
        fake_source source;
        delivery_application app;
        const std::string address = "127.0.0.1:" + std::to_string(source.port());
        ::ZAV_recv_create_settings settings{nullptr, address.c_str(), &app, 0, "rx"};
        ZAV_recv_instance_t handle = nullptr;
        ASSERT_TRUE(ZAV_recv_create(&handle, &settings));
        ASSERT_TRUE(source.accept_connection(wait_time));
        source.send(receiver_testing::source_message(3, 0, kind_header(r.header), std::vector<uint8_t>(512, 1), true));
        EXPECT_TRUE(app.wait([&] { return app.states.size() >= 2 && !app.states[1]; })) << r.name;
        EXPECT_EQ(app.video_requests.load(), 0) << r.name;
        ZAV_recv_destroy(handle);
    }
}

TEST_F(delivery, a_zero_height_is_dropped_quietly_and_the_widest_frame_passes)
{
    send_video(VIDEO(h.yres = 0), std::vector<uint8_t>(512, 1));
    send_video(VIDEO(h.xres = 0), std::vector<uint8_t>(512, 1));
    send_video(VIDEO(h.xres = 20000), std::vector<uint8_t>(512, 2));
    ASSERT_TRUE(app.wait([&] { return app.video.size() == 1; }));
    std::lock_guard g(app.lock);
    EXPECT_EQ(app.video_requests.load(), 1);
    EXPECT_EQ(app.video[0].info.xres, 20000);
    EXPECT_EQ(app.states.size(), 1u);
}

// The receive thread reads a large message into a block of its own once it
// has its header; wherever the source's writes cut the stream (at the
// message, inside its header, after part of it came with a small message),
// the frames still arrive whole and in order between the small messages.
TEST_F(delivery, large_frames_arrive_whole_wherever_the_writes_cut_the_stream)
{
    struct cut_case {
        std::size_t into_frame;  // bytes of the frame written with what precedes it
    };
    const cut_case cuts[] = {{0}, {5}, {40000}, {150000}};
    const int width = 500, height = 300;  // UYVY: 300,000 bytes
    std::vector<std::vector<uint8_t>> payloads;
    for (std::size_t i = 0; i < std::size(cuts); ++i) {
        std::vector<uint8_t> stream = receiver_testing::source_metadata(3, "<m n=\"" + std::to_string(i) + "\"/>");
        std::vector<uint8_t> payload(std::size_t(width) * height * 2);
        for (std::size_t k = 0; k < payload.size(); ++k) payload[k] = uint8_t(k * 7 + i * 31 + (k >> 9));
        const std::vector<uint8_t> frame =
            receiver_testing::source_message(3, 0, kind_header(VIDEO(h.xres = width; h.yres = height)), payload, true);
        const std::size_t cut = stream.size() + cuts[i].into_frame;
        stream.insert(stream.end(), frame.begin(), frame.end());
        source.send(std::vector<uint8_t>(stream.begin(), stream.begin() + long(cut)));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        source.send(std::vector<uint8_t>(stream.begin() + long(cut), stream.end()));
        payloads.push_back(std::move(payload));
    }
    sync("<done/>");
    std::lock_guard g(app.lock);
    ASSERT_EQ(app.video.size(), payloads.size());
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        EXPECT_FALSE(app.video[i].failed) << i;
        EXPECT_EQ(app.video[i].info.data_size, payloads[i].size()) << i;
        EXPECT_TRUE(app.video[i].data == payloads[i]) << "frame " << i << " changed";
    }
    ASSERT_EQ(app.metadata.size(), payloads.size() + 1);
    for (std::size_t i = 0; i < payloads.size(); ++i)
        EXPECT_EQ(app.metadata[i].text, "<m n=\"" + std::to_string(i) + "\"/>");
    EXPECT_EQ(app.states.size(), 1u) << "the connection stayed";
}

TEST_F(delivery, undecodable_frames_and_sequence_gaps_ask_the_source_for_a_keyframe)
{
    app.video_fourcc = code("UYVY");
    video_header v;
    v.fourcc = code("H264");
    v.xres = 64;
    v.yres = 64;
    send_video(v, long_gop_payload(5, false));   // no keyframe seen yet: a request
    send_video(v, long_gop_payload(10, true));   // a keyframe, whether it decodes or not
    send_video(v, long_gop_payload(12, false));  // a gap: a request
    send_video(v, long_gop_payload(11, false));  // follows 10: no request
    send_video(v, std::vector<uint8_t>(20, 0));  // too short to place: a request
    v.fourcc = code("XYZW");                     // no known format: a request
    send_video(v, std::vector<uint8_t>(64, 0));
    sync("<after/>");
    // The requests go out after the batch they were made in.
    const auto end = std::chrono::steady_clock::now() + wait_time;
    while (keyframe_requests() < 4 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(keyframe_requests(), 4u);
    std::lock_guard g(app.lock);
    EXPECT_EQ(app.states.size(), 1u);
    // Each format change is offered compressed once and refused; the H.264
    // frames taken for decoding, which nothing here decodes, show the
    // 1920 x 1080 placeholder.
    for (const auto& r : app.video) {
        EXPECT_EQ(r.failed, r.info.fourcc != code("UYVY"));
        if (!r.failed) {
            EXPECT_EQ(r.info.xres, 1920);
        }
    }
}

// The intra FourCCs are pictures of their own: none asks for a keyframe,
// also KVQ5, which the main decoder refuses (it shows the placeholder), and
// the odd modes carry alpha.
TEST_F(delivery, intra_formats_ask_for_no_keyframe_and_odd_modes_carry_alpha)
{
    app.video_fourcc = code("UYVY");
    const uint32_t codes[] = {code("KVQ1"), code("KVQ4"), code("KVQ5"), code("KVQ9"), code("KVQ0")};
    for (const uint32_t c : codes) {
        video_header v;
        v.fourcc = c;
        v.xres = 64;
        v.yres = 64;
        send_video(v, std::vector<uint8_t>(64, 0));
    }
    sync("<after/>");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(keyframe_requests(), 0u);
    std::lock_guard g(app.lock);
    // Each format change is offered compressed once.
    ASSERT_GE(app.video.size(), std::size(codes));
    for (const auto& r : app.video) {
        const uint32_t c = r.info.fourcc;
        if (c == code("UYVY")) continue;  // a decoded picture, KVQ5's the placeholder
        const bool odd = c == code("KVQ1") || c == code("KVQ5") || c == code("KVQ9");
        EXPECT_EQ(r.info.alpha, odd ? 1 : 0) << std::string(reinterpret_cast<const char*>(&c), 4);
    }
}

TEST_F(delivery, fowt_audio_arrives_as_planar_float_with_synthesized_timestamps)
{
    app.audio_fourcc = code("FLTp");
    const std::vector<uint8_t> payload = fowt_payload(2, 1600, 0.5f);
    audio_header a;
    a.metadata = "<m/>";
    for (int i = 0; i < 3; ++i) send_audio(a, payload);  // one timestamp for all three
    ASSERT_TRUE(app.wait([&] { return app.audio.size() >= 4; }));
    std::lock_guard g(app.lock);
    ASSERT_EQ(app.audio.size(), 4u);
    // The first message is offered as it came; the other FourCC turns the
    // stream to decoded delivery.
    EXPECT_TRUE(app.audio[0].failed);
    EXPECT_EQ(app.audio[0].info.fourcc, code("fowt"));
    const int64_t expected_timestamps[] = {9000000, 9000000 + 333333, 9000000 + 666666};
    for (int i = 0; i < 3; ++i) {
        const auto& r = app.audio[std::size_t(i) + 1];
        ASSERT_FALSE(r.failed);
        EXPECT_EQ(r.info.fourcc, code("FLTp"));
        EXPECT_EQ(r.info.no_samples, 1600);
        EXPECT_EQ(r.info.no_channels, 2);
        EXPECT_EQ(r.info.sample_rate, 48000);
        EXPECT_EQ(r.info.timestamp, expected_timestamps[i]);
        EXPECT_EQ(r.metadata, "<m/>");
        ASSERT_EQ(r.data.size(), 3200u);
        for (int c = 0; c < 2; ++c)
            for (int k : {0, 1, 999, 1599})
                EXPECT_FLOAT_EQ(r.data[std::size_t(c) * 1600 + std::size_t(k)],
                                0.5f / 32767.0f * float((c + 1) * 100 + k % 1000));
    }
}

TEST_F(delivery, opus_audio_decodes_and_a_refused_block_does_not_stall_the_stream)
{
    const int rate = 48000, channels = 2, samples = 960;
    unsigned char mapping[2] = {0, 1};
    int error = 0;
    OpusMSEncoder* enc =
        opus_multistream_encoder_create(rate, channels, 1, 1, mapping, OPUS_APPLICATION_AUDIO, &error);
    ASSERT_EQ(error, OPUS_OK);
    std::vector<std::vector<uint8_t>> packets;
    std::vector<float> pcm(std::size_t(samples) * channels);
    for (int f = 0, t = 0; f < 6; ++f) {
        for (int k = 0; k < samples; ++k, ++t)
            for (int c = 0; c < channels; ++c)
                pcm[std::size_t(k) * channels + std::size_t(c)] = 0.5f * std::sin(6.2831853f * 440.0f * (c + 1) * t / rate);
        std::vector<uint8_t> packet(4000);
        const int n = opus_multistream_encode_float(enc, pcm.data(), samples, packet.data(), int(packet.size()));
        ASSERT_GT(n, 0);
        packet.resize(std::size_t(n));
        packets.push_back(packet);
    }
    opus_multistream_encoder_destroy(enc);

    app.audio_fourcc = code("FLTp");
    audio_header a = AUDIO(h.fourcc = code("Opus"); h.samples = samples; h.channels = channels; h.rate = rate);
    for (int i = 0; i < 3; ++i) {
        a.timestamp += 200000;
        send_audio(a, packets[std::size_t(i)]);
    }
    ASSERT_TRUE(app.wait([&] { return app.audio.size() >= 4; }));
    // A block the application takes no buffer for is gone; the next one
    // decodes all the same.
    app.give_buffer = false;
    a.timestamp += 200000;
    send_audio(a, packets[3]);
    sync("<refused/>");
    app.give_buffer = true;
    for (int i = 4; i < 6; ++i) {
        a.timestamp += 200000;
        send_audio(a, packets[std::size_t(i)]);
    }
    ASSERT_TRUE(app.wait([&] { return app.audio.size() >= 6; }));
    std::lock_guard g(app.lock);
    ASSERT_EQ(app.audio.size(), 6u);
    EXPECT_TRUE(app.audio[0].failed);
    for (std::size_t i = 1; i < app.audio.size(); ++i) {
        const auto& r = app.audio[i];
        ASSERT_FALSE(r.failed) << i;
        EXPECT_EQ(r.info.no_samples, samples);
        EXPECT_EQ(r.info.no_channels, channels);
        ASSERT_EQ(r.data.size(), std::size_t(samples) * channels);
    }
    // The last block carries the tone on both channels.
    const auto& last = app.audio.back();
    double energy[2] = {0, 0};
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < samples; ++k) energy[c] += std::abs(last.data[std::size_t(c) * samples + std::size_t(k)]);
    EXPECT_GT(energy[0] / samples, 0.05);
    EXPECT_GT(energy[1] / samples, 0.05);
}

TEST_F(delivery, audio_with_impossible_counts_or_rates_is_refused_and_the_connection_goes_on)
{
    app.audio_fourcc = code("FLTp");
    const std::vector<uint8_t> payload = fowt_payload(2, 16, 1.0f);
    const audio_header bad[] = {
        AUDIO(h.samples = -16), AUDIO(h.channels = -2), AUDIO(h.rate = 0),
        AUDIO(h.rate = -48000), AUDIO(h.samples = 0),   AUDIO(h.channels = 0),
        // More than the bound over all channels.
        AUDIO(h.samples = 1 << 23; h.channels = 3),
        // More samples than the payload holds: the codec takes nothing.
        AUDIO(h.samples = 1 << 20),
    };
    for (audio_header a : bad) {
        a.timestamp = 1;  // repeated: a rate of 0 would divide here
        send_audio(a, payload);
    }
    sync("<after/>");
    {
        std::lock_guard g(app.lock);
        // Only the count the payload cannot hold got as far as the offer,
        // which was refused; its decoding found nothing to deliver.
        ASSERT_EQ(app.audio.size(), 1u);
        EXPECT_TRUE(app.audio[0].failed);
        EXPECT_EQ(app.audio[0].info.no_samples, 1 << 20);
        EXPECT_EQ(app.states.size(), 1u);
    }
    // The oversized message's format found no codec and is not tried again
    // until the format changes.
    send_audio(AUDIO(h.samples = 16; h.rate = 44100; h.timestamp = 1), payload);
    ASSERT_TRUE(app.wait([&] {
        for (const auto& r : app.audio)
            if (!r.failed) return true;
        return false;
    }));
    std::lock_guard g(app.lock);
    EXPECT_EQ(app.audio.back().info.no_samples, 16);
}

TEST_F(delivery, metadata_reaches_the_application_and_the_sources_close_reconnects)
{
    source.send(receiver_testing::source_metadata(3, "<hello a=\"1\"/>"));
    source.send(receiver_testing::source_metadata(3, "<za"));
    // Consumed by the connection: it may nest receivers (depth 8 at the top).
    source.send(receiver_testing::source_metadata(3, "<zav_routing name=\"x\"/>"));
    sync("<after/>");
    {
        std::lock_guard g(app.lock);
        ASSERT_EQ(app.metadata.size(), 3u);
        EXPECT_EQ(app.metadata[0].text, "<hello a=\"1\"/>");
        EXPECT_EQ(app.metadata[0].info.size, 16u);
        EXPECT_EQ(app.metadata[0].info.length, 15u);
        EXPECT_EQ(app.metadata[1].text, "<za");
        EXPECT_EQ(app.metadata[1].info.length, 4u);
    }
    source.send(receiver_testing::source_metadata(3, "<zav_close/>"));
    ASSERT_TRUE(dropped_connection());
    std::lock_guard g(app.lock);
    EXPECT_EQ(app.metadata.size(), 3u);
}
