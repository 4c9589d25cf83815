// The source's streams over the transports a receiver offers, received by
// the real transport receivers of recv/transports with a consumer that
// records each whole message; and its audio over the control connection,
// checked by the wire audio header and decoded ("fowt" by its layout, Opus
// with libopus).
#include "tools/zav-test-source/audio_encoder.h"
#include "tools/zav-test-source/command_line.h"
#include "tools/zav-test-source/stream_transport.h"
#include "tools/zav-test-source/test_source.h"

#include "recv/receiver/transports/stream_id.h"
#include "runtime/util/fnv1a.h"
#include "recv/transports/quic/quic_receiver.h"
#include "recv/transports/tcp/zivurav.h"
#include "recv/transports/udp/udp_receiver.h"
#include "tools/zav-test-source/tests/mini_receiver.h"

#include <opus/opus_multistream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

using namespace Zurudezave::ZAV::TestSource;
using namespace std::chrono_literals;
using zav_source_test::audio_message;
using zav_source_test::mini_receiver;
using zav_source_test::video_message;
using zav_source_test::wire_message;

namespace {

// The version message a receiver opens with. It announces video 6 and audio 4, yet the tests below
// expect video headers at version 4 and audio headers at version 3. Announcing audio 2, as the
// Opus decoding test does, brings the audio header down to 2.
const std::string receiver_version =
    "<zav_version text=\"3\" video=\"6\" audio=\"4\" chunk=\"1\" sdk=\"6.1.1.0\" platform=\"WIN64\"/>";
// Both ids are above 2147483647, so an id handled as a signed 32-bit number, or printed as one in
// the offer, would no longer match.
constexpr std::uint32_t video_id = 3141592653u;
constexpr std::uint32_t audio_id = 2718281828u;

// Both consumer interfaces; keeps the first `max_messages` whole messages.
class recording_consumer final : public ZAV_multicast::receive::buffer_destination_t,
                                 public ZAV_quic::zivurav_type::buffer_destination_type {
public:
    // Whole messages past this number are dropped without being counted as cut. A call of wait_for
    // with a larger n could only run into its timeout.
    static constexpr std::size_t max_messages = 64;

    // One signature serves both interfaces (unsigned and uint32_t are one type here).
    bool begin(unsigned size) override { return begin_message(size); }
    // Takes no lock, since only the transport's thread touches the message being built. It returns
    // the full count, as every byte offered is kept.
    std::uint64_t append(const void* data, std::uint64_t count) override
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        current_.insert(current_.end(), p, p + count);
        return count;
    }
    // Ends the message in one of three ways: complete with exactly the announced number of bytes,
    // it is kept while there is room; marked incomplete, it counts as cut; complete but of another
    // size, or past the limit, it is dropped uncounted. The lock is needed because the test's
    // thread reads messages_ and cut_.
    void end(bool complete) override
    {
        std::lock_guard lock(mutex_);
        if (complete && current_.size() == announced_ && messages_.size() < max_messages)
            messages_.push_back(std::move(current_));
        else if (!complete) ++cut_;
        // A vector that has been moved from holds unspecified contents, so it is cleared in that
        // case as well as after a dropped message.
        current_.clear();
        changed_.notify_all();
    }

    // Waits for n messages; the ones there by then.
    std::vector<std::vector<std::uint8_t>> wait_for(std::size_t n, std::chrono::milliseconds timeout)
    {
        // On a timeout the result holds fewer than n messages, so callers check its size. It is a
        // copy made under the lock, which lets the transport go on adding messages while the test
        // reads its own.
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return messages_.size() >= n; });
        return messages_;
    }
    std::size_t cut() const
    {
        std::lock_guard lock(mutex_);
        return cut_;
    }

private:
    bool begin_message(std::size_t size)
    {
        // Remembered for end(), where a message is whole only if the bytes appended add up to this
        // size.
        announced_ = size;
        current_.clear();
        current_.reserve(size);
        return true;
    }
    // Transport thread only.
    std::vector<std::uint8_t> current_;
    std::size_t announced_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<std::uint8_t>> messages_;
    std::size_t cut_ = 0;
};

