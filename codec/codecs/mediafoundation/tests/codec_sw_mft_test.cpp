// The software decoder: acceptance, output-type negotiation into its own
// buffer, immediate pictures, matching of outputs to inputs, format changes
// and the faults mended.
#include "codec/codecs/mediafoundation/codec_sw_mft.h"
#include "video_test_fixture.h"

namespace Zurudezave::ZAV::Codecs::details::video_codec_impl {
namespace {

using namespace mf_test;
namespace mf = platform::mediafoundation;

// Returns a plain script and does not register it, so a test can still adjust outputs, latency or
// time shift before the transform is created.
video_decoder_script software(mf::media_guid sub = mf::media_guid::video_h264)
{
    video_decoder_script s;
    s.hardware = false;
    s.input_subtype = sub;
    return s;
}

using software_decoder = video_decoder_test;

// Height 359 would be too small for the hardware decoder without its flag; here size plays no
// part, and only the format, the flags and the registered transforms decide.
TEST_F(software_decoder, takes_long_gop_streams_of_any_size_unless_hardware_is_asked_for)
{
    register_video_decoder(software());
    register_video_decoder(software(mf::media_guid::video_mpeg2));
    struct acceptance {
        const char* four;
        decoder_flags flags;
        bool usable;
    };
    const acceptance cases[] = {
        {"H264", 0, true}, {"H264", decoder_flag_software, true}, {"H264", decoder_flag_hardware, false},
        {"M2V1", decoder_flag_licensed, true}, {"HEVC", 0, false},  // no HEVC transform registered
        {"A264", 0, false},
    };
    for (const acceptance& c : cases) {
        const auto payload = picture_frame(four_of(c.four), 1);
        codec_sw_mft codec(video_frame(four_of(c.four), 640, 359), as_data(payload), c.flags);
        EXPECT_EQ(!codec.not_usable, c.usable) << c.four << " flags " << c.flags;
    }
    EXPECT_EQ(media().enumerations[0].flags, 0x41u);
}

// Unlike the hardware decoder, which describes a picture one call later, a single submit both
// decodes and describes it here.
TEST_F(software_decoder, a_picture_is_described_by_the_submit_that_decoded_it)
{
    video_decoder_script s = software();
    // Lines are 2048 bytes apart for a width of 1920, and there are 8 lines more than the stream
    // has. The chroma is later found at 1920 x 1080 in the fetched copy, so both the 128 bytes per
    // line and the extra lines must have been left out.
    s.outputs = {{mf::media_guid::video_nv12, 1920, 1088, 2048}};
    register_video_decoder(s);
    video_frame_info in = video_frame(fourcc("H264"), 1920, 1080);
    const auto a = picture_frame(fourcc("H264"), 70, 80, 90);
    codec_sw_mft codec(in, as_data(a), 0);
    ASSERT_FALSE(codec.not_usable);
    in.timestamp = 5;
    in.metadata = "<m/>";
    video_frame_info out{};
    ASSERT_TRUE(codec.submit_frame(out, in, as_data(a)));
    EXPECT_EQ(out.fourcc, fourcc("NV12"));
    EXPECT_EQ(out.xres, 1920);
    EXPECT_EQ(out.yres, 1080);
    EXPECT_EQ(out.timestamp, 5);
    EXPECT_STREQ(out.metadata, "<m/>");
    fetched f = fetch(codec, out, fourcc("NV12"));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.bytes[0], 70);
    EXPECT_EQ(f.bytes[std::size_t(1920) * 1080], 80);
    EXPECT_EQ(f.bytes[std::size_t(1920) * 1080 + 1], 90);
    EXPECT_TRUE(is_empty(f.next));
    // Nothing current any more.
    EXPECT_FALSE(fetch(codec, out, fourcc("NV12")).ok);
}

TEST_F(software_decoder, the_stride_comes_from_the_type_the_platform_or_the_width)
{
    // The output type gives no stride in either pass. In the first the platform's helper supplies
    // it; in the second the helper fails too and the width has to serve.
    for (bool helper_fails : {false, true}) {
        // Each pass needs a machine without the previous pass's transform and settings, so the
        // stride switch is set after this and not before.
        reset_machine();
        video_decoder_script s = software();
        s.outputs = {{mf::media_guid::video_nv12, 1280, 720, 0}};
        register_video_decoder(s);
        media().stride_fails = helper_fails;
        video_frame_info in = video_frame(fourcc("H264"), 1280, 720);
        const auto a = picture_frame(fourcc("H264"), 33, 44, 55);
        codec_sw_mft codec(in, as_data(a), 0);
        video_frame_info out{};
        ASSERT_TRUE(codec.submit_frame(out, in, as_data(a)));
        fetched f = fetch(codec, out, fourcc("UYVY"));
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.bytes[0], 44);
        EXPECT_EQ(f.bytes[1], 33);
        // Byte 2 of a UYVY line is V. Reading it on the last line checks the stride over the whole
        // height, where a small error per line would have added up.
        EXPECT_EQ(f.bytes[std::size_t(f.stride) * 719 + 2], 55);
    }
}

