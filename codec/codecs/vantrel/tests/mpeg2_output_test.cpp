// The decoder wrapper's MPEG-2 output: the transcoder's set-up from the
// frame's rate and aspect, the calls per frame, the compressed frame header
// in front of the picture, and the destination's capacity.
#include "codec/codecs/interface/compressed_frame_header.h"
#include "codec/codecs/vantrel/decompress.h"
#include "codec/codecs/vantrel/tests/fake_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Codecs {
namespace {

using details::video_codec_impl::vantrel::decompress;
using vantrel_test::fake_engine;
using vantrel_test::fourcc_of;
using calls = std::vector<std::string>;

// Where the picture starts in the destination: the header carries no extra data in these tests, so
// its length is fixed.
constexpr std::size_t header_size = 44;
// Must match the default of mpeg2_field_bytes in fake_engine. A whole extended frame also comes
// out at this size, since it takes a single transcode call.
constexpr std::size_t field_bytes = 64;  // what the stand-in writes per field

// Builds a 32-byte payload with the type byte first and the field length after it. Only the low
// byte of the length is stored, so values above 255 would be cut. The tests pass 16 for a frame of
// two fields, 4 for one field, and type 160 with length 0 for an extended frame.
std::vector<std::uint8_t> frame_of(std::uint8_t type, std::uint32_t field_length)
{
    std::vector<std::uint8_t> f(32, 0xAA);
    f[0] = type;
    f[1] = std::uint8_t(field_length);
    f[2] = f[3] = 0;
    return f;
}

// The engine is shared with the codec, so a test can set its knobs and read its call log. It must
// stay declared before codec, whose initializer uses it.
class mpeg2_output : public ::testing::Test {
protected:
    video_frame_info input(const char* code = "KVQ2", std::int32_t width = 1920) const
    {
        video_frame_info v{};
        v.size = sizeof v;
        v.fourcc = fourcc_of(code);
        v.xres = width;
        v.yres = 1080;
        v.frame_rate_n = 30000;
        // 30000/1001 is 29.97 frames per second, which maps to rate code 4; the 16:9 aspect below
        // maps to code 3.
        v.frame_rate_d = 1001;
        v.aspect_ratio = 16.0f / 9.0f;
        // Larger than 32 bits can hold (4,294,967,295), so a timestamp cut short on its way to the
        // header or the time code would show.
        v.timestamp = 9'000'000'123;
        return v;
    }
    // Submits and fetches as M2V1 into `capacity` bytes.
    bool transcode(const video_frame_info& in, const std::vector<std::uint8_t>& frame, std::int64_t capacity)
    {
        video_frame_info out;
        // A refused submit is recorded as a failure but does not stop the helper; the returned
        // value is that of fetch_output alone.
        EXPECT_TRUE(codec.submit_frame(out, in, {frame.data(), std::int64_t(frame.size())}));
        video_frame_info want = in;
        want.fourcc = fourcc("M2V1");
        // For M2V1 the number beside the pointer is the capacity in bytes, whereas the UYVA fetch
        // further down passes a row stride there.
        return codec.fetch_output(out, want, {destination.data(), capacity});
    }

