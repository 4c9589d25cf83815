// A hand-written receiver connects to a running test source, talks to it as
// a receiver does, and checks what arrives down to the decoded picture.
#include "tools/zav-test-source/test_source.h"

#include "codec/codecs/interface/compressed_frame_header.h"
#include "runtime/util/fnv1a.h"
#include "tools/zav-test-source/tests/mini_receiver.h"
#include "platform/testing/settings_sandbox.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

using namespace Zurudezave::ZAV::TestSource;
using namespace std::chrono_literals;
using zav_source_test::mini_receiver;
using zav_source_test::video_message;

namespace {

// The first character sits in the lowest byte, so the value is 0x34363248 and its bytes spell H264
// in memory on a little-endian machine.
constexpr std::uint32_t fourcc_h264 = 'H' | ('2' << 8) | ('6' << 16) | (std::uint32_t('4') << 24);

// The first test compares this text verbatim with what the source recorded, so it has to stay a
// complete, well-formed element.
const std::string receiver_version =
    "<zav_version text=\"3\" video=\"6\" audio=\"4\" chunk=\"1\" sdk=\"6.1.1.0\" platform=\"WIN64\"/>";

// Signed ints rather than bytes, so that the channel differences taken in near() can go negative
// without wrapping.
struct rgb {
    int r, g, b;
};

// libavcodec's H.264 decoder; each picture's centre pixel back to RGB by
// the BT.601 studio-range matrix.
class h264_decoder {
public:
    // One context serves the whole life of the object: frames that are not keyframes are decoded
    // against pictures it kept from earlier calls, so a test feeds one decoder with consecutive
    // frames.
    h264_decoder()
    {
        context_ = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
        avcodec_open2(context_, context_->codec, nullptr);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
    }
    ~h264_decoder()
    {
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&context_);
    }

    // Decodes one payload; the centre colour of the picture it gives.
    std::optional<rgb> decode(const std::vector<std::uint8_t>& payload)
    {
        using namespace Zurudezave::ZAV::Codecs;
        // The payload is a compressed-frame header followed by the H.264 data; a payload whose
        // header cannot be read gives no colour instead of reaching libavcodec.
        const auto frame = read_compressed_frame_header({payload.data(), std::int64_t(payload.size())});
        if (!frame) return std::nullopt;
        // A copy is needed because libavcodec may read past the end of the data: resize() appends
        // AV_INPUT_BUFFER_PADDING_SIZE zero bytes, while the packet size below still counts the
        // real bytes.
        std::vector<std::uint8_t> data(frame->frame.data, frame->frame.data + frame->frame.length);
        data.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE);
        packet_->data = data.data();
        packet_->size = int(frame->frame.length);
        const int sent = avcodec_send_packet(context_, packet_);
        // The packet only borrowed the local vector's memory. Clearing the pointer and size keeps
        // the member from pointing at freed memory once this call returns.
        packet_->data = nullptr;
        packet_->size = 0;
        // One packet is expected to give its picture at once. If the decoder wants more input
        // first, the receive call fails and the caller sees an empty result.
        if (sent < 0 || avcodec_receive_frame(context_, frame_) < 0) return std::nullopt;
        width = frame_->width;
        height = frame_->height;
        // For a 160x96 picture this is luma sample (80, 48) and chroma sample (40, 24), since the
        // chroma planes are read at half size in both directions. Rows are stepped by linesize,
        // which may be larger than the width.
        const int x = frame_->width / 2, y = frame_->height / 2;
        const double Y = frame_->data[0][y * frame_->linesize[0] + x] - 16.0;
        const double cb = frame_->data[1][(y / 2) * frame_->linesize[1] + x / 2] - 128.0;
        const double cr = frame_->data[2][(y / 2) * frame_->linesize[2] + x / 2] - 128.0;
        // Adding 0.5 before the cut to int rounds to nearest, and the clamp holds results that the
        // matrix pushes outside 0 to 255.
        const auto clip = [](double v) { return int(std::clamp(v + 0.5, 0.0, 255.0)); };
        // Mid grey as an example: luma 126 with both chroma samples at 128 gives 1.164 * 110 =
        // 128.04 in all three channels, so 128,128,128.
        rgb c{clip(1.164 * Y + 1.596 * cr), clip(1.164 * Y - 0.392 * cb - 0.813 * cr), clip(1.164 * Y + 2.017 * cb)};
        av_frame_unref(frame_);
        return c;
    }

    // Size of the last picture decoded; both stay 0 until one succeeds, and a failed decode leaves
    // the earlier values.
    int width = 0, height = 0;

private:
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

::testing::AssertionResult near(const rgb& got, std::uint32_t want)
{
    // Unpacks 0xRRGGBB: 0xc02040 becomes 192, 32, 64.
    const rgb w{int(want >> 16), int((want >> 8) & 0xff), int(want & 0xff)};
    // Lossy coding and the rounding of two colour conversions shift the values a little, so each
    // channel may be off by up to 8 inclusive: for 192 a decoded 200 passes and 201 fails.
    if (std::abs(got.r - w.r) <= 8 && std::abs(got.g - w.g) <= 8 && std::abs(got.b - w.b) <= 8)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "decoded " << got.r << "," << got.g << "," << got.b << " for "
                                         << w.r << "," << w.g << "," << w.b;
}

// Small pictures at a quick rate, on an ephemeral loopback port.
source_settings small_settings()
{
    // Codec and colour keep the defaults of source_settings; the tests below expect those to be
    // H.264 and grey 0x808080.
    source_settings s;
    // Port 0 lets the system choose a free port, so tests must ask port() for the real one before
    // connecting.
    s.port = 0;
    s.bind_address = "127.0.0.1";
    s.width = 160;
    s.height = 96;
    s.frame_rate_n = 50;
    s.log = false;
    return s;
}

// ASSERT_ macros need a function returning void, so a failed start is recorded here with its error
// text and the caller has to check the pointer before using it.
std::unique_ptr<source> start_source(const source_settings& s = small_settings())
{
    std::string error;
    auto src = source::start(s, &error);
    EXPECT_TRUE(src) << error;
    return src;
}

// The payload's keyframe flag and sequence number.
std::pair<bool, std::uint16_t> key_and_sequence(const video_message& v)
{
    using namespace Zurudezave::ZAV::Codecs;
    const auto f = read_compressed_frame_header({v.payload.data(), std::int64_t(v.payload.size())});
    // An unreadable payload looks the same as a non-keyframe with sequence 0, so a caller
    // expecting a keyframe fails on it.
    if (!f) return {false, 0};
    return {f->header.keyframe(), f->header.sequence};
}

}  // namespace

TEST(test_source, answers_version_and_sends_decodable_frames_of_the_set_colour)
{
    source_settings settings = small_settings();
    settings.colour = 0xc02040;
    auto src = start_source(settings);
    ASSERT_TRUE(src);
    ASSERT_NE(src->port(), 0);
    mini_receiver rx(src->port());
    ASSERT_TRUE(rx.connected());
    // The number after the text is the message version and the third argument the timecode; both
    // are compared with what the source recorded at the end of this test.
    ASSERT_TRUE(rx.send_metadata(receiver_version, 1));
    ASSERT_TRUE(rx.send_metadata("<zav_identify name=\"HOST (tester)\"/>", 3, 77));

    // The source's version message comes first, as metadata.
    auto first = rx.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, 2);
    EXPECT_TRUE(first->scrambled);
    ASSERT_EQ(first->kind_header.size(), 8u);
    // Built from a C string, so it stops at the first NUL. The size check below then proves that
    // exactly one terminator follows the text and nothing else.
    const std::string version_text(reinterpret_cast<const char*>(first->payload.data()));
    EXPECT_EQ(version_text.rfind("<zav_version ", 0), 0u) << version_text;
    EXPECT_NE(version_text.find("text=\"3\""), std::string::npos) << version_text;
    EXPECT_EQ(first->payload.size(), version_text.size() + 1);

    h264_decoder decoder;
    std::uint16_t last_sequence = 0;
    for (int i = 0; i < 5; ++i) {
        auto v = rx.next_video();
        ASSERT_TRUE(v) << "frame " << i;
        EXPECT_EQ(v->fourcc, fourcc_h264);
        EXPECT_EQ(v->xres, 160);
        EXPECT_EQ(v->yres, 96);
        EXPECT_EQ(v->rate_n, 50);
        EXPECT_EQ(v->rate_d, 1);
        EXPECT_FLOAT_EQ(v->aspect, 160.0f / 96.0f);
        EXPECT_EQ(v->format, 0);
        EXPECT_EQ(v->quality, 1);
        EXPECT_GT(v->timestamp, 0);
        // Each frame carries the hash of its payload as its metadata.
        char hash[40];
        // Zero-padded to eight lower-case digits, so a hash of 0x1a2b is written 00001a2b. The
        // text takes 26 characters plus the terminator, within the 40 bytes.
        std::snprintf(hash, sizeof hash, "<zav_hash val=\"%08x\"/>",
                      unsigned(Zurudezave::ZAV::Zivurav::fnv1a_32(v->payload.data(), v->payload.size(),
                                                                  Zurudezave::ZAV::Zivurav::fnv1a_32_offset_basis)));
        EXPECT_EQ(v->metadata, hash);
        const auto [key, sequence] = key_and_sequence(*v);
        EXPECT_EQ(key, i == 0) << "only the first frame is a keyframe";
        if (i > 0) {
            // The addition is done in int; the cast brings it back to 16 bits so that 65535 is
            // followed by 0 instead of 65536.
            EXPECT_EQ(sequence, std::uint16_t(last_sequence + 1));
        }
        last_sequence = sequence;
        if (key) {
            using namespace Zurudezave::ZAV::Codecs;
            const auto f = read_compressed_frame_header({v->payload.data(), std::int64_t(v->payload.size())});
            ASSERT_TRUE(f);
            // The parameter sets again as extra data, starting with the SPS.
            ASSERT_GE(f->extra.length, 5);
            EXPECT_EQ(f->extra.data[0] | f->extra.data[1], 0);
            const std::uint8_t* e = f->extra.data;
            // A start code is 00 00 01 or 00 00 00 01, so the NAL header is byte 3 or byte 4,
            // which is why five bytes are required above. Its low five bits are the type: 0x67 &
            // 0x1f is 7, an SPS.
            const int nal = (e[2] == 1 ? e[3] : e[4]) & 0x1f;
            EXPECT_EQ(nal, 7);
        }
        const auto c = decoder.decode(v->payload);
        ASSERT_TRUE(c) << "frame " << i;
        EXPECT_TRUE(near(*c, 0xc02040)) << "frame " << i;
    }
    EXPECT_EQ(decoder.width, 160);
    EXPECT_EQ(decoder.height, 96);

    // The source saw both messages, descrambled, with their kinds.
    ASSERT_TRUE(src->wait_for_message("zav_identify", 5s));
    // Read after the wait, because video can reach the receiver before the source has recorded the
    // identify message.
    const auto got = src->received();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0].kind, 2);
    EXPECT_EQ(got[0].version, 1);
    EXPECT_EQ(got[0].text, receiver_version);
    EXPECT_EQ(got[1].version, 3);
    EXPECT_EQ(got[1].timecode, 77);
    EXPECT_EQ(got[1].text, "<zav_identify name=\"HOST (tester)\"/>");
    EXPECT_TRUE(src->connected());
    EXPECT_EQ(src->connections_accepted(), 1u);
    EXPECT_GE(src->frames_sent(), 5u);
}

TEST(test_source, a_colour_change_shows_in_later_frames_and_a_close_is_seen)
{
    auto src = start_source();
    ASSERT_TRUE(src);
    mini_receiver rx(src->port());
    ASSERT_TRUE(rx.send_metadata(receiver_version, 1));
    h264_decoder decoder;
    auto v = rx.next_video();
    ASSERT_TRUE(v);
    auto c = decoder.decode(v->payload);
    ASSERT_TRUE(c);
    EXPECT_TRUE(near(*c, 0x808080));

    src->set_colour(0x10e020);
    bool seen = false;
    // Frames made before the change may still be on their way, so grey ones are tolerated for up
    // to 100 frames, two seconds at 50 per second. Each is decoded all the same, since later
    // frames build on them.
    for (int i = 0; i < 100 && !seen; ++i) {
        v = rx.next_video();
        ASSERT_TRUE(v);
        c = decoder.decode(v->payload);
        ASSERT_TRUE(c);
        seen = near(*c, 0x10e020);
    }
    EXPECT_TRUE(seen) << "the new colour never arrived";

    src->close_connection();
    // Drains what was sent before the close. The loop also ends if nothing comes for five seconds,
    // so closed() is what tells an ended connection from a silent one.
    while (rx.next(5s)) {
    }
    EXPECT_TRUE(rx.closed());
    // The source may notice the end of the connection slightly later than the receiver, so its
    // state is polled for up to a second.
    for (int i = 0; i < 100 && src->connected(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(src->connected());
}

TEST(test_source, keyframe_quality_and_stream_requests_change_what_is_sent)
{
    auto src = start_source();
    ASSERT_TRUE(src);
    mini_receiver rx(src->port());
    ASSERT_TRUE(rx.send_metadata(receiver_version, 1));
    auto v = rx.next_video();
    ASSERT_TRUE(v);
    // Seeing a keyframe and then an ordinary frame first makes sure that the keyframes found below
    // are answers to the requests.
    ASSERT_TRUE(key_and_sequence(*v).first);
    v = rx.next_video();
    ASSERT_TRUE(v);
    ASSERT_FALSE(key_and_sequence(*v).first);

    // A keyframe request makes a later frame a keyframe.
    ASSERT_TRUE(rx.send_metadata("<zav_video request_keyframe=\"true\"/>", 3));
    bool key = false;
    for (int i = 0; i < 50 && !key; ++i) {
        v = rx.next_video();
        ASSERT_TRUE(v);
        key = key_and_sequence(*v).first;
    }
    EXPECT_TRUE(key);

    // Asking for video while it is on already brings a keyframe too: the
    // receiver may have refused the frames before.
    ASSERT_TRUE(rx.send_metadata("<zav_enabled_streams video=\"true\" audio=\"false\"/>", 3));
    key = false;
    for (int i = 0; i < 50 && !key; ++i) {
        v = rx.next_video();
        ASSERT_TRUE(v);
        key = key_and_sequence(*v).first;
    }
    EXPECT_TRUE(key);

    // Low quality: half the size, quality 0, the asked-for timestamp echoed,
    // starting with a keyframe.
    ASSERT_TRUE(rx.send_metadata("<zav_video quality=\"LOW\" quality_timestamp=\"123456\"/>", 3));
    // Stopping at the first quality 0 frame leaves it in v, so the checks below, the keyframe one
    // included, apply to the very frame where the switch happens.
    for (int i = 0; i < 50; ++i) {
        v = rx.next_video();
        ASSERT_TRUE(v);
        if (v->quality == 0) break;
    }
    EXPECT_EQ(v->quality, 0);
    EXPECT_EQ(v->quality_timestamp, 123456);
    EXPECT_EQ(v->xres, 80);
    EXPECT_EQ(v->yres, 48);
    EXPECT_TRUE(key_and_sequence(*v).first);
    // A fresh decoder has no earlier pictures, so decoding here also shows that the low-quality
    // stream can be entered at this frame.
    h264_decoder decoder;
    EXPECT_TRUE(decoder.decode(v->payload));
    EXPECT_EQ(decoder.width, 80);

    // Video off: no more frames; on again: frames resume with a keyframe.
    ASSERT_TRUE(rx.send_metadata("<zav_enabled_streams video=\"false\" audio=\"false\" text=\"false\"/>", 3));
    ASSERT_TRUE(src->wait_for_message("zav_enabled_streams", 5s));
    // Frames already in flight are read away until 300 ms pass without one, which is 15 frame
    // periods at this rate; the next check asks for a second silent stretch.
    while (rx.next_video(300ms)) {
    }
    EXPECT_FALSE(rx.next_video(300ms));
    ASSERT_TRUE(rx.send_metadata("<zav_enabled_streams video=\"1\" video_tcp_port_v1=\"5962\"/>", 3));
    v = rx.next_video();
    ASSERT_TRUE(v);
    EXPECT_TRUE(key_and_sequence(*v).first);
}

TEST(test_source, follows_the_message_versions_the_receiver_reads)
{
    // A receiver reading video version 3 and metadata version 2 gets the
    // keystream variant for both, and no more than it reads.
    auto src = start_source();
    ASSERT_TRUE(src);
    mini_receiver rx(src->port());
    ASSERT_TRUE(rx.send_metadata("<zav_version text=\"2\" video=\"3\" audio=\"2\"/>", 1));
    // Without this wait the marker could be sent before the source knows the receiver's versions,
    // and arrive in another version than 2.
    ASSERT_TRUE(src->wait_for_message("zav_version", 5s));
    src->send_metadata("<zav_test_marker/>");
    bool marker = false, old_video = false;
    // Marker and video may arrive in either order, among frames sent before the version message
    // took effect, so other messages are passed over and the loop ends once both are found.
    for (int i = 0; i < 100 && !(marker && old_video); ++i) {
        auto m = rx.next();
        ASSERT_TRUE(m);
        if (m->kind == 2 && std::string(reinterpret_cast<const char*>(m->payload.data())) == "<zav_test_marker/>") {
            EXPECT_EQ(m->version, 2);
            marker = true;
        }
        if (m->kind == 0 && m->version == 3) {
            auto v = zav_source_test::read_video(*m);
            ASSERT_TRUE(v);
            EXPECT_EQ(v->fourcc, fourcc_h264);
            EXPECT_EQ(v->xres, 160);
            old_video = true;
        }
    }
    EXPECT_TRUE(marker);
    EXPECT_TRUE(old_video);
}

TEST(test_source, a_message_over_the_bound_ends_the_connection)
{
    auto src = start_source();
    ASSERT_TRUE(src);
    mini_receiver rx(src->port());
    // A header announcing more than the bound, and nothing after it.
    std::vector<std::uint8_t> header(12, 0);
    // The first two bytes form little-endian 0x8003, version 3 with the top bit set; then come
    // kind 2 for metadata and the two 32-bit lengths.
    header[0] = 3;
    header[1] = 0x80;
    header[2] = 2;
    // The payload alone equals the bound; the 8 bytes of kind header take the sum over it, so a
    // check of the payload length by itself would miss this.
    const std::uint32_t kind_header = 8, payload = std::uint32_t(max_receiver_message);
    std::memcpy(&header[4], &kind_header, 4);
    std::memcpy(&header[8], &payload, 4);
    ASSERT_TRUE(rx.send_raw(header));
    while (rx.next(5s)) {
    }
    EXPECT_TRUE(rx.closed());
}

TEST(test_source, a_receiver_that_does_not_read_costs_dropped_frames_not_memory)
{
    source_settings settings = small_settings();
    // About 23 times the pixels of the small settings, moving and at 120 frames a second, against
    // a 16 KiB send buffer: an unread connection soon backs up.
    settings.width = 800;
    settings.height = 448;
    settings.moving_pattern = true;
    settings.frame_rate_n = 120;
    settings.send_buffer_bytes = 16 * 1024;
    auto src = start_source(settings);
    ASSERT_TRUE(src);
    mini_receiver rx(src->port(), 4096);
    ASSERT_TRUE(rx.send_metadata(receiver_version, 1));
    // Nothing is read during this wait of at most ten seconds, so the frames have nowhere to go
    // and the drop counter has to move.
    for (int i = 0; i < 1000 && src->frames_dropped() == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_GT(src->frames_dropped(), 0u);
    // Reading again: a keyframe follows the gap, and the stream decodes.
    h264_decoder decoder;
    bool decoded_after_gap = false;
    // Empty until a frame has been read, so the first one is not mistaken for the end of a gap.
    std::optional<std::uint16_t> previous;
    bool gap = false;
    for (int i = 0; i < 2000 && !decoded_after_gap; ++i) {
        auto v = rx.next_video();
        ASSERT_TRUE(v);
        const auto [key, sequence] = key_and_sequence(*v);
        // Dropped frames use up sequence numbers, so a jump marks the loss. The frame after it
        // must be a keyframe, because any other would refer to pictures the receiver never got.
        if (previous && sequence != std::uint16_t(*previous + 1)) {
            gap = true;
            EXPECT_TRUE(key) << "the frame after a gap is a keyframe";
        }
        previous = sequence;
        // The decoder is given nothing before this keyframe, so success means the frame stands on
        // its own. Frames buffered before the first drop come ahead of it, hence the generous loop
        // limit.
        if (gap && key) decoded_after_gap = decoder.decode(v->payload).has_value();
    }
    EXPECT_TRUE(decoded_after_gap);
}