TEST_F(software_decoder, an_output_goes_with_the_first_waiting_input_not_earlier_than_it)
{
    // Outputs a little earlier than their inputs still match (the hardware
    // decoder would drop them); inputs before an output are passed over.
    video_decoder_script s = software();
    s.time_shift = -1;
    // With one frame of latency the first submit gives nothing and the second returns a's picture,
    // stamped one unit before a's time. Both inputs are waiting then; a is the first not earlier
    // than that stamp, so the picture gets timestamp 100 and not 200.
    s.latency = 1;
    register_video_decoder(s);
    video_frame_info in = video_frame(fourcc("H264"), 1920, 1080);
    const auto a = picture_frame(fourcc("H264"), 10), b = picture_frame(fourcc("H264"), 20);
    codec_sw_mft codec(in, as_data(a), 0);
    video_frame_info out{};
    in.timestamp = 100;
    ASSERT_TRUE(codec.submit_frame(out, in, as_data(a)));
    EXPECT_TRUE(is_empty(out));
    in.timestamp = 200;
    ASSERT_TRUE(codec.submit_frame(out, in, as_data(b)));
    EXPECT_EQ(out.timestamp, 100);
    fetched f = fetch(codec, out, fourcc("NV12"));
    EXPECT_EQ(f.bytes[0], 10);
}

// Without a limit, a transform that takes input and returns nothing would make the list of waiting
// inputs grow for good.
TEST_F(software_decoder, inputs_waiting_for_pictures_are_bounded)
{
    // A transform holding 150 pictures back: the first picture goes with the
    // oldest input still remembered (the queue keeps 128).
    video_decoder_script s = software();
    s.latency = 150;
    register_video_decoder(s);
    video_frame_info in = video_frame(fourcc("H264"), 320, 240);
    const auto a = picture_frame(fourcc("H264"), 10);
    codec_sw_mft codec(in, as_data(a), 0);
    video_frame_info out{};
    std::int64_t first_delivered = -1;
    // The limit of 200 ends the loop even if no picture ever arrives; first_delivered then stays
    // at -1 and the check below fails.
    for (int i = 0; i < 200 && first_delivered < 0; ++i) {
        in.timestamp = i;
        ASSERT_TRUE(codec.submit_frame(out, in, as_data(a)));
        if (!is_empty(out)) first_delivered = out.timestamp;
    }
    // The first picture comes with the 151st submit, number 150. By then only the last 128 inputs,
    // 23 to 150, are remembered. The picture's own input, 0, is gone and its time lies before all
    // the others, so it goes with the oldest one left: 151 - 128 = 23.
    EXPECT_EQ(first_delivered, 151 - 128);
}