    std::shared_ptr<fake_engine> engine = std::make_shared<fake_engine>();
    decompress codec{input(), {}, engine};
    // Filled with 0x55 so that bytes nobody wrote can be told from written ones, zeros included.
    std::vector<std::uint8_t> destination = std::vector<std::uint8_t>(4096, 0x55);
};

TEST_F(mpeg2_output, a_two_field_frame_becomes_a_picture_behind_a_compressed_frame_header)
{
    ASSERT_TRUE(transcode(input(), frame_of(60, 16), std::int64_t(destination.size())));
    EXPECT_EQ(engine->calls, (calls{"create_mpeg2_context", "mpeg2_set_one_field 0", "mpeg2_set_quality 60",
                                    "mpeg2_transcode_field 0", "mpeg2_transcode_field 1", "mpeg2_write_time_code"}));
    // 29.97 frames per second and 16:9.
    EXPECT_EQ(engine->mpeg2.width, 1920);
    EXPECT_EQ(engine->mpeg2.height, 1080);
    EXPECT_EQ(engine->mpeg2.aspect_code, 3);
    EXPECT_EQ(engine->mpeg2.frame_rate_code, 4);
    EXPECT_EQ(engine->mpeg2.codec_type, 2);
    EXPECT_EQ(engine->mpeg2.option, 1);

    const auto parsed = read_compressed_frame_header({destination.data(), std::int64_t(destination.size())});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->header.header_length, header_size);
    EXPECT_EQ(parsed->header.fourcc, fourcc("M2V1"));
    EXPECT_EQ(parsed->header.pts, 9'000'000'123);
    EXPECT_EQ(parsed->header.dts, 9'000'000'123);
    EXPECT_EQ(parsed->header.flags, 1u);
    // Counts the picture only, 2 * 64 = 128 bytes, without the 44 of the header.
    EXPECT_EQ(parsed->header.frame_length, 2 * field_bytes);
    EXPECT_EQ(parsed->header.extra_length, 0u);
    EXPECT_TRUE(std::all_of(destination.begin() + 24, destination.begin() + 32, [](auto b) { return b == 0; }));

    // The time code right behind the group of pictures start code, and the
    // second field right behind the first.
    EXPECT_EQ(engine->time_code_at, 16);
    EXPECT_EQ(engine->time_code_timestamp, 9'000'000'123);
    EXPECT_EQ(std::string(destination.begin() + header_size + 16, destination.begin() + header_size + 20), "TIME");
    // The second field's first byte, at 44 + 64 = 108. The picture ends at 44 + 128 = 172, where
    // the fill must still be intact.
    EXPECT_EQ(destination[header_size + field_bytes], 0xF1);
    EXPECT_EQ(destination[header_size + 2 * field_bytes], 0x55);
    // The room left for the second field: 4096 - 44 - 64 = 3988 bytes.
    EXPECT_EQ(engine->out_room, destination.size() - header_size - field_bytes);
}

TEST_F(mpeg2_output, a_one_field_frame_of_any_width_uses_the_other_row_coder_once)
{
    // 1918 is 119 * 16 + 14, so the width is not a whole number of 16-pixel macroblocks.
    video_frame_info in = input("KVQ0", 1918);
    in.aspect_ratio = 4.0f / 3.0f;
    in.frame_rate_n = 25;
    in.frame_rate_d = 1;
    // A second decoder on the same engine. The fixture's own codec is never given a frame here, so
    // the log holds only the calls of this one.
    decompress kvq0(in, {}, engine);
    const auto frame = frame_of(70, 4);
    video_frame_info out;
    ASSERT_TRUE(kvq0.submit_frame(out, in, {frame.data(), std::int64_t(frame.size())}));
    in.fourcc = fourcc("M2V1");
    ASSERT_TRUE(kvq0.fetch_output(out, in, {destination.data(), std::int64_t(destination.size())}));
    EXPECT_EQ(engine->calls, (calls{"create_mpeg2_context", "mpeg2_set_one_field 1", "mpeg2_set_quality 70",
                                    "mpeg2_transcode_field_any_width 0", "mpeg2_write_time_code"}));
    EXPECT_EQ(engine->mpeg2.aspect_code, 2);
    EXPECT_EQ(engine->mpeg2.frame_rate_code, 3);
    EXPECT_EQ(engine->mpeg2.codec_type, 0);
    const auto parsed = read_compressed_frame_header({destination.data(), std::int64_t(destination.size())});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->header.frame_length, field_bytes);
}

TEST_F(mpeg2_output, an_extended_frame_is_transcoded_whole)
{
    ASSERT_TRUE(transcode(input(), frame_of(160, 0), std::int64_t(destination.size())));
    // No field, quality or time code calls are expected for an extended frame, only the set-up and
    // one transcode.
    EXPECT_EQ(engine->calls, (calls{"create_mpeg2_context", "mpeg2_transcode_extended"}));
    const auto parsed = read_compressed_frame_header({destination.data(), std::int64_t(destination.size())});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->header.frame_length, field_bytes);

    // The transcoder is kept while rate, aspect and frame kind stay.
    engine->calls.clear();
    ASSERT_TRUE(transcode(input(), frame_of(160, 0), std::int64_t(destination.size())));
    EXPECT_EQ(engine->calls, (calls{"mpeg2_transcode_extended"}));
    engine->calls.clear();
    video_frame_info faster = input();
    faster.frame_rate_n = 60;
    faster.frame_rate_d = 1;
    ASSERT_TRUE(transcode(faster, frame_of(160, 0), std::int64_t(destination.size())));
    // The old transcoder must be freed before its successor is created, and the same decoder
    // carries on across the rate change.
    EXPECT_EQ(engine->calls, (calls{"free_mpeg2_context", "create_mpeg2_context", "mpeg2_transcode_extended"}));
    EXPECT_EQ(engine->mpeg2.frame_rate_code, 8);
}

TEST_F(mpeg2_output, only_kvq0_and_kvq2_are_transcoded)
{
    decompress kvq1(input("KVQ1"), {}, engine);
    const auto frame = frame_of(60, 16);
    video_frame_info out;
    ASSERT_TRUE(kvq1.submit_frame(out, input("KVQ1"), {frame.data(), std::int64_t(frame.size())}));
    video_frame_info want = input("KVQ1");
    want.fourcc = fourcc("M2V1");
    // Asking again must not find a half-built transcoder.
    EXPECT_FALSE(kvq1.fetch_output(out, want, {destination.data(), std::int64_t(destination.size())}));
    EXPECT_FALSE(kvq1.fetch_output(out, want, {destination.data(), std::int64_t(destination.size())}));
    // The refusal has to come before any engine call, so no context is created that would need
    // freeing.
    EXPECT_TRUE(engine->calls.empty());
    EXPECT_EQ(destination[0], 0x55);
    // The frame is still there for a picture.
    want.fourcc = fourcc("UYVA");
    // 8,294,400 bytes, twice what 1080 rows take at the 3840-byte stride, which leaves room for
    // alpha behind the colour rows.
    std::vector<std::uint8_t> picture(1920 * 2 * 1080 * 2);
    EXPECT_TRUE(kvq1.fetch_output(out, want, {picture.data(), 1920 * 2}));
}

TEST_F(mpeg2_output, writes_nothing_past_the_destinations_capacity)
{
    struct row {
        std::int64_t capacity;
        bool fits;
    };
    // The limit is 44 + 128 = 172 bytes. At 171 the second field is offered 63 bytes and needs 64;
    // at 44 the header would fit but no picture would. A negative capacity has to count as no
    // room.
    const row rows[] = {
        {0, false},
        {std::int64_t(header_size) - 1, false},
        {std::int64_t(header_size), false},
        {std::int64_t(header_size + 2 * field_bytes) - 1, false},  // the second field does not fit
        {std::int64_t(header_size + 2 * field_bytes), true},
        {-1, false},
    };
    for (const row& r : rows) {
        std::fill(destination.begin(), destination.end(), 0x55);
        EXPECT_EQ(transcode(input(), frame_of(60, 16), r.capacity), r.fits) << r.capacity;
        // Below the capacity a failed call may leave part of a picture, such as the first field
        // when the capacity is 171, so only the bytes from there on are checked. The clamp turns
        // -1 into 0, which covers the whole buffer.
        const std::size_t used = r.fits ? std::size_t(r.capacity) : std::max<std::int64_t>(r.capacity, 0);
        EXPECT_TRUE(std::all_of(destination.begin() + used, destination.end(), [](auto b) { return b == 0x55; }))
            << r.capacity;
        if (!r.fits) {
            EXPECT_EQ(destination[0], 0x55) << r.capacity;  // no header for a picture not written
        }
    }
}

TEST_F(mpeg2_output, a_refused_frame_writes_no_header_and_fails)
{
    // Types 60 and 160 take the per-field and the whole-frame path, so a refusal is tested in
    // both.
    engine->refuse_frames = true;
    EXPECT_FALSE(transcode(input(), frame_of(60, 16), std::int64_t(destination.size())));
    EXPECT_FALSE(transcode(input(), frame_of(160, 0), std::int64_t(destination.size())));
    EXPECT_EQ(destination[0], 0x55);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs
