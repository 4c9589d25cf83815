// The hardware decoder: acceptance, transform and adapter set-up, the
// one-call read-back pipeline, the platform's answers, and the faults mended
// (header checks, zero frame rate, unproducible FourCCs, bounded queues).
#include "codec/codecs/mediafoundation/codec_d3dva_mft.h"
#include "codec/codecs/video/decoder_video.h"
#include "video_test_fixture.h"

namespace Zurudezave::ZAV::Codecs::details::video_codec_impl {
namespace {

using namespace mf_test;
namespace mf = platform::mediafoundation;

// Gives each test one adapter by default. Its LUID is kept so that a test can count the decoder
// units held on it, and tests that need other hardware clear the adapter list first and build
// their own.
class hardware_decoder : public video_decoder_test {
protected:
    void SetUp() override
    {
        // An override does not run the base class version by itself, so the call has to stay; the
        // adapter is added on top of what the base sets up.
        video_decoder_test::SetUp();
        adapter = add_adapter(u"Zentra Graphix 9000");
    }
    d3d::adapter_luid adapter;
};

// The constructor alone decides acceptance, so each case builds a new codec and only reads
// not_usable; no frame is submitted.
TEST_F(hardware_decoder, takes_long_gop_streams_of_hd_size_unless_told_otherwise)
{
    // With a transform registered for all three formats, a refused H264 case is refused for its
    // size or flags and not for want of a decoder.
    for (mf::media_guid sub : {mf::media_guid::video_h264, mf::media_guid::video_mpeg2, mf::media_guid::video_hevc}) {
        video_decoder_script s;
        s.input_subtype = sub;
        register_video_decoder(s);
    }
    struct acceptance {
        const char* four;
        std::int32_t xres, yres;
        decoder_flags flags;
        bool usable;
    };
    // The cases sit on the edge of the size rule: 1280x720 is taken and 1280x719 is not, unless
    // the hardware flag asks for it. The software flag refuses even 1920x1080, and the hardware
    // flag does not rescue negative sizes.
    const acceptance cases[] = {
        {"H264", 1280, 720, 0, true},
        {"H264", 1280, 719, 0, false},
        {"H264", 1280, 719, decoder_flag_hardware, true},
        {"H264", 1920, 1080, decoder_flag_software, false},
        {"M2V1", 1920, 1080, decoder_flag_licensed, true},
        {"HEVC", 3840, 2160, 0, true},
        {"VP90", 1920, 1080, 0, false},
        {"H264", -1920, -1080, decoder_flag_hardware, false},
    };
    for (const acceptance& c : cases) {
        const auto payload = picture_frame(four_of(c.four), 50);
        codec_d3dva_mft codec(video_frame(four_of(c.four), c.xres, c.yres), as_data(payload), c.flags, {});
        EXPECT_EQ(!codec.not_usable, c.usable) << c.four << " " << c.xres << "x" << c.yres << " flags " << c.flags;
    }
    ASSERT_FALSE(media().enumerations.empty());
    // The software decoder's test expects 0x41 at this point, so the two enumerations differ in
    // the bit 0x04 alone.
    EXPECT_EQ(media().enumerations[0].flags, 0x45u);
    EXPECT_EQ(media().enumerations[0].category, mf::transform_category::video_decoder);
}

// Four transforms are registered for the same format and only the last one can be used, so a
// usable codec shows that set-up moves on after a failure instead of giving up at the first
// candidate.
TEST_F(hardware_decoder, skips_transforms_that_fail_or_cannot_decode_into_textures)
{
    register_failing_video_decoder(mf::media_guid::video_h264, true);
    video_decoder_script unaware;
    unaware.d3d11_aware = 0;
    video_decoder_handle skipped = register_video_decoder(unaware);
    video_decoder_script refusing;
    // This one passes the awareness check and fails later, when the H.264 acceleration attribute
    // is set on it.
    refusing.refused_settings = {mf::attribute_key::h264_acceleration};
    video_decoder_handle refused = register_video_decoder(refusing);
    video_decoder_handle used = register_video_decoder();
    const auto payload = picture_frame(fourcc("H264"), 50);
    codec_d3dva_mft codec(video_frame(fourcc("H264"), 1920, 1080), as_data(payload), 0, {});
    ASSERT_FALSE(codec.not_usable);
    // No message at all reached the transform that is not D3D11 aware, so it was turned down
    // before streaming set-up began. The refusing one must have been destroyed, not merely passed
    // over.
    EXPECT_TRUE(skipped.record->messages.empty());
    EXPECT_TRUE(refused.record->destroyed);
    // The used transform got the adapter's device, low latency and its stream start.
    EXPECT_EQ(adapter_index_of(used.record->device), 0);
    EXPECT_EQ(used.record->attributes->u32_or(mf::attribute_key::low_latency_mode, 0), 1u);
    EXPECT_EQ(used.record->attributes->u32_or(mf::attribute_key::h264_acceleration, 0), 1u);
    // The fallback of 9 differs from the expected 0, so this fails if the attribute was never set.
    // The two lines above use a fallback of 0 against an expected 1 for the same reason.
    EXPECT_EQ(used.record->attributes->u32_or(mf::attribute_key::min_output_sample_count, 9), 0u);
    EXPECT_EQ(used.record->messages.back(), mf::transform_message::notify_start_of_stream);
    ASSERT_EQ(used.record->input_frame_sizes.size(), 1u);
    // The input type carries the size of the stream, 1080 lines, and not the 1088 lines of the
    // decoder's textures.
    EXPECT_EQ(used.record->input_frame_sizes[0], mf::pack_frame_size(1920, 1080));
}

// Follows two pictures through the pipeline. The first submit only starts a copy, the second
// describes the first picture, and fetching that one hands out the second without a further
// submit.
TEST_F(hardware_decoder, pictures_are_read_back_one_call_later_cropped_to_the_stream)
{
    video_decoder_handle h = register_video_decoder();  // decodes into 1920 x 1088 textures
    const auto first = picture_frame(fourcc("H264"), 60, 90, 200);
    video_frame_info in = video_frame(fourcc("H264"), 1920, 1080);
    codec_d3dva_mft codec(in, as_data(first), 0, {});
    ASSERT_FALSE(codec.not_usable);

    video_frame_info out{};
    // The metadata lives in a string that is overwritten after the submit, so the later comparison
    // only holds if the codec took its own copy of the text and did not keep the pointer.
    std::string text = "<meta>first</meta>";
    in.metadata = text.c_str();
    in.timestamp = 1111;
    ASSERT_TRUE(codec.submit_frame(out, in, as_data(first)));
    EXPECT_TRUE(is_empty(out));  // copied now, mapped at the next call
    text.assign("overwritten by the caller");
    const auto second = picture_frame(fourcc("H264"), 61);
    in.metadata = nullptr;
    in.timestamp = 2222;
    ASSERT_TRUE(codec.submit_frame(out, in, as_data(second)));
    EXPECT_EQ(out.fourcc, fourcc("NV12"));
    EXPECT_EQ(out.xres, 1920);
    EXPECT_EQ(out.yres, 1080);
    EXPECT_EQ(out.timestamp, 1111);
    ASSERT_NE(out.metadata, nullptr);
    EXPECT_STREQ(out.metadata, "<meta>first</meta>");
    EXPECT_EQ(graphics().last_copy.bottom, 1080u);
    EXPECT_EQ(graphics().last_copy.right, 1920u);

    fetched f = fetch(codec, out, fourcc("NV12"));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.bytes[0], 60);
    // NV12 at this size has 1920 x 1080 = 2073600 luma bytes, so this is the last of them, at
    // 2073599. The interleaved chroma starts right after it with U (90) and then V (200).
    EXPECT_EQ(f.bytes[std::size_t(1919) + 1079 * 1920], 60);
    EXPECT_EQ(f.bytes[std::size_t(1920) * 1080], 90);
    EXPECT_EQ(f.bytes[std::size_t(1920) * 1080 + 1], 200);
    EXPECT_EQ(f.next.timestamp, 2222);  // the second picture, handed out by the fetch
    EXPECT_EQ(f.next.metadata, nullptr);
    fetched g = fetch(codec, f.next, fourcc("UYVY"));
    ASSERT_TRUE(g.ok);
    // UYVY stores U, Y, V, Y, so the first luma value is byte 1.
    EXPECT_EQ(g.bytes[1], 61);
    EXPECT_TRUE(is_empty(g.next));

    // Times follow the frame rate: 60000/1001 gives 166833 per frame.
    EXPECT_EQ(h.record->input_times, (std::vector<std::int64_t>{0, 166833}));
    // Media Foundation counts in units of 100 ns: 10000000 x 1001 / 60000 = 166833.3, cut to
    // 166833.
    EXPECT_EQ(h.record->input_durations[0], 166833);
    // Input buffers: at least the transform's minimum, aligned to 16.
    EXPECT_EQ(h.record->input_lengths[0], 100u);
    EXPECT_EQ(h.record->input_capacities[0], 4096u);
    // The platform takes an alignment as a mask, one less than the alignment itself, so 16 is
    // passed as 15.
    EXPECT_EQ(media().aligned_masks[0], 15u);
    // Staging textures are reused while the size stays.
    EXPECT_EQ(graphics().staging_created, 2);
    // Both earlier pictures have been fetched by now, so two more submits must manage with the two
    // staging textures that already exist.
    ASSERT_TRUE(codec.submit_frame(out, in, as_data(first)));
    ASSERT_TRUE(codec.submit_frame(out, in, as_data(first)));
    EXPECT_EQ(graphics().staging_created, 2);
}

// Submit a starts its copy, submit b describes a, and submit c finds a still not fetched. Picture
// a is given up and b takes its place, so the fetch returns 20 and not 10.
TEST_F(hardware_decoder, a_picture_not_fetched_before_the_next_call_is_not_delivered)
{
    register_video_decoder();
    const auto a = picture_frame(fourcc("H264"), 10), b = picture_frame(fourcc("H264"), 20),
               c = picture_frame(fourcc("H264"), 30);
    video_frame_info in = video_frame(fourcc("H264"), 1920, 1080);
    codec_d3dva_mft codec(in, as_data(a), 0, {});
    video_frame_info out{};
    ASSERT_TRUE(codec.submit_frame(out, in, as_data(a)));
    ASSERT_TRUE(codec.submit_frame(out, in, as_data(b)));
    ASSERT_TRUE(codec.submit_frame(out, in, as_data(c)));
    fetched f = fetch(codec, out, fourcc("NV12"));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.bytes[0], 20);
}

