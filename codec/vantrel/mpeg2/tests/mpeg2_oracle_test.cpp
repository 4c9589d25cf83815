// MPEG-2 output of our own frames, decoded by an independent MPEG-2 decoder:
// the coefficients are the intra codec's, so the picture must match our own
// decode of the same frame up to the rounding of the two inverse transforms.
// Also through the decoder wrapper, as a caller asking for M2V1 gets it.
#include "codec/codecs/interface/compressed_frame_header.h"
#include "codec/codecs/vantrel/decompress.h"
#include "codec/vantrel/codec_engine.h"
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/mpeg2/mpeg2_context.h"
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"
#include "codec/vantrel/slices/tests/test_pictures.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// The kind picks the matching encoder and decoder entry points in encode and decode_ours. name_of
// uses the value as an array index, so a new kind needs its name at the same place there.
enum class e_frame_kind { progressive, field_pair, rows };

// One frame to encode, decode both ways and compare. The last character of fourcc does double
// duty: '0' selects 4:2:0 handling in decode_ours, and its digit is the mode given to
// mpeg2_context.
struct oracle_case {
    const char* fourcc;  // KVQ0 or KVQ2
    int width, height;
    e_frame_kind kind;
    int quality;
    bool short_dc;  // row frames only: DC in whole samples
};

std::string name_of(const oracle_case& c)
{
    const char* kinds[] = {"progressive", "field pair", "rows"};
    return std::string(c.fourcc) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
           kinds[int(c.kind)] + " q" + std::to_string(c.quality) + (c.short_dc ? " short DC" : "");
}

// Planes are packed without stride padding, so two pictures compare sample by sample. In
// decode_mpeg2 the sizes are also an input: they say what the stream must decode to.
struct decoded_picture {
    int width = 0, height = 0, chroma_height = 0;
    std::vector<std::uint8_t> y, cb, cr;  // chroma at width / 2
};

// Our own decode to NV12 or NV16, split into planes.
decoded_picture decode_ours(const oracle_case& c, std::span<const std::uint8_t> frame)
{
    const bool is420 = c.fourcc[3] == '0';
    codec_context dec;
    dec.set_fourcc(make_fourcc(c.fourcc[0], c.fourcc[1], c.fourcc[2], c.fourcc[3]));
    bitmap_info_header compressed, output;
    compressed.width = output.width = c.width;
    compressed.height = output.height = c.height;
    compressed.compression = dec.fourcc;
    compressed.bit_count = 16;
    output.compression = is420 ? make_fourcc('N', 'V', '1', '2') : make_fourcc('N', 'V', '1', '6');
    output.bit_count = is420 ? 12 : 16;
    EXPECT_EQ(dec.setup_decoder(compressed, output), 0);
    dec.parallel_decode = false;
    // Rows are stored in whole macroblocks, so 1918 columns need a stride of 1920. The extra
    // columns are dropped when the planes are split below.
    const int stride = (c.width + 15) / 16 * 16;
    // An odd height rounds up in 4:2:0, so the last luma line still has a chroma line. 4:2:2 has
    // one chroma line per luma line.
    const int chroma_lines = is420 ? (c.height + 1) / 2 : c.height;
    std::vector<std::uint8_t> y(std::size_t(stride) * c.height), uv(std::size_t(stride) * chroma_lines);
    const decode_planes planes{y.data(), uv.data(), nullptr, stride, 0};
    // Each kind of frame has its own decoder entry, mirroring the choice encode makes. The two
    // switches must agree, or the frame is read with the wrong layout.
    const bool ok = c.kind == e_frame_kind::rows          ? dec.decode_row_frame(planes, frame, false)
                    : c.kind == e_frame_kind::field_pair ? dec.decode_frame(planes, frame)
                                                         : dec.decode_single_picture(planes, frame);
    // The function returns a value, so a fatal ASSERT cannot be used here. A failed decode is
    // recorded and the comparison goes on with what the planes hold.
    EXPECT_TRUE(ok);
    decoded_picture p;
    p.width = c.width;
    p.height = c.height;
    p.chroma_height = chroma_lines;
    for (int line = 0; line < c.height; ++line)
        p.y.insert(p.y.end(), y.begin() + std::ptrdiff_t(line) * stride,
                   y.begin() + std::ptrdiff_t(line) * stride + c.width);
    for (int line = 0; line < chroma_lines; ++line)
        for (int x = 0; x < c.width / 2; ++x) {
            // Chroma is interleaved, Cb first: the pair for column x lies at bytes 2x and 2x + 1
            // of the line.
            p.cb.push_back(uv[std::size_t(line) * stride + 2 * x]);
            p.cr.push_back(uv[std::size_t(line) * stride + 2 * x + 1]);
        }
    return p;
}

// avcodec_free_context wants the address of the pointer so it can null it. Here that is the
// deleter's own copy, which is enough because unique_ptr gives up its pointer anyway.
struct codec_closer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct frame_closer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// Decodes one MPEG-2 picture (or field pair); an error in the stream fails.
bool decode_mpeg2(std::span<const std::uint8_t> stream, std::size_t first_picture, decoded_picture& out)
{
    // A libavcodec built without the MPEG-2 decoder ends here with a plain false, which the
    // calling test's ASSERT_TRUE reports.
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    if (!codec) return false;
    std::unique_ptr<AVCodecContext, codec_closer> ctx(avcodec_alloc_context3(codec));
    // Every picture is decoded under the exploding checks. For field pictures
    // the decoder's error concealment is off: it leaves the per-picture count
    // of undecoded macroblocks unset for a field picture yet still takes each
    // decoded slice off it, so with concealment on the count ends below zero
    // and every clean field is refused. Without concealment any slice error
    // still fails the packet.
    const bool field_pair = first_picture != stream.size();
    ctx->err_recognition = AV_EF_EXPLODE;
    if (field_pair) ctx->error_concealment = 0;
    ctx->thread_count = 1;

    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return false;
    // One packet per picture, as a demuxer hands field pictures on.
    for (const auto picture : {stream.first(first_picture), stream.subspan(first_picture)}) {
        // A single picture comes with first_picture equal to the stream's size, which leaves the
        // second span empty. It must not be sent, since an empty packet is no picture to
        // libavcodec.
        if (picture.empty()) continue;
        std::vector<std::uint8_t> padded(picture.begin(), picture.end());
        // libavcodec's bit readers may run past the end of the data, so it requires zeroed padding
        // behind it. packet->size below leaves the padding out.
        padded.resize(picture.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        AVPacket* packet = av_packet_alloc();
        // The packet has no buffer reference, so libavcodec makes its own copy when it is sent.
        // The vector may therefore die at the end of this pass, and av_packet_free does not touch
        // its memory.
        packet->data = padded.data();
        packet->size = int(picture.size());
        const int sent = avcodec_send_packet(ctx.get(), packet);
        av_packet_free(&packet);
        if (sent < 0) {
            ADD_FAILURE() << "stream refused: " << sent;
            return false;
        }
    }
    // The null packet starts draining. The decoder may hold a picture back for reordering, and
    // without this the receive below could ask for more input instead of returning it.
    if (avcodec_send_packet(ctx.get(), nullptr) < 0) return false;
    std::unique_ptr<AVFrame, frame_closer> frame(av_frame_alloc());
    // One frame is taken whatever the kind: the two pictures of a field pair are fields of the
    // same frame.
    if (const int r = avcodec_receive_frame(ctx.get(), frame.get()); r < 0) {
        ADD_FAILURE() << "no picture: " << r;
        return false;
    }
    if (frame->decode_error_flags != 0) {
        ADD_FAILURE() << "picture concealed: " << frame->decode_error_flags;
        return false;
    }
    // out arrives as a copy of our own picture, so its sizes are the expected ones. A stream that
    // decodes cleanly but to another size fails here, before samples are copied.
    if (frame->width != out.width || frame->height != out.height) {
        ADD_FAILURE() << "picture of " << frame->width << "x" << frame->height;
        return false;
    }
    const bool is420 = frame->format == AV_PIX_FMT_YUV420P;
    if (!is420 && frame->format != AV_PIX_FMT_YUV422P) {
        ADD_FAILURE() << "format " << frame->format;
        return false;
    }
    if ((is420 ? (out.height + 1) / 2 : out.height) != out.chroma_height) return false;
    // The copy still holds our own samples. Left in, they would stay in front of the decoded ones
    // and psnr would see planes of different lengths.
    out.y.clear();
    out.cb.clear();
    out.cr.clear();
    // linesize may be wider than the picture, so each line is copied alone and cut to the visible
    // width.
    for (int line = 0; line < out.height; ++line)
        out.y.insert(out.y.end(), frame->data[0] + line * frame->linesize[0],
                     frame->data[0] + line * frame->linesize[0] + out.width);
    for (int line = 0; line < out.chroma_height; ++line) {
        out.cb.insert(out.cb.end(), frame->data[1] + line * frame->linesize[1],
                      frame->data[1] + line * frame->linesize[1] + out.width / 2);
        out.cr.insert(out.cr.end(), frame->data[2] + line * frame->linesize[2],
                      frame->data[2] + line * frame->linesize[2] + out.width / 2);
    }
    return true;
}

// Peak signal-to-noise ratio in dB for 8-bit samples. Planes that are empty or differ in size
// score 0 and so fail any threshold, and identical planes score 99 because the formula would
// divide by zero. The tests' limit of 45 dB allows a mean squared error of about 2.06.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

std::vector<std::uint8_t> encode(const oracle_case& c)
{
    const testing::test_picture picture = testing::make_picture(csUYVY, c.width, c.height, 7);
    codec_context enc;
    enc.set_fourcc(make_fourcc(c.fourcc[0], c.fourcc[1], c.fourcc[2], c.fourcc[3]));
    bitmap_info_header input;
    input.width = c.width;
    input.height = c.height;
    input.compression = make_fourcc('U', 'Y', 'V', 'Y');
    input.bit_count = 16;
    // The request for whole-sample DC travels in the planes field of the input header. The check
    // of enc.short_dc after encoding shows whether the encoder took it up.
    if (c.kind == e_frame_kind::rows && c.short_dc) input.planes = format_dc_switching;
    enc.set_quality(c.quality);
    EXPECT_EQ(enc.setup_encoder(input, c.kind != e_frame_kind::field_pair), 0);
    enc.set_quality(c.quality);
    enc.parallel_encode = false;
    // Eight bytes per pixel of a frame grown by 16 each way, plus a fixed part that matters for
    // tiny frames: 8x64 gets 24 * 80 * 8 + 4096 = 19456 bytes.
    std::vector<std::uint8_t> out(std::size_t(c.width + 16) * (c.height + 16) * 8 + 4096);
    const std::int64_t n = c.kind == e_frame_kind::rows ? enc.encode_row_frame(out, picture.planes(), false)
                           : c.kind == e_frame_kind::field_pair ? enc.encode_interlaced_frame(out, picture.planes())
                                                                : enc.encode_progressive_frame(out, picture.planes());
    EXPECT_GT(n, 0);
    if (c.kind == e_frame_kind::rows) {
        EXPECT_EQ(enc.short_dc, c.short_dc);
    }
    // A negative result would turn into a huge size in the cast, so it is clamped to 0 and the
    // caller gets an empty frame.
    out.resize(std::size_t(std::max<std::int64_t>(n, 0)));
    return out;
}

class Mpeg2Oracle : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests below share what it sets up.
    static void SetUpTestSuite() { ASSERT_TRUE(init_intra_decoding()); }
};