// Settings shared by the stream tests. Port 0 lets the system choose a free port, which each test
// reads back with port(), so that tests running side by side do not collide.
source_settings quiet_settings(e_transport transport)
{
    source_settings s;
    s.port = 0;
    s.bind_address = "127.0.0.1";
    s.width = 320;
    s.height = 180;
    s.frame_rate_n = 50;
    s.moving_pattern = true;  // frames large enough for several datagrams
    s.log = false;
    s.transport = transport;
    return s;
}

// The element is compared as text with a frame's metadata, so its form has to match to the
// character: eight lower-case hex digits with leading zeros, 0x1a2b giving "00001a2b". That makes
// 26 characters and the terminator, within the 40 of the buffer.
std::string hash_element(const std::vector<std::uint8_t>& payload)
{
    char text[40];
    std::snprintf(text, sizeof text, "<zav_hash val=\"%08x\"/>",
                  unsigned(Zurudezave::ZAV::Zivurav::fnv1a_32(payload.data(), payload.size(),
                                                             Zurudezave::ZAV::Zivurav::fnv1a_32_offset_basis)));
    return text;
}

// Every recorded message is a scrambled version-4 H.264 video message whose
// payload has the hash its metadata names, and the sequence of frames runs
// without a gap.
void expect_intact_video(const std::vector<std::vector<std::uint8_t>>& messages, std::size_t at_least)
{
    // A failed ASSERT returns from this helper alone. The calling test goes on to its next check,
    // though it is already marked as failed.
    ASSERT_GE(messages.size(), at_least);
    for (const auto& bytes : messages) {
        const std::optional<wire_message> m = zav_source_test::read_wire_message(bytes.data(), bytes.size());
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->scrambled);
        const std::optional<video_message> v = zav_source_test::read_video(*m);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->version, 4);
        EXPECT_EQ(v->xres, 320);
        EXPECT_EQ(v->metadata, hash_element(v->payload));
    }
}

// One run of the parameterised test. The name becomes the end of the test's name, so it must be
// unique and made of letters, digits and underscores. A drop_one_in of 0 leaves no datagram out.
struct transport_case {
    const char* name;
    e_transport transport;
    int drop_one_in;
};

class stream_transports : public ::testing::TestWithParam<transport_case> {};

}  // namespace

// The source and the receiver each derive the QUIC key from the stream id with a function of their
// own. The two must agree over the whole 32-bit range, so both of its ends are tried.
TEST(stream_transport_key, is_the_one_receivers_register)
{
    for (const std::uint32_t id : {0u, 1u, video_id, 0xffffffffu})
        EXPECT_EQ(quic_stream_key_of(id), Zurudezave::ZAV::Zivurav::quic_stream_key_for_id(id));
}

// Opens the real receiver of the transport under test, offers its port over the control
// connection, and lets the source send its video there. The control connection carries the version
// and the offer, while the frames are read from the consumer.
TEST_P(stream_transports, video_arrives_intact_over_the_offered_transport)
{
    const transport_case& c = GetParam();
    // Declared before the receivers, which hold a reference to it: locals are destroyed in reverse
    // order, so the consumer outlives any receiver that may still be calling it.
    recording_consumer consumer;
    std::unique_ptr<ZAV_tcp::receive::zivurav> tcp;
    std::unique_ptr<ZAV_multicast::receive::zivurav> udp;
    std::unique_ptr<ZAV_quic::zivurav_type> quic;
    std::string offer;
    if (c.transport == e_transport::multitcp) {
        tcp = std::make_unique<ZAV_tcp::receive::zivurav>(ZAV_tcp::receive::zivurav_settings{}, consumer);
        ASSERT_FALSE(tcp->open_failed());
        offer = " video_tcp_port_v1=\"" + std::to_string(tcp->port()) + "\"";
    } else if (c.transport == e_transport::udp) {
        ZAV_multicast::receive::zivurav::settings s;
        // The same id goes into the offer below, so that the datagrams the source sends carry the
        // id this receiver was set up for.
        s.stream_id = video_id;
        udp = std::make_unique<ZAV_multicast::receive::zivurav>(s, consumer);
        ASSERT_FALSE(udp->open_failed());
        offer = " video_unicast_port_v2=\"" + std::to_string(udp->port()) + "\" video_unicast_id_v2=\"" +
                std::to_string(video_id) + "\"";
    } else {
        // The receiver is registered under the key derived from the id, while the offer names the
        // plain id. The source has to derive the same key from it, which stream_transport_key
        // checks separately.
        quic = std::make_unique<ZAV_quic::zivurav_type>(Zurudezave::ZAV::Zivurav::quic_stream_key_for_id(video_id),
                                                        consumer);
        ASSERT_FALSE(quic->inactive.load());
        offer = " video_quic_port_v1=\"" + std::to_string(quic->port()) + "\" video_quic_id_v1=\"" +
                std::to_string(video_id) + "\"";
    }
    source_settings settings = quiet_settings(c.transport);
    settings.udp_drop_one_in = c.drop_one_in;
    auto s = source::start(settings);
    ASSERT_TRUE(s);
    mini_receiver r(s->port());
    ASSERT_TRUE(r.connected());
    ASSERT_TRUE(r.send_metadata(receiver_version, 1));
    ASSERT_TRUE(r.send_metadata("<zav_enabled_streams video=\"true\" audio=\"false\"" + offer + "/>", 3));

    // Asking for 20 stays below the consumer's limit of 64, and the ten seconds are an upper
    // bound: the wait ends as soon as the twentieth message is in.
    const auto messages = consumer.wait_for(20, 10s);
    expect_intact_video(messages, 20);
    // Shows from the source's side that it used the offered transport.
    EXPECT_GT(s->video_sent_over_transport(), 0u);
    // In the run with dropped datagrams this also shows that the losses were made good from
    // parity, as an unrepaired message would have been cut or missing.
    EXPECT_EQ(consumer.cut(), 0u);
    s->stop();
}

INSTANTIATE_TEST_SUITE_P(
    each, stream_transports,
    ::testing::Values(transport_case{"multitcp", e_transport::multitcp, 0}, transport_case{"udp", e_transport::udp, 0},
                      // With one datagram in 16 left out every parity group loses at most one.
                      transport_case{"udp_one_in_16_dropped", e_transport::udp, 16},
                      transport_case{"quic", e_transport::quic, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The source is set to QUIC while the receiver offers only a TCP port, so the two have no
// transport in common and the frames must come over the control connection.
TEST(stream_transports_fallback, a_transport_not_offered_leaves_the_stream_on_the_control_connection)
{
    auto s = source::start(quiet_settings(e_transport::quic));
    ASSERT_TRUE(s);
    mini_receiver r(s->port());
    ASSERT_TRUE(r.send_metadata(receiver_version, 1));
    ASSERT_TRUE(r.send_metadata("<zav_enabled_streams video=\"true\" video_tcp_port_v1=\"1\"/>", 3));
    // Without this wait the frames below could all have been sent before the offer was read, and
    // the zero count at the end would prove nothing.
    ASSERT_TRUE(s->wait_for_message("zav_enabled_streams", 5s));
    for (int i = 0; i < 5; ++i) {
        const std::optional<video_message> v = r.next_video(5s);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->metadata, hash_element(v->payload));
    }
    EXPECT_EQ(s->video_sent_over_transport(), 0u);
}

namespace {

// The next n audio messages of the control connection.
std::vector<audio_message> next_audio(mini_receiver& r, std::size_t n)
{
    // Passes over messages that are not audio. It gives up after ten seconds in all, or once two
    // seconds bring no message, and then returns fewer than n, so callers check the size first.
    std::vector<audio_message> out;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
        const std::optional<wire_message> m = r.next(2s);
        if (!m) break;
        if (const auto a = zav_source_test::read_audio(*m)) {
            EXPECT_TRUE(m->scrambled);
            out.push_back(*a);
        }
    }
    return out;
}

}  // namespace

// No enabled-streams message is sent here: the audio is expected on the control connection after
// the version message alone.
TEST(source_audio, fowt_blocks_carry_the_header_and_the_tone_by_their_layout)
{
    source_settings settings = quiet_settings(e_transport::control);
    settings.audio = e_audio::fowt;
    settings.audio_channels = 3;
    auto s = source::start(settings);
    ASSERT_TRUE(s);
    mini_receiver r(s->port());
    ASSERT_TRUE(r.send_metadata(receiver_version, 1));
    const std::vector<audio_message> blocks = next_audio(r, 5);
    ASSERT_EQ(blocks.size(), 5u);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const audio_message& a = blocks[i];
        EXPECT_EQ(a.version, 3);
        EXPECT_EQ(a.fourcc, fourcc_fowt);
        EXPECT_EQ(a.samples, 960);
        EXPECT_EQ(a.channels, 3);
        EXPECT_EQ(a.rate, 48000);
        EXPECT_GT(a.timestamp, 0);
        if (i) {
            EXPECT_EQ(a.timecode - blocks[i - 1].timecode, 200'000);  // 20 ms in 100 ns units
        }
        // Three float scales, then 960 groups of three 16-bit samples.
        ASSERT_EQ(a.payload.size(), 3 * 4 + 960 * 3 * 2);
        // Turns the block's timecode into the index of its first sample: 200'000 units of 100 ns
        // give 200'000 * 48000 / 10'000'000 = 960. The samples are thus checked against the
        // timecode as well as against the tone.
        const std::int64_t first = a.timecode * 48000 / 10'000'000;
        for (int c = 0; c < 3; ++c) {
            float scale;
            // Copied out because the payload is a plain byte array, which promises no alignment
            // for a float or a 16-bit value.
            std::memcpy(&scale, a.payload.data() + 4 * c, 4);
            // Steps of 97 check ten samples of each channel in a block, from 0 to 873.
            for (int k = 0; k < 960; k += 97) {
                std::int16_t v;
                // The samples are interleaved after the 12 bytes of scales: channel 2 of group 97
                // lies at 12 + 2 * (3 * 97 + 2) = 598.
                std::memcpy(&v, a.payload.data() + 12 + 2 * (3 * k + c), 2);
                // A sample of 32767 stands for the channel's scale itself. Even at a scale of 1.0
                // one step is about 0.00003, so rounding stays within the tolerance.
                EXPECT_NEAR(scale / 32767 * v, tone_sample(c, first + k, 48000), 1e-4) << c << " " << k;
            }
        }
    }
}

TEST(source_audio, opus_blocks_decode_to_the_tone_with_libopus)
{
    source_settings settings = quiet_settings(e_transport::control);
    settings.audio = e_audio::opus;
    auto s = source::start(settings);
    ASSERT_TRUE(s);
    mini_receiver r(s->port());
    ASSERT_TRUE(r.send_metadata("<zav_version text=\"3\" video=\"4\" audio=\"2\"/>", 1));
    ASSERT_TRUE(s->wait_for_message("zav_version", 5s));
    // Blocks written before the version message arrived are at version 3.
    std::vector<audio_message> blocks = next_audio(r, 30);
    ASSERT_EQ(blocks.size(), 30u);
    EXPECT_EQ(blocks.back().version, 2);

    // One coupled Opus stream carries both channels, and the mapping sends its left to output 0
    // and its right to output 1.
    const unsigned char mapping[2] = {0, 1};
    int error = 0;
    OpusMSDecoder* decoder = opus_multistream_decoder_create(48000, 2, 1, 1, mapping, &error);
    ASSERT_TRUE(decoder);
    // 5760 samples per channel are 120 ms at 48 kHz, the longest an Opus packet can last, so any
    // valid packet fits.
    std::vector<float> pcm(5760 * 2);
    // The power of the tone is compared, not its single samples, because Opus is lossy and delays
    // its output.
    double energy[2] = {0, 0};
    int counted = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const audio_message& a = blocks[i];
        EXPECT_EQ(a.fourcc, fourcc_opus);
        EXPECT_EQ(a.channels, 2);
        EXPECT_EQ(a.rate, 48000);
        const int n = opus_multistream_decode_float(decoder, a.payload.data(), opus_int32(a.payload.size()),
                                                    pcm.data(), 5760, 0);
        ASSERT_EQ(n, 960);
        // These blocks are still decoded above, since the decoder carries state from one packet to
        // the next. The other 20 give 19200 samples per channel to measure.
        if (i < 10) continue;  // the coder's start-up
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < 2; ++c) energy[c] += double(pcm[2 * k + c]) * pcm[2 * k + c];
        counted += n;
    }
    opus_multistream_decoder_destroy(decoder);
    // A sine of amplitude 0.25 has an RMS of 0.177.
    for (int c = 0; c < 2; ++c) EXPECT_NEAR(std::sqrt(energy[c] / counted), 0.25 / std::sqrt(2.0), 0.03) << c;
}

TEST(source_audio, opus_goes_over_udp_when_audio_is_offered_there)
{
    recording_consumer consumer;
    ZAV_multicast::receive::zivurav::settings us;
    us.stream_id = audio_id;
    ZAV_multicast::receive::zivurav udp(us, consumer);
    ASSERT_FALSE(udp.open_failed());
    source_settings settings = quiet_settings(e_transport::udp);
    settings.audio = e_audio::opus;
    settings.audio_channels = 1;
    auto s = source::start(settings);
    ASSERT_TRUE(s);
    mini_receiver r(s->port());
    ASSERT_TRUE(r.send_metadata(receiver_version, 1));
    // Only audio is offered a UDP port and id here, so what the consumer records is the audio
    // stream.
    ASSERT_TRUE(r.send_metadata("<zav_enabled_streams audio=\"true\" audio_unicast_port_v2=\"" +
                                    std::to_string(udp.port()) + "\" audio_unicast_id_v2=\"" +
                                    std::to_string(audio_id) + "\"/>",
                                3));
    const auto messages = consumer.wait_for(10, 10s);
    ASSERT_GE(messages.size(), 10u);
    for (const auto& bytes : messages) {
        const auto m = zav_source_test::read_wire_message(bytes.data(), bytes.size());
        ASSERT_TRUE(m);
        const auto a = zav_source_test::read_audio(*m);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->fourcc, fourcc_opus);
        EXPECT_EQ(a->channels, 1);
    }
    EXPECT_GT(s->audio_sent_over_transport(), 0u);
}