// Fetching normally uses up the current picture. Here three requests fail in different ways, and
// the last fetch shows that none of them consumed it.
TEST_F(hardware_decoder, fetch_requests_that_cannot_be_met_fail_and_keep_the_picture)
{
    register_video_decoder();
    const auto a = picture_frame(fourcc("H264"), 10), b = picture_frame(fourcc("H264"), 20);
    video_frame_info in = video_frame(fourcc("H264"), 1920, 1080);
    codec_d3dva_mft codec(in, as_data(a), 0, {});
    video_frame_info out{};
    codec.submit_frame(out, in, as_data(a));
    codec.submit_frame(out, in, as_data(b));
    ASSERT_EQ(out.yres, 1080);
    // The requested size has to match the picture; the codec does not scale or crop on fetch.
    video_frame_info smaller = out;
    smaller.yres = 720;
    EXPECT_FALSE(fetch(codec, smaller, fourcc("NV12")).ok);
    // A FourCC the conversion stage does not produce writes nothing: false.
    fetched refused = fetch(codec, out, fourcc("AYUV"));
    EXPECT_FALSE(refused.ok);
    // The buffer still holds its 0xCD fill, so the refused conversion left the caller's memory
    // untouched.
    EXPECT_EQ(refused.bytes[0], 0xCD);
    video_frame_info next{};
    // A null destination has to be refused before anything is written through it.
    EXPECT_FALSE(codec.fetch_output(next, out, frame_buffer{nullptr, 3840}));
    fetched f = fetch(codec, out, fourcc("UYVY"));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.bytes[1], 10);
}

TEST_F(hardware_decoder, every_listed_fourcc_comes_out_of_an_nv12_picture)
{
    register_video_decoder();
    video_frame_info in = video_frame(fourcc("H264"), 1280, 720);
    const char* wanted[] = {"NV12", "P216", "UYVY", "UYVA", "BGRA", "BGRX", "RGBA", "RGBX"};
    const auto first = picture_frame(fourcc("H264"), 100, 110, 120);
    codec_d3dva_mft codec(in, as_data(first), 0, {});
    video_frame_info out{};
    // One codec serves all eight formats, because the format is chosen at each fetch and not when
    // the decoder is set up.
    for (const char* four : wanted) {
        ASSERT_TRUE(codec.submit_frame(out, in, as_data(first)));
        // Read-back lags one call behind, so with an empty pipeline the first submit yields
        // nothing and a second is needed to get a picture out.
        if (is_empty(out)) {
            ASSERT_TRUE(codec.submit_frame(out, in, as_data(first)));
        }
        // Drains every picture through the next field of each fetch, so the following format
        // starts with an empty pipeline again.
        while (!is_empty(out)) {
            fetched f = fetch(codec, out, four_of(four));
            ASSERT_TRUE(f.ok) << four;
            if (std::string(four) == "UYVY") {
                EXPECT_EQ(f.bytes[0], 110);
                EXPECT_EQ(f.bytes[1], 100);
                EXPECT_EQ(f.bytes[2], 120);
            }
            if (std::string(four) == "P216") {
                EXPECT_EQ(f.bytes[1], 100);  // the 8-bit sample in the high byte
                // The chroma plane follows 720 lines of luma. Samples are 16 bits with the low
                // byte first, so +1 reads the high byte of the first U.
                EXPECT_EQ(f.bytes[std::size_t(f.stride) * 720 + 1], 110);
            }
            if (std::string(four) == "UYVA") {
                // UYVA keeps its alpha in a plane of its own after the 720 lines of UYVY. NV12 has
                // no alpha, so it is filled as opaque.
                EXPECT_EQ(f.bytes[std::size_t(f.stride) * 720], 255);
            }
            out = f.next;
        }
    }
}

// One codec meets three kinds of answer in turn: two refusals that cost a frame each, one stream
// change that costs nothing, and an output error that it does not recover from.
TEST_F(hardware_decoder, answers_of_the_transform)
{
    video_decoder_script busy;
    busy.not_accepting = 2;
    busy.stream_changes = 1;
    video_decoder_handle h = register_video_decoder(busy);
    video_frame_info in = video_frame(fourcc("H264"), 1920, 1080);
    const auto a = picture_frame(fourcc("H264"), 10);
    codec_d3dva_mft codec(in, as_data(a), 0, {});
    video_frame_info out{};
    // Not accepting: the frame is dropped, the codec stays usable.
    EXPECT_FALSE(codec.submit_frame(out, in, as_data(a)));
    EXPECT_FALSE(codec.submit_frame(out, in, as_data(a)));
    EXPECT_EQ(count_logs("[MFT_v2] Waiting to submit frames (GPU to slow?)"), 2);
    // A stream change renegotiates the output and the picture still comes.
    ASSERT_TRUE(codec.submit_frame(out, in, as_data(a)));
    EXPECT_EQ(count_logs("[MFT_v2] Format changed."), 1);
    // The output type was set once during construction and once more after the change.
    EXPECT_EQ(h.record->output_subtypes_set.size(), 2u);
    ASSERT_TRUE(codec.submit_frame(out, in, as_data(a)));
    EXPECT_EQ(out.yres, 1080);
    // A serious output error ends the codec for good.
    h.script->output_breaks = true;
    EXPECT_FALSE(codec.submit_frame(out, in, as_data(a)));
    EXPECT_EQ(count_logs("[MFT_v2] Serious ProcessOutput error, unexpected."), 1);
    EXPECT_TRUE(codec.not_usable);
    // The transform works again from here on, but the codec must still refuse: not_usable is
    // final, and the caller has to create a new codec.
    h.script->output_breaks = false;
    EXPECT_FALSE(codec.submit_frame(out, in, as_data(a)));
}

// Unlike a transform that is merely not accepting, where only the frame is lost, an input call
// that fails outright makes the codec unusable.
TEST_F(hardware_decoder, a_serious_submission_error_ends_the_codec)
{
    video_decoder_script broken;
    broken.input_breaks = true;
    register_video_decoder(broken);
    video_frame_info in = video_frame(fourcc("H264"), 1920, 1080);
    const auto a = picture_frame(fourcc("H264"), 10);
    codec_d3dva_mft codec(in, as_data(a), 0, {});
    video_frame_info out{};
    EXPECT_FALSE(codec.submit_frame(out, in, as_data(a)));
    EXPECT_EQ(count_logs("[MFT_v2] Serious submission error, unexpected."), 1);
    EXPECT_TRUE(codec.not_usable);
}

// A malformed payload costs only its own frame. Each one is rejected before it reaches the
// transform, which therefore records no input, and the good frame at the end is still accepted.
TEST_F(hardware_decoder, payloads_whose_lengths_do_not_fit_are_refused_and_the_codec_goes_on)
{
    video_decoder_handle h = register_video_decoder();
    video_frame_info in = video_frame(fourcc("H264"), 1920, 1080);
    const auto good = picture_frame(fourcc("H264"), 10);
    codec_d3dva_mft codec(in, as_data(good), 0, {});
    std::vector<std::uint8_t> long_header = good;
    long_header[0] = 200;  // header length past the payload
    std::vector<std::uint8_t> long_frame = good;
    // The frame length starts at byte 36 and is 100 in the good payload, so 101 claims one byte
    // more than there is.
    long_frame[36] = 101;  // frame length one byte longer than what follows
    video_frame_info out{};
    EXPECT_FALSE(codec.submit_frame(out, in, as_data(long_header)));
    EXPECT_FALSE(codec.submit_frame(out, in, as_data(long_frame)));
    // At 20 bytes the payload ends before the frame length field at byte 36, and the next call
    // passes a negative size. Both must be caught before any field is read from beyond the data.
    EXPECT_FALSE(codec.submit_frame(out, in, frame_data{good.data(), 20}));
    EXPECT_FALSE(codec.submit_frame(out, in, frame_data{good.data(), -5}));
    EXPECT_TRUE(h.record->input_times.empty());
    EXPECT_TRUE(codec.submit_frame(out, in, as_data(good)));
}

TEST_F(hardware_decoder, a_frame_rate_of_zero_gives_samples_of_no_duration)
{
    video_decoder_handle h = register_video_decoder();
    // The last two arguments are the frame rate, 0/1. Working out a duration from it would divide
    // by zero, so such a stream gets a duration of 0 and its pictures still come out.
    video_frame_info in = video_frame(fourcc("H264"), 1920, 1080, 0, 1);
    const auto a = picture_frame(fourcc("H264"), 10);
    codec_d3dva_mft codec(in, as_data(a), 0, {});
    video_frame_info out{};
    EXPECT_TRUE(codec.submit_frame(out, in, as_data(a)));
    EXPECT_TRUE(codec.submit_frame(out, in, as_data(a)));
    EXPECT_EQ(h.record->input_durations, (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(out.yres, 1080);
}

// The hardware decoder pairs an output with an input only when their times are equal, so one unit
// of difference is enough to lose each picture. The first submit would give nothing anyway; it is
// the later ones that prove the drop. Submits still succeed, since the input itself was fine.
TEST_F(hardware_decoder, mismatched_output_times_are_dropped)
{
    video_decoder_script shifted;
    shifted.time_shift = -1;
    register_video_decoder(shifted);
    video_frame_info in = video_frame(fourcc("H264"), 1920, 1080);
    const auto a = picture_frame(fourcc("H264"), 10);
    codec_d3dva_mft codec(in, as_data(a), 0, {});
    video_frame_info out{};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(codec.submit_frame(out, in, as_data(a)));
        EXPECT_TRUE(is_empty(out));
    }
}

TEST_F(hardware_decoder, deep_hevc_decodes_to_p010_and_is_described_as_p216)
{
    video_decoder_script hevc;
    hevc.input_subtype = mf::media_guid::video_hevc;
    // NV12 is listed first on purpose: the decoder has to go by the bit depth in the parameter set
    // and pass over the first offer to reach P010.
    hevc.outputs = {{mf::media_guid::video_nv12, 1920, 1088}, {mf::media_guid::video_p010, 1920, 1088}};
    video_decoder_handle h = register_video_decoder(hevc);
    video_frame_info in = video_frame(fourcc("HEVC"), 1920, 1080);
    const auto deep = picture_frame(fourcc("HEVC"), 100, 64, 192, hevc_sps(10, 10));
    codec_d3dva_mft codec(in, as_data(deep), 0, {});
    ASSERT_FALSE(codec.not_usable);
    ASSERT_EQ(h.record->output_subtypes_set.size(), 1u);
    EXPECT_EQ(h.record->output_subtypes_set[0], mf::media_guid::video_p010);
    video_frame_info out{};
    codec.submit_frame(out, in, as_data(deep));
    codec.submit_frame(out, in, as_data(deep));
    EXPECT_EQ(out.fourcc, fourcc("P216"));
    fetched p216 = fetch(codec, out, fourcc("P216"));
    ASSERT_TRUE(p216.ok);
    EXPECT_EQ(p216.bytes[1], 100);
    // The first chroma pair is four bytes, U low, U high, V low, V high, so the 8-bit values
    // appear at +1 and +3.
    EXPECT_EQ(p216.bytes[std::size_t(p216.stride) * 1080 + 1], 64);
    EXPECT_EQ(p216.bytes[std::size_t(p216.stride) * 1080 + 3], 192);
    fetched uyvy = fetch(codec, p216.next, fourcc("UYVY"));
    ASSERT_TRUE(uyvy.ok);
    EXPECT_EQ(uyvy.bytes[1], 100);

    // An 8-bit parameter set in the frame data itself (no extra data): NV12.
    const auto shallow = make_payload(fourcc("HEVC"), hevc_sps(8, 8));
    codec_d3dva_mft eight(in, as_data(shallow), 0, {});
    ASSERT_FALSE(eight.not_usable);
    // Both decoders write to the same record, so the last entry belongs to the one just built.
    EXPECT_EQ(h.record->output_subtypes_set.back(), mf::media_guid::video_nv12);
}

TEST_F(hardware_decoder, deep_hevc_needs_an_adapter_with_main10)
{
    // Removes the adapter added by the fixture, so that the one with only the 8-bit HEVC profile
    // is all there is to choose from.
    graphics().adapters.clear();
    add_adapter(u"Eight Bit", {d3d::decoder_profile::hevc_vld_main});
    video_decoder_script hevc;
    hevc.input_subtype = mf::media_guid::video_hevc;
    hevc.outputs = {{mf::media_guid::video_p010, 1920, 1088}};
    register_video_decoder(hevc);
    // Ten bits of luma with eight of chroma: one deep component is enough to require Main10.
    const auto deep = picture_frame(fourcc("HEVC"), 100, 64, 192, hevc_sps(10, 8));
    codec_d3dva_mft codec(video_frame(fourcc("HEVC"), 1920, 1080), as_data(deep), 0, {});
    EXPECT_TRUE(codec.not_usable);
    // The refusal comes from the adapter's abilities and not from the preference list, so it must
    // not be reported as an excluded GPU.
    EXPECT_FALSE(codec.excluded_gpu);
}

// Each decoder takes one unit of the adapter it runs on for as long as the object lives, and new
// decoders go to the adapter with fewer units taken. The record shows the device given most
// recently, so it is read after each construction.
TEST_F(hardware_decoder, decoders_hold_one_unit_of_their_adapter_and_give_it_back)
{
    const d3d::adapter_luid second = add_adapter(u"Second");
    video_decoder_handle h = register_video_decoder();
    video_frame_info in = video_frame(fourcc("H264"), 1920, 1080);
    const auto a = picture_frame(fourcc("H264"), 10);
    {
        auto one = std::make_unique<codec_d3dva_mft>(in, as_data(a), 0, preferred_gpu_list{});
        EXPECT_EQ(adapter_index_of(h.record->device), 1);
        auto two = std::make_unique<codec_d3dva_mft>(in, as_data(a), 0, preferred_gpu_list{});
        // The second adapter already carries one decoder, so this one goes to the first. Both come
        // from a single enumeration, as the list is shared while decoders are alive.
        EXPECT_EQ(adapter_index_of(h.record->device), 0);
        EXPECT_EQ(units_taken(adapter), 1);
        EXPECT_EQ(units_taken(second), 1);
        EXPECT_EQ(graphics().enumerations, 1);
    }
    EXPECT_EQ(units_taken(adapter), 0);
    EXPECT_EQ(units_taken(second), 0);
    // A decoder that took its adapter but failed later still gives it back.
    h.script->start_fails = true;
    {
        codec_d3dva_mft failing(in, as_data(a), 0, {});
        EXPECT_TRUE(failing.not_usable);
        // An unusable codec keeps its unit until it is destroyed; the count drops only when the
        // block ends.
        EXPECT_EQ(units_taken(second), 1);
    }
    EXPECT_EQ(units_taken(second), 0);
    EXPECT_EQ(graphics().enumerations, 2);  // the list was made afresh once the first two were gone
}

TEST_F(hardware_decoder, no_adapter_means_no_hardware_decoder)
{
    graphics().adapters.clear();
    register_video_decoder();
    const auto a = picture_frame(fourcc("H264"), 10);
    codec_d3dva_mft codec(video_frame(fourcc("H264"), 1920, 1080), as_data(a), 0, {});
    EXPECT_TRUE(codec.not_usable);
}

TEST_F(hardware_decoder, a_gpu_left_out_by_the_list_makes_the_factory_retry_without_it)
{
    register_video_decoder();
    video_frame_info in = video_frame(fourcc("H264"), 1920, 1080);
    const auto a = picture_frame(fourcc("H264"), 10);
    // With the hardware decoder as the only candidate, no other codec can hide a failed retry.
    const video_candidate candidates[] = {codec_d3dva_mft_candidate};
    const preferred_gpu_list elsewhere = {{"Some Other Board", preferred_gpu::e_equal}};

    video_candidate_request request{in, as_data(a), 0, elsewhere, candidates};
    // Called directly, the candidate gives no codec and marks the request, which tells the caller
    // that the list was the reason. The factory below uses the same list and must still produce a
    // codec.
    EXPECT_EQ(codec_d3dva_mft_candidate(request), nullptr);
    EXPECT_TRUE(request.gpu_left_out);

    EXPECT_NE(create_video_codec(in, as_data(a), 0, elsewhere, candidates), nullptr);
    decoder::video front(0, elsewhere, candidates);
    video_frame_info out{};
    EXPECT_TRUE(front.process(out, in, as_data(a)));
    // The front end has to arrive at the hardware codec by the same route, so the concrete type is
    // checked as well as the success of process.
    EXPECT_NE(dynamic_cast<codec_d3dva_mft*>(front.codec().get()), nullptr);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs::details::video_codec_impl