TEST_F(Mpeg2Oracle, OurFramesDecodeInAnIndependentDecoderToOurPicture)
{
    std::vector<oracle_case> cases;
    for (const char* fourcc : {"KVQ0", "KVQ2"})
        for (const int q : {60, 90, 99}) {
            // 1920 is 120 whole macroblocks, while 1918 is 119 and 14 columns more, so each kind
            // is tried with and without a partial column at the right edge.
            cases.push_back({fourcc, 1920, 1080, e_frame_kind::progressive, q, false});
            cases.push_back({fourcc, 1918, 1080, e_frame_kind::progressive, q, false});
            cases.push_back({fourcc, 1920, 1080, e_frame_kind::field_pair, q, false});
            cases.push_back({fourcc, 1918, 1080, e_frame_kind::field_pair, q, false});
            cases.push_back({fourcc, 1920, 1080, e_frame_kind::rows, q, false});
            cases.push_back({fourcc, 1918, 1080, e_frame_kind::rows, q, false});
        }
    // The encoder codes whole-sample DC only at the lower qualities.
    for (const char* fourcc : {"KVQ0", "KVQ2"})
        for (const int width : {1920, 1918}) {
            cases.push_back({fourcc, width, 1080, e_frame_kind::rows, 60, true});
        }
    for (const oracle_case& c : cases) {
        SCOPED_TRACE(name_of(c));
        const std::vector<std::uint8_t> frame = encode(c);
        ASSERT_FALSE(frame.empty());
        const decoded_picture ours = decode_ours(c, frame);

        mpeg2_context m(c.width, c.height, 3, 3, c.fourcc[3] - '0', true);
        // The translation can be longer than its input, as headers are added and codes may grow,
        // so the room is twice the frame and 64 KiB.
        std::vector<std::uint8_t> stream(frame.size() * 2 + 65536);
        const std::int64_t n = m.transcode_frame(stream, frame, 15'000'000);
        ASSERT_GT(n, 0);
        decoded_picture theirs = ours;
        // Where the second field's picture starts, for the packets.
        std::size_t first = std::size_t(n);
        if (c.kind == e_frame_kind::field_pair) {
            // Translates the first field alone into a scratch buffer just to learn its length,
            // which is where the second field starts in stream. For the other kinds first stays n,
            // and decode_mpeg2 takes that as a single picture.
            mpeg2_context single(c.width, c.height, 3, 3, c.fourcc[3] - '0', false);
            std::vector<std::uint8_t> field0(stream.size());
            first = std::size_t(single.transcode_picture(field0, frame, 0));
            ASSERT_GT(first, 0u);
        }
        ASSERT_TRUE(decode_mpeg2(std::span(stream).first(std::size_t(n)), first, theirs));
        EXPECT_GE(psnr(ours.y, theirs.y), 45.0);
        EXPECT_GE(psnr(ours.cb, theirs.cb), 45.0);
        EXPECT_GE(psnr(ours.cr, theirs.cr), 45.0);
    }
}