TEST_F(software_decoder, a_format_change_renegotiates_the_output_buffer_and_size)
{
    video_decoder_script s = software();
    s.stream_changes = 1;
    // The new type is smaller than the 1920x1080 of the stream, so the described size has to
    // follow the transform's output and not the input frame.
    s.outputs_after_change = {{mf::media_guid::video_nv12, 1280, 720, 0}};
    video_decoder_handle h = register_video_decoder(s);
    video_frame_info in = video_frame(fourcc("H264"), 1920, 1080);
    const auto a = picture_frame(fourcc("H264"), 10);
    codec_sw_mft codec(in, as_data(a), 0);
    video_frame_info out{};
    ASSERT_TRUE(codec.submit_frame(out, in, as_data(a)));
    EXPECT_EQ(count_logs("[MFT_v2_SW] Format changed."), 1);
    EXPECT_EQ(out.xres, 1280);
    EXPECT_EQ(out.yres, 720);
    fetched f = fetch(codec, out, fourcc("NV12"));
    ASSERT_TRUE(f.ok);
    // The last luma byte of the new size. It is only right if the buffer, stride and size were all
    // renewed within the same submit.
    EXPECT_EQ(f.bytes[std::size_t(1280) * 720 - 1], 10);
    EXPECT_EQ(h.record->output_subtypes_set.size(), 2u);
}

TEST_F(software_decoder, deep_hevc_comes_out_as_p216)
{
    video_decoder_script s = software(mf::media_guid::video_hevc);
    s.outputs = {{mf::media_guid::video_nv12, 640, 368}, {mf::media_guid::video_p010, 640, 368}};
    s.list_input_types = false;  // the decoder builds the input type itself
    register_video_decoder(s);
    video_frame_info in = video_frame(fourcc("HEVC"), 640, 360);
    // Twelve bits also lead to P010, as any depth above eight needs more than NV12 can hold.
    const auto deep = picture_frame(fourcc("HEVC"), 200, 100, 50, hevc_sps(12, 12));
    codec_sw_mft codec(in, as_data(deep), 0);
    ASSERT_FALSE(codec.not_usable);
    video_frame_info out{};
    ASSERT_TRUE(codec.submit_frame(out, in, as_data(deep)));
    EXPECT_EQ(out.fourcc, fourcc("P216"));
    fetched f = fetch(codec, out, fourcc("P216"));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.bytes[1], 200);
    // Chroma starts after 360 lines and not 368, so the decoder's padding lines are gone from the
    // fetched picture.
    EXPECT_EQ(f.bytes[std::size_t(f.stride) * 360 + 1], 100);
    EXPECT_EQ(f.bytes[std::size_t(f.stride) * 360 + 3], 50);
}

TEST_F(software_decoder, a_fetch_that_writes_nothing_fails_and_keeps_the_picture)
{
    register_video_decoder(software());
    video_frame_info in = video_frame(fourcc("H264"), 640, 480);
    const auto a = picture_frame(fourcc("H264"), 10);
    codec_sw_mft codec(in, as_data(a), 0);
    video_frame_info out{};
    ASSERT_TRUE(codec.submit_frame(out, in, as_data(a)));
    EXPECT_FALSE(fetch(codec, out, fourcc("YUY2")).ok);
    // Two pixels more than the picture has: the sizes must match exactly, or the fetch is refused.
    video_frame_info wider = out;
    wider.xres = 642;
    EXPECT_FALSE(fetch(codec, wider, fourcc("NV12")).ok);
    // The same picture is still there after two failed fetches, and a format that can be produced
    // gets it.
    EXPECT_TRUE(fetch(codec, out, fourcc("BGRA")).ok);
}

TEST_F(software_decoder, errors_of_the_transform)
{
    video_decoder_handle h = register_video_decoder(software());
    video_frame_info in = video_frame(fourcc("H264"), 640, 480);
    const auto a = picture_frame(fourcc("H264"), 10);
    codec_sw_mft codec(in, as_data(a), 0);
    video_frame_info out{};
    // Set on the live transform through the shared script. One refusal costs one frame, and the
    // next submit on the same codec succeeds.
    h.script->not_accepting = 1;
    EXPECT_FALSE(codec.submit_frame(out, in, as_data(a)));
    EXPECT_EQ(count_logs("[MFT_v2_SW] Waiting to submit frames (GPU to slow?)"), 1);
    EXPECT_TRUE(codec.submit_frame(out, in, as_data(a)));
    // An output error, in contrast, is final: the submit fails and the codec marks itself
    // unusable.
    h.script->output_breaks = true;
    EXPECT_FALSE(codec.submit_frame(out, in, as_data(a)));
    EXPECT_EQ(count_logs("[MFT_v2_SW] Serious ProcessOutput error, unexpected."), 1);
    EXPECT_TRUE(codec.not_usable);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs::details::video_codec_impl
