// The decoder's own logic over the software device: acceptance, the frame
// loop in decode and display order, alpha and deep streams, sequence changes
// and the bounds on what waits inside the decoder.
#include "codec/codecs/interface/compressed_frame_header.h"
#include "codec/codecs/video/decoder_video.h"
#include "codec/codecs/video/video_codec_factory.h"
#include "nvdec_test_support.h"

using namespace nvdec_test;
using namespace Zurudezave::ZAV::Codecs;
using software_gpu::gpu;

namespace {

// Each test builds a decoder with make, feeds it synthetic pictures through submit and pulls
// pixels out through fetch, comparing them with samples recomputed from the same seed. The
// video_frame_info passed along is the thread between the calls: a submit or a fetch leaves in it
// the description of the next picture to fetch, or empties it. The global software device records
// calls, packets, launches and live objects, and a test makes a step fail by naming it in failing.
// The fixture resets that state before each test and afterwards demands that nothing is live, so
// decoders have to be gone when the test body ends.
class nvdec : public fixture {};

// Asks for the picture described by out in the given format and returns the whole destination
// buffer, padding included. On return out describes the next waiting picture, or is empty.
std::vector<std::uint8_t> fetch(codec_nvidia& codec, video_frame_info& out, const char* code, int stride,
                                std::size_t bytes, bool* ok = nullptr)
{
    // The 0xCD fill makes bytes the decoder left unwritten show up in the comparisons.
    std::vector<std::uint8_t> buffer(bytes, 0xCD);
    // Copied before the call because fetch_output writes to out; size and alpha thus stay those of
    // the picture being fetched, and only the format is chosen here.
    video_frame_info wanted = out;
    wanted.fourcc = code_of(code);
    const bool result = codec.fetch_output(out, wanted, frame_buffer{buffer.data(), stride});
    if (ok) *ok = result;
    return buffer;
}

TEST_F(nvdec, accepts_its_formats_and_probes_the_input_size)
{
    struct row {
        const char* code;
        bool usable;
        platform::cuda::video_codec codec;
    } rows[] = {{"M2V1", true, platform::cuda::video_codec::mpeg2}, {"H264", true, platform::cuda::video_codec::h264},
                {"A264", true, platform::cuda::video_codec::h264},  {"HEVC", true, platform::cuda::video_codec::hevc},
                {"AEVC", true, platform::cuda::video_codec::hevc},  {"VP90", false, {}},
                {"KVQ1", false, {}},                                {"UYVY", false, {}}};
    for (const row& r : rows) {
        // Clears the record for each row, so that decoders_made[0] below is this row's probe.
        software_gpu::reset();
        auto codec = make(r.code, 1280, 720);
        EXPECT_EQ(!codec->not_usable, r.usable) << r.code;
        if (!r.usable) continue;
        ASSERT_EQ(gpu().decoders_made.size(), 1u);
        const auto& probe = gpu().decoders_made[0];
        EXPECT_EQ(probe.codec, r.codec);
        EXPECT_EQ(probe.width, 1280u);
        EXPECT_EQ(probe.height, 720u);
        EXPECT_EQ(probe.target_width, 1280u);
        EXPECT_EQ(probe.output_format, platform::cuda::surface_format::nv12);
        EXPECT_EQ(probe.num_output_surfaces, 8u);
        EXPECT_EQ(probe.vid_lock, nullptr);
        // The codec is still alive here, so a count of zero shows that it keeps no decoder until a
        // sequence arrives.
        EXPECT_EQ(gpu().decoders, 0) << "the probe decoder is destroyed at once";
    }
}

TEST_F(nvdec, refusals_at_construction)
{
    make("H264");  // the modules are bound once, before the test looks
    software_gpu::reset();
    EXPECT_TRUE(make("H264", 64, 32, decoder_flag_software)->not_usable);
    EXPECT_TRUE(gpu().calls.empty()) << "the software flag refuses before any device call";

    for (const char* step : {"cuvidCreateVideoParser", "cuStreamCreate", "cuvidCreateDecoder"}) {
        software_gpu::reset();
        gpu().failing.insert(step);
        auto codec = make("H264");
        EXPECT_TRUE(codec->not_usable) << step;
        video_frame_info out;
        // A non-zero size beforehand makes the is_empty check prove that the refused submit
        // cleared the record.
        out.xres = 5;
        EXPECT_FALSE(submit(*codec, out, {}, 0, 0)) << step;
        EXPECT_TRUE(is_empty(out));
    }
    software_gpu::reset();
    EXPECT_TRUE(make("H264", 0, 0)->not_usable) << "the probe of an empty size fails";
}

// Equal presentation and decode stamps keep the decoder in decode order, so each submit must
// return its own picture. The metadata differs per frame, with none on the second, to show that
// the records are not mixed up.
TEST_F(nvdec, decode_order_gives_each_frame_its_picture_in_the_same_call)
{
    auto codec = make("H264");
    const char* texts[] = {"<first/>", nullptr, "<third/>"};
    for (int i = 0; i < 3; ++i) {
        software_gpu::picture p;
        p.seed = std::uint8_t(10 + i);
        video_frame_info out;
        ASSERT_TRUE(submit(*codec, out, p, 1000 + i, 1000 + i, texts[i]));
        EXPECT_EQ(out.fourcc, fourcc("UYVY"));
        EXPECT_EQ(out.xres, 64);
        EXPECT_EQ(out.yres, 32);
        EXPECT_EQ(out.alpha, 0);
        EXPECT_EQ(out.timestamp, 1000 + i) << "paired with its own input record";
        EXPECT_EQ(out.frame_rate_n, 25);
        if (texts[i]) {
            EXPECT_STREQ(out.metadata, texts[i]);
        } else {
            EXPECT_EQ(out.metadata, nullptr);
        }
        bool ok = false;
        // A row of 64 pixels at 2 bytes each takes 128 bytes, so this stride has no padding and
        // the whole buffer can be compared.
        const auto picture = fetch(*codec, out, "UYVY", 128, 128 * 32, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(picture, expected_uyvy(p.seed, 64, 32));
        EXPECT_TRUE(is_empty(out));
    }
    // The sequence's decoder: coded size, the display area as target, one
    // output surface and the shared lock.
    ASSERT_EQ(gpu().decoders_made.size(), 2u);
    // Index 0 is the probe made at construction; index 1 was made when the first picture brought
    // its sequence. Three pictures of one sequence add no further decoder.
    const auto& made = gpu().decoders_made[1];
    EXPECT_EQ(made.width, 64u);
    EXPECT_EQ(made.target_height, 32u);
    EXPECT_EQ(made.num_output_surfaces, 1u);
    EXPECT_NE(made.vid_lock, nullptr);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(gpu().unlocked_calls.empty()) << gpu().unlocked_calls.front();
    // The packets carry only the frame data, stamped by the packet counter.
    ASSERT_EQ(gpu().packets.size(), 3u);
    // The third packet carries 2, counted from zero, although the frame's own stamp was 1002.
    EXPECT_EQ(gpu().packets[2].timestamp, 2);
    EXPECT_EQ(gpu().packets[2].size, software_gpu::bitstream({}).size());
    EXPECT_EQ(gpu().packets[2].flags, platform::cuda::cuvid_pkt_timestamp);
    // Launch shape: 32 x 32 threads, one 8 x 2 block per thread.
    ASSERT_FALSE(gpu().launches.empty());
    const auto& launch = gpu().launches.back();
    EXPECT_EQ(launch.kernel, "y_cbcr_to_uyvy");
    EXPECT_EQ(launch.block_x, 32u);
    EXPECT_EQ(launch.block_y, 32u);
    // One grid block covers 32 x 8 = 256 pixels by 32 x 2 = 64 rows, so a 64 x 32 picture needs a
    // single block in both directions.
    EXPECT_EQ(launch.grid_x, 1u);
    EXPECT_EQ(launch.shared_bytes, 0u);
    EXPECT_TRUE(launch.has_stream);
}

// A frame whose two stamps differ shows that the stream is reordered. From then on pictures come
// out when the parser displays them, and each has to find its input record again by itself.
TEST_F(nvdec, differing_time_stamps_switch_to_display_order_for_good)
{
    auto codec = make("H264");
    video_frame_info out;
    software_gpu::picture p;
    p.seed = 1;
    ASSERT_TRUE(submit(*codec, out, p, 0, 0, "I"));
    EXPECT_EQ(out.timestamp, 0);
    fetch(*codec, out, "UYVY", 128, 128 * 32);

    // A reordered pair: P (held by the parser) then B, shown B first.
    p.seed = 2;
    // hold makes the synthetic parser keep the picture back, so this submit succeeds and yet has
    // nothing to describe.
    p.hold = 1;
    ASSERT_TRUE(submit(*codec, out, p, 20, 10, "P"));
    EXPECT_FALSE(codec->decode_order_output());
    EXPECT_TRUE(is_empty(out)) << "nothing is displayed yet";
    p.seed = 3;
    p.hold = 0;
    ASSERT_TRUE(submit(*codec, out, p, 10, 10, "B"));  // equal stamps do not switch back
    EXPECT_FALSE(codec->decode_order_output());
    EXPECT_STREQ(out.metadata, "B");
    EXPECT_EQ(fetch(*codec, out, "UYVY", 128, 128 * 32), expected_uyvy(3, 64, 32));
    // Fetching B has refilled out with P, which became displayable during the same submit; the
    // caller learns of it without submitting again.
    EXPECT_STREQ(out.metadata, "P");
    EXPECT_EQ(out.timestamp, 20);
    EXPECT_EQ(fetch(*codec, out, "UYVY", 128, 128 * 32), expected_uyvy(2, 64, 32));
    EXPECT_TRUE(is_empty(out));
    // Both input records have been matched and removed, so none is left to be paired with a later
    // picture.
    EXPECT_EQ(codec->pending_count(), 0u);
}

TEST_F(nvdec, empty_payload_is_end_of_stream_and_flushes)
{
    auto codec = make("H264");
    video_frame_info out;
    software_gpu::picture p;
    p.hold = 1;
    ASSERT_TRUE(submit(*codec, out, p, 5, 0));
    EXPECT_TRUE(is_empty(out));
    const std::uint8_t none = 0;
    // A null pointer and a valid pointer with length zero must both count as the end of the
    // stream.
    for (frame_data empty : {frame_data{nullptr, 0}, frame_data{&none, 0}}) {
        ASSERT_TRUE(codec->submit_frame(out, input("H264"), empty));
        EXPECT_EQ(gpu().packets.back().flags, platform::cuda::cuvid_pkt_timestamp | platform::cuda::cuvid_pkt_endofstream);
        EXPECT_EQ(gpu().packets.back().size, 0u);
    }
    // The first flush releases the held picture, and the second finds nothing more to release, so
    // the count stays at one.
    EXPECT_EQ(codec->ready_count(), 1u);
}

TEST_F(nvdec, header_lengths_beyond_the_payload_are_refused)
{
    auto codec = make("H264");
    // The last argument adds extra data to the payload, so that the extra length at offset 40 is
    // in use as well.
    const auto good = software_gpu::payload({}, 0, 0, true);
    struct row {
        const char* name;
        std::size_t offset;
        // The fields are overwritten one at a time in a fresh copy of a valid payload, so each
        // refusal has a single cause. A header length of 8 lies inside the buffer but is shorter
        // than the 44 bytes of fields.
        std::uint32_t value;
    } rows[] = {{"header length past the end", 0, 4096},
                {"header length below its fields", 0, 8},
                {"frame length past the end", 36, 4096},
                {"extra length past the end", 40, 4096}};
    for (const row& r : rows) {
        auto bad = good;
        std::memcpy(bad.data() + r.offset, &r.value, 4);
        // The codec is shared by the rows, so the packet count is compared with its value just
        // before the call rather than with zero.
        const std::size_t packets = gpu().packets.size();
        video_frame_info out;
        out.xres = 1;
        EXPECT_FALSE(codec->submit_frame(out, input("H264"), frame_data{bad.data(), std::int64_t(bad.size())}))
            << r.name;
        EXPECT_TRUE(is_empty(out));
        EXPECT_EQ(gpu().packets.size(), packets) << "the parser never sees " << r.name;
    }
    video_frame_info out;
    EXPECT_TRUE(codec->submit_frame(out, input("H264"), frame_data{good.data(), std::int64_t(good.size())}));
    // The payload is 44 bytes of header, the frame data and 4 bytes of extra data; only the middle
    // part may reach the parser.
    EXPECT_EQ(gpu().packets.back().size, good.size() - 44 - 4) << "the extra data stay out of the packet";
}

// The stream codes 64 rows: the upper 32 are the picture and the luma of the lower 32 is its
// alpha. The output is therefore described as 64 x 32 with alpha set.
TEST_F(nvdec, alpha_stream_halves_the_picture)
{
    for (bool deep : {false, true}) {
        auto codec = make(deep ? "AEVC" : "A264", 64, 64);
        software_gpu::picture p;
        p.coded_width = 64;
        p.coded_height = 64;
        p.right = 64;
        p.bottom = 64;
        p.luma_minus8 = deep ? 2 : 0;
        p.seed = 7;
        video_frame_info out;
        ASSERT_TRUE(submit(*codec, out, p, 0, 0, nullptr, deep ? "AEVC" : "A264"));
        EXPECT_EQ(out.fourcc, code_of(deep ? "PA16" : "UYVA"));
        EXPECT_EQ(out.xres, 64);
        EXPECT_EQ(out.yres, 32);
        EXPECT_EQ(out.alpha, 1);
        // Wider than the 128 bytes of a row, so that code which ignored the stride would put rows
        // in the wrong place.
        const int stride = 160;
        // Room for 96 rows, which the deep layout fills exactly: 32 of luma, 32 of chroma and 32
        // of 16-bit alpha.
        const auto picture = fetch(*codec, out, deep ? "PA16" : "UYVA", stride, std::size_t(stride) * 32 * 3);
        if (deep) {
            EXPECT_EQ(rows(picture.data(), stride, 128, 64), expected_p216(7, 64, 32));
            EXPECT_EQ(rows(picture.data() + 64 * stride, stride, 128, 32), expected_alpha(7, 64, 32, true));
        } else {
            EXPECT_EQ(rows(picture.data(), stride, 128, 32), expected_uyvy(7, 64, 32));
            // The 8-bit alpha has one byte per pixel where UYVY has two, so its rows are 80 bytes
            // apart, half the stride, and hold 64 bytes each.
            EXPECT_EQ(rows(picture.data() + 32 * stride, stride / 2, 64, 32), expected_alpha(7, 64, 32, false));
        }
    }
}

TEST_F(nvdec, sequence_changes_replace_the_decoder_and_refit_buffers)
{
    auto codec = make("HEVC");
    video_frame_info out;
    software_gpu::picture p;
    ASSERT_TRUE(submit(*codec, out, p, 0, 0));
    fetch(*codec, out, "UYVY", 128, 128 * 32);
    // Taken after the first picture has been fetched, so its buffer is already spare when the next
    // one is submitted.
    const int allocations = gpu().count("cuMemAllocPitch_v2");
    ASSERT_TRUE(submit(*codec, out, p, 1, 1));
    fetch(*codec, out, "UYVY", 128, 128 * 32);
    EXPECT_EQ(gpu().count("cuMemAllocPitch_v2"), allocations) << "a spare picture of the same size is reused";

    // Bigger, then deeper: a new decoder each time, buffers made again.
    p.coded_width = 96;
    p.coded_height = 48;
    p.right = 90;
    p.bottom = 46;
    p.seed = 4;
    ASSERT_TRUE(submit(*codec, out, p, 2, 2));
    EXPECT_EQ(out.xres, 90);
    EXPECT_EQ(out.yres, 46);
    EXPECT_EQ(fetch(*codec, out, "UYVY", 180, 180 * 46), expected_uyvy(4, 90, 46));
    p.luma_minus8 = 2;
    ASSERT_TRUE(submit(*codec, out, p, 3, 3));
    EXPECT_EQ(out.fourcc, fourcc("P216"));
    // 92 rows of 180 bytes: 46 of luma followed by 46 of chroma, since P216 keeps chroma at full
    // height.
    EXPECT_EQ(fetch(*codec, out, "P216", 180, 180 * 92), expected_p216(4, 90, 46));
    // Four decoders were made but one is live, so each replaced decoder has been destroyed.
    EXPECT_EQ(gpu().decoders, 1);
    EXPECT_EQ(gpu().decoders_made.size(), 4u);  // the probe, then three sequences
    EXPECT_EQ(gpu().decoders_made.back().output_format, platform::cuda::surface_format::p016);
    EXPECT_EQ(gpu().decoders_made.back().bit_depth_minus8, 2u);
    // One new buffer for the larger size and one for the deeper samples.
    EXPECT_EQ(gpu().count("cuMemAllocPitch_v2"), allocations + 2);
}

TEST_F(nvdec, a_sequence_without_a_decoder_produces_nothing)
{
    auto codec = make("H264");
    // Set after construction so that the probe succeeds; only the decoder for the arriving
    // sequence fails. The submit still reports success, but no picture may be decoded.
    gpu().failing.insert("cuvidCreateDecoder");
    video_frame_info out;
    EXPECT_TRUE(submit(*codec, out, {}, 0, 0));
    EXPECT_TRUE(is_empty(out));
    EXPECT_EQ(codec->ready_count(), 0u);
    EXPECT_EQ(gpu().count("cuvidDecodePicture"), 0);
}

TEST_F(nvdec, waiting_frames_and_pictures_are_bounded)
{
    auto codec = make("H264");
    video_frame_info out;
    // Frames the parser makes nothing of leave their entries behind.
    software_gpu::picture p;
    p.hold = 1;
    ASSERT_TRUE(submit(*codec, out, p, 1, 0));  // display order from here on
    for (int i = 0; i < 100; ++i) {
        auto bytes = software_gpu::payload({}, i, i);
        // The 44 header bytes stay valid and only the frame data are spoiled, so the decoder
        // accepts the submit and records an entry that no picture will ever claim.
        std::fill(bytes.begin() + 44, bytes.end(), 0x11);
        ASSERT_TRUE(codec->submit_frame(out, input("H264"), frame_data{bytes.data(), std::int64_t(bytes.size())}));
    }
    EXPECT_LE(codec->pending_count(), codec_nvidia::max_pending);
    // A caller that never fetches.
    p.hold = 0;
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(submit(*codec, out, p, 200 + i, 200 + i, "late"));
    EXPECT_LE(codec->ready_count(), codec_nvidia::max_ready);
    // Dropped pictures must give their memory back or be reused: 40 submits may leave at most one
    // buffer more than the ready limit.
    EXPECT_LE(gpu().device_allocations, int(codec_nvidia::max_ready) + 1);
    // The frames before this loop had no metadata, so the picture described is one of the 40.
    EXPECT_STREQ(out.metadata, "late");
}

TEST_F(nvdec, failed_synchronisation_describes_nothing)
{
    auto codec = make("H264");
    gpu().failing.insert("cuEventSynchronize");
    video_frame_info out;
    ASSERT_TRUE(submit(*codec, out, {}, 0, 0));
    EXPECT_TRUE(is_empty(out));
    // The picture is kept in the queue although it could not be described.
    EXPECT_EQ(codec->ready_count(), 1u);
    // The picture's GPU work cannot be known finished: nothing is copied.
    out = input("UYVY");
    // Starts as true so that the false below can only come from the fetch.
    bool ok = true;
    fetch(*codec, out, "UYVY", 128, 128 * 32, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(gpu().count("cuMemcpy2D_v2"), 0);
}

TEST_F(nvdec, through_the_factory_and_the_decoder_front)
{
    const video_candidate candidates[] = {codec_nvidia_candidate};
    const auto bytes = software_gpu::payload({}, 0, 0, true);
    const frame_data payload{bytes.data(), std::int64_t(bytes.size())};
    // The returned codec is a temporary and is released at the end of this statement, before the
    // front below makes use of the same candidates.
    EXPECT_NE(create_video_codec(input("H264"), payload, 0, {}, candidates), nullptr);

    decoder::video front(decoder_flag_licensed, {}, candidates);
    video_frame_info out;
    ASSERT_TRUE(front.process(out, input("H264"), payload));
    EXPECT_EQ(out.fourcc, fourcc("UYVY"));
}

}  // namespace