// What no intra picture of this kind carries, what lies outside the frame and
// what does not fit the room is refused, with nothing written past the room.
TEST_F(Mpeg2Oracle, RefusesFramesItCannotCarry)
{
    const oracle_case c{"KVQ2", 64, 48, e_frame_kind::progressive, 80, false};
    const std::vector<std::uint8_t> frame = encode(c);
    ASSERT_GT(frame.size(), 8u);
    // The last 64 bytes lie behind the room handed out and keep the value 0xEE. They are checked
    // once at the end, so a stray write by any call in this test that uses room shows up.
    std::vector<std::uint8_t> out(65536 + 64, 0xEE);
    const std::span<std::uint8_t> room(out.data(), 65536);
    {
        // The untouched frame has to translate first. Otherwise the refusals below would prove
        // nothing, and n is needed for the rooms that are just too small.
        mpeg2_context m(64, 48, 3, 3, 2, true);
        const std::int64_t n = m.transcode_frame(room, frame, 0);
        ASSERT_GT(n, 0);
        // Each room short of the picture fails.
        for (std::int64_t short_room : {std::int64_t(0), std::int64_t(40), n / 2, n - 1}) {
            // Sixteen guard bytes follow each room. The rooms run from none at all to n - 1, where
            // only the last byte is missing, and a result of 0 means refused.
            std::vector<std::uint8_t> small(std::size_t(short_room) + 16, 0xEE);
            EXPECT_EQ(m.transcode_frame(std::span(small).first(std::size_t(short_room)), frame, 0), 0) << short_room;
            for (std::size_t i = std::size_t(short_room); i < small.size(); ++i) ASSERT_EQ(small[i], 0xEE);
        }
    }
    // Only the first byte differs from the frame that was accepted above, so the refusal must come
    // from its value.
    for (const int first_byte : {50, 20, 0, 100, 150, 200, 255}) {
        mpeg2_context m(64, 48, 3, 3, 2, true);
        std::vector<std::uint8_t> bad = frame;
        bad[0] = std::uint8_t(first_byte);
        EXPECT_EQ(m.transcode_frame(room, bad, 0), 0) << first_byte;
    }
    // The cuts run from a few bytes at the front to a frame lacking just its last 5. The room is
    // ample, so only the missing input can cause the refusal.
    for (const std::size_t cut : {std::size_t(4), std::size_t(10), frame.size() / 2, frame.size() - 5}) {
        mpeg2_context m(64, 48, 3, 3, 2, true);
        EXPECT_EQ(m.transcode_frame(room, std::span(frame).first(cut), 0), 0) << cut;
    }
    for (std::size_t i = room.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
}

// Slice-set rows carry width / 16 macroblocks; the right-edge ones follow in
// a second slice of each row at the edge column, so every column is there.
TEST_F(Mpeg2Oracle, PartialWidthsKeepTheirRightEdge)
{
    // 1366 is 85 macroblocks and 6 columns, and 17 is one macroblock and a single column. 8 has no
    // whole macroblock at all, so the edge slice carries the entire row.
    for (const int width : {1366, 17, 8}) {
        const oracle_case c{"KVQ0", width, 64, e_frame_kind::progressive, 90, false};
        SCOPED_TRACE(name_of(c));
        const std::vector<std::uint8_t> frame = encode(c);
        const decoded_picture ours = decode_ours(c, frame);
        mpeg2_context m(width, 64, 3, 3, 0, true);
        std::vector<std::uint8_t> stream(frame.size() * 2 + 65536);
        const std::int64_t n = m.transcode_frame(stream, frame, 0);
        ASSERT_GT(n, 0);
        decoded_picture theirs = ours;
        ASSERT_TRUE(decode_mpeg2(std::span(stream).first(std::size_t(n)), std::size_t(n), theirs));
        EXPECT_GE(psnr(ours.y, theirs.y), 45.0);
        EXPECT_GE(psnr(ours.cb, theirs.cb), 45.0);
        EXPECT_GE(psnr(ours.cr, theirs.cr), 45.0);
    }
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

namespace codecs = Zurudezave::ZAV::Codecs;

// A caller of the decoder wrapper asking for M2V1 gets, behind the
// compressed frame header, an MPEG-2 picture that an independent decoder
// decodes to our own picture: the wrapper on the codec's real engine.
TEST_F(Mpeg2Oracle, TheDecoderWrapperGivesM2v1ThroughTheRealEngine)
{
    // Both chroma formats, both widths and two frame kinds go through the wrapper, one quality
    // each. The wider sweep is left to the direct test above.
    const oracle_case cases[] = {
        {"KVQ2", 1920, 1080, e_frame_kind::progressive, 90, false},
        {"KVQ0", 1918, 1080, e_frame_kind::progressive, 60, false},
        {"KVQ2", 1918, 1080, e_frame_kind::rows, 99, false},
    };
    for (const oracle_case& c : cases) {
        SCOPED_TRACE(name_of(c));
        const std::vector<std::uint8_t> frame = encode(c);
        ASSERT_FALSE(frame.empty());
        const decoded_picture ours = decode_ours(c, frame);

        Zurudezave::ZAV::video_frame_info in{};
        in.size = sizeof in;
        in.fourcc = make_fourcc(c.fourcc[0], c.fourcc[1], c.fourcc[2], c.fourcc[3]);
        in.xres = c.width;
        in.yres = c.height;
        in.frame_rate_n = 30000;
        in.frame_rate_d = 1001;
        in.aspect_ratio = 16.0f / 9.0f;
        in.timestamp = 5'000'000;
        codecs::details::video_codec_impl::vantrel::decompress wrapper(in, {}, registered_codec_engine());
        const codecs::frame_data payload{frame.data(), std::int64_t(frame.size())};
        Zurudezave::ZAV::video_frame_info out{};
        ASSERT_TRUE(wrapper.submit_frame(out, in, payload));
        // Only the fourcc differs from the input's description, so size, rate and time stamp stay
        // as submitted and the request is for M2V1 alone.
        Zurudezave::ZAV::video_frame_info want = in;
        want.fourcc = Zurudezave::ZAV::fourcc("M2V1");
        std::vector<std::uint8_t> destination(frame.size() * 2 + 65536);
        ASSERT_TRUE(wrapper.fetch_output(out, want, {destination.data(), std::int64_t(destination.size())}));
        // The whole destination is passed, not the written part. The picture's extent then comes
        // from the parsed header, and its length bounds the stream given to the decoder.
        const auto parsed = codecs::read_compressed_frame_header(
            {destination.data(), std::int64_t(destination.size())});
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->header.fourcc, want.fourcc);
        EXPECT_TRUE(parsed->header.keyframe());
        const std::span<const std::uint8_t> stream(parsed->frame.data, std::size_t(parsed->frame.length));
        // Fatal, because the next check reads the fourth byte.
        ASSERT_GE(stream.size(), 4u);
        EXPECT_EQ(stream[3], 0xB3) << "a sequence header first";
        decoded_picture theirs = ours;
        ASSERT_TRUE(decode_mpeg2(stream, stream.size(), theirs));
        EXPECT_GE(psnr(ours.y, theirs.y), 45.0);
        EXPECT_GE(psnr(ours.cb, theirs.cb), 45.0);
        EXPECT_GE(psnr(ours.cr, theirs.cr), 45.0);
    }
}

}  // namespace
}  // namespace vantrel