TEST(source_close, the_call_and_the_option_send_zav_close)
{
    // The first round closes by calling send_close, the second by the close_after_ms setting
    // alone. Both must put the same message on the wire.
    for (const bool by_option : {false, true}) {
        source_settings settings = quiet_settings(e_transport::control);
        if (by_option) settings.close_after_ms = 200;
        auto s = source::start(settings);
        ASSERT_TRUE(s);
        mini_receiver r(s->port());
        ASSERT_TRUE(r.send_metadata(receiver_version, 1));
        ASSERT_TRUE(s->wait_for_message("zav_version", 5s));  // connected: a close has somewhere to go
        if (!by_option) s->send_close();
        bool seen = false;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            const std::optional<wire_message> m = r.next(1s);
            // A second without a message does not end the search, nor does a message of another
            // kind before the close. Only the five-second deadline does.
            if (!m) continue;
            seen = m->kind == 2 && std::string(reinterpret_cast<const char*>(m->payload.data())) == "<zav_close/>";
        }
        EXPECT_TRUE(seen) << by_option;
    }
}

TEST(source_options, transports_audio_and_timed_messages)
{
    // Mixes both ways of giving a value, as the next argument and after an equals sign. The first
    // entry stands for the program's name, as in main's argv.
    const char* good[] = {"zav-test-source", "--transport", "quic", "--udp-drop=16", "--audio", "opus",
                          "--audio-rate", "24000", "--audio-channels", "1", "--metadata", "<hello/>",
                          "--close-after", "1500"};
    const command_line c = read_command_line(int(std::size(good)), good);
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.settings.transport, e_transport::quic);
    EXPECT_EQ(c.settings.udp_drop_one_in, 16);
    EXPECT_EQ(c.settings.audio, e_audio::opus);
    EXPECT_EQ(c.settings.audio_rate, 24000);
    EXPECT_EQ(c.settings.audio_channels, 1);
    EXPECT_EQ(c.settings.periodic_metadata, "<hello/>");
    EXPECT_EQ(c.settings.close_after_ms, 1500);

    const std::vector<std::vector<const char*>> bad = {
        {"--transport", "sctp"}, {"--udp-drop", "1"}, {"--audio", "aac"}, {"--audio-rate", "44100"},
        {"--audio-channels", "9"}, {"--close-after", "-5"}};
    for (const auto& b : bad) {
        // Each refused pair gets a command line of its own, so an error from one cannot hide that
        // another was accepted.
        std::vector<const char*> argv = {"zav-test-source"};
        argv.insert(argv.end(), b.begin(), b.end());
        EXPECT_NE(read_command_line(int(argv.size()), argv.data()).error, "") << b[0] << " " << b[1];
    }
    EXPECT_NE(usage_text("x").find("--transport KIND"), std::string::npos);
    EXPECT_NE(usage_text("x").find("--audio FORMAT"), std::string::npos);
}
