// The intra decoder wrapper: what it asks of the codec engine for each
// frame, when it builds and reuses a context, and what a fetch reports.
#include "codec/codecs/vantrel/decompress.h"
#include "codec/codecs/vantrel/tests/fake_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Codecs {
namespace {

using details::video_codec_impl::vantrel::decompress;
using vantrel_test::fake_engine;
using vantrel_test::fourcc_of;
using vantrel_test::fourcc_text;
using calls = std::vector<std::string>;

// An ordinary frame: its type byte and the 24-bit length that separates its
// two fields (4: one field), then filler.
std::vector<std::uint8_t> ordinary_frame(std::uint8_t type = 60, std::uint32_t field_length = 16,
                                         std::uint8_t fill = 0xAA)
{
    // The length is stored low byte first: 16 becomes 10 00 00 in hex. The filler lets tests tell
    // one frame from another when they compare payloads.
    std::vector<std::uint8_t> f(32, fill);
    f[0] = type;
    f[1] = std::uint8_t(field_length);
    f[2] = std::uint8_t(field_length >> 8);
    f[3] = std::uint8_t(field_length >> 16);
    return f;
}

class decoding : public ::testing::Test {
protected:
    // The stride leaves four bytes for each of the 64 pixels, enough for a line of the widest
    // packed output used here, BGRA.
    static constexpr std::int32_t width = 64, height = 32, stride = 256;

    video_frame_info input(const char* code = "KVQ2", std::int32_t frame_format = 0) const
    {
        video_frame_info v{};
        v.size = sizeof v;
        v.fourcc = fourcc_of(code);
        v.xres = width;
        v.yres = height;
        v.frame_rate_n = 30000;
        v.frame_rate_d = 1001;
        v.aspect_ratio = 16.0f / 9.0f;
        v.frame_format_type = frame_format;
        v.timestamp = 123456789;
        return v;
    }
    // A fetch asks for the submitted picture in another pixel format, so only the FourCC is
    // replaced. Size and frame format must stay equal to those of the pending frame.
    static video_frame_info wanted(video_frame_info v, const char* code = "UYVY")
    {
        v.fourcc = fourcc_of(code);
        return v;
    }
    frame_buffer destination() { return {picture.data(), stride}; }
    // The fake writes four letters at the start of the first plane to name the decoding call that
    // ran, such as DFRM for decode_frame.
    std::string stamp() const { return std::string(picture.begin(), picture.begin() + 4); }

    // Submits the frame and fetches it in `code`; the fetch's result.
    bool decode(const std::vector<std::uint8_t>& frame, const video_frame_info& in, const char* code = "UYVY")
    {
        // The submit is checked here, so a false result from this helper comes from the fetch
        // alone.
        video_frame_info out;
        EXPECT_TRUE(codec.submit_frame(out, in, {frame.data(), std::int64_t(frame.size())}));
        return codec.fetch_output(out, wanted(in, code), destination());
    }

    // The engine must stay declared ahead of the codec: members are initialised in order of
    // declaration, and the codec takes this pointer in its initialiser.
    std::shared_ptr<fake_engine> engine = std::make_shared<fake_engine>();
    decompress codec{input(), {}, engine};
    std::vector<std::uint8_t> picture = std::vector<std::uint8_t>(stride * height * 4);
};

TEST_F(decoding, builds_a_context_at_the_first_fetch_and_reuses_it)
{
    const auto frame = ordinary_frame();
    video_frame_info out;
    const video_frame_info in = input();
    ASSERT_TRUE(codec.submit_frame(out, in, {frame.data(), std::int64_t(frame.size())}));
    // A submit only stores the frame. The output format is not known until the fetch, so the
    // context cannot be made earlier.
    EXPECT_TRUE(engine->calls.empty());
    video_frame_info expected = in;
    expected.fourcc = fourcc("UYVY");
    // Apart from the FourCC, the record comes back as it was given, which a comparison of all its
    // bytes shows at once.
    EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0);

    // The record is filled with real values first, so that the zeros checked after the fetch must
    // have been written by it.
    out = in;
    ASSERT_TRUE(codec.fetch_output(out, wanted(in), destination()));
    EXPECT_EQ(out.fourcc, 0u);
    EXPECT_EQ(out.yres, 0);
    EXPECT_EQ(engine->calls,
              (calls{"create_context", "set_fourcc KVQ2", "set_decode_format", "validate_frame", "decode_frame"}));
    EXPECT_EQ(stamp(), "DFRM");
    // The engine gets the complete frame, including the type byte and the field length in front.
    EXPECT_EQ(engine->payload, frame);
    const ::vantrel::bitmap_info_header& h = engine->decode_output;
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, width);
    EXPECT_EQ(h.height, height);
    EXPECT_EQ(h.planes, 16);
    EXPECT_EQ(h.bit_count, 16);
    EXPECT_EQ(fourcc_text(h.compression), "UYVY");
    // Both headers passed to set_decode_format are the same, so the input side also describes the
    // output picture. The coded format is told through set_fourcc instead.
    EXPECT_EQ(std::memcmp(&engine->decode_input, &h, sizeof h), 0);

    engine->calls.clear();
    ASSERT_TRUE(decode(frame, in));
    // Validation belongs to the frame and runs again; the set-up calls belong to the context and
    // do not.
    EXPECT_EQ(engine->calls, (calls{"validate_frame", "decode_frame"}));
}

TEST_F(decoding, gives_uyva_for_the_fourccs_with_alpha)
{
    for (const char* code : {"KVQ0", "KVQ1", "KVQ2", "KVQ3", "KVQ4", "KVQ7", "KVQ9"}) {
        // The last character decides: 0, 2 and 4 have no alpha, while 1, 3, 7 and 9 have it. No
        // fetch is needed, because the submit alone reports the suggested output format.
        const bool alpha = code[3] != '0' && code[3] != '2' && code[3] != '4';
        const auto frame = ordinary_frame();
        video_frame_info out;
        ASSERT_TRUE(codec.submit_frame(out, input(code), {frame.data(), std::int64_t(frame.size())})) << code;
        EXPECT_EQ(fourcc_text(out.fourcc), alpha ? "UYVA" : "UYVY") << code;
        EXPECT_EQ(out.alpha, alpha ? 1 : 0) << code;
    }
}

TEST_F(decoding, rebuilds_the_context_for_a_new_output_format_or_input_size)
{
    const auto frame = ordinary_frame();
    ASSERT_TRUE(decode(frame, input()));
    engine->calls.clear();
    ASSERT_TRUE(decode(frame, input(), "BGRA"));
    // The old context is freed before the new one is requested, so the two do not exist at the
    // same time.
    EXPECT_EQ(engine->calls, (calls{"free_decoder", "create_context", "set_fourcc KVQ2", "set_decode_format",
                                    "validate_frame", "decode_frame"}));
    EXPECT_EQ(engine->decode_output.bit_count, 32);
    // BGRA is described by its 32 bits and a compression of zero, not by a FourCC.
    EXPECT_EQ(engine->decode_output.compression, 0u);

    engine->calls.clear();
    video_frame_info smaller = input();
    // The output format stays BGRA here, so the change of height from 32 to 16 is the only reason
    // to rebuild.
    smaller.yres = height / 2;
    ASSERT_TRUE(decode(frame, smaller, "BGRA"));
    EXPECT_EQ(engine->calls.front(), "free_decoder");
    EXPECT_EQ(engine->decode_output.height, height / 2);
    EXPECT_EQ(engine->live_contexts, 1);
}

TEST_F(decoding, describes_each_output_format_with_its_header)
{
    struct row {
        const char* code;
        int bits;  // -1: the decoder has no such output
        const char* compression;
    };
    // Some formats borrow the header of another. NV1X is described as NV12, RGBX as RGBA, and PA16
    // as P216 with 48 bits in place of 32. RGB uses the RGBA code with 24 bits. A null compression
    // in a row that decodes means the header holds zero.
    const row rows[] = {
        {"NV12", 12, "NV12"}, {"NV1X", 12, "NV12"}, {"NV16", 16, "NV16"}, {"UYVY", 16, "UYVY"},
        {"NV24", 24, "NV24"}, {"UYVA", 24, "UYVA"}, {"P216", 32, "P216"}, {"PA16", 48, "P216"},
        {"AYUV", 32, "AYUV"}, {"BGRA", 32, nullptr}, {"BGRX", 32, nullptr}, {"RGBA", 32, "RGBA"},
        {"RGBX", 32, "RGBA"}, {"BGR ", 24, nullptr}, {"RGB ", 24, "RGBA"}, {"YUY2", -1, nullptr},
        {"PV12", -1, nullptr}, {"H264", -1, nullptr},
    };
    const auto frame = ordinary_frame();
    for (const row& r : rows) {
        engine->calls.clear();
        const bool decoded = decode(frame, input(), r.code);
        EXPECT_EQ(decoded, r.bits >= 0) << r.code;
        if (r.bits < 0) {
            // An unsupported format must be turned down before a context is made for it. The log
            // is cleared for each row, so the count covers this fetch alone.
            EXPECT_EQ(std::count(engine->calls.begin(), engine->calls.end(), "create_context"), 0) << r.code;
            continue;
        }
        EXPECT_EQ(engine->decode_output.bit_count, r.bits) << r.code;
        EXPECT_EQ(engine->decode_output.compression, r.compression ? fourcc_of(r.compression) : 0u) << r.code;
    }
}

TEST_F(decoding, locates_the_planes_of_each_output_format)
{
    // An odd stride and height show how halves round.
    constexpr std::int32_t s = 201, h = 33;
    struct row {
        const char* code;
        std::int64_t plane2, alpha;  // offsets, -1 when absent
        std::int32_t alpha_stride;
    };
    // With s = 201 and h = 33 the first plane ends at 6633. Half a stride rounds up to 101, so
    // PA16 has chroma lines of 202 bytes and its alpha starts at 6633 + 33 * 202 = 13299. NV1X
    // puts the alpha between luma and chroma and gives it an even 34 lines, so its chroma starts
    // at 6633 + 34 * 201 = 13467.
    const row rows[] = {
        {"UYVY", -1, -1, 0},
        {"NV12", s * h, -1, 0},
        {"NV16", s * h, -1, 0},
        {"NV24", s * h, -1, 0},
        {"P216", s * h, -1, 0},
        {"UYVA", -1, s * h, (s + 1) / 2},
        {"PA16", s * h, s * h + h * 2 * ((s + 1) / 2), 2 * ((s + 1) / 2)},
        {"NV1X", s * h + 2 * ((h + 1) / 2) * s, s * h, s},
    };
    std::vector<std::uint8_t> buffer(s * h * 4);
    video_frame_info in = input();
    in.yres = h;
    const auto frame = ordinary_frame();
    for (const row& r : rows) {
        video_frame_info out;
        ASSERT_TRUE(codec.submit_frame(out, in, {frame.data(), std::int64_t(frame.size())}));
        ASSERT_TRUE(codec.fetch_output(out, wanted(in, r.code), {buffer.data(), s})) << r.code;
        const ::vantrel::picture_planes& p = engine->out_planes;
        EXPECT_EQ(p.plane1, buffer.data()) << r.code;
        EXPECT_EQ(p.stride, s) << r.code;
        // A null plane is turned into -1, since an offset of zero would be a real position in the
        // buffer.
        EXPECT_EQ(p.plane2 ? p.plane2 - buffer.data() : -1, r.plane2) << r.code;
        EXPECT_EQ(p.alpha ? p.alpha - buffer.data() : -1, r.alpha) << r.code;
        EXPECT_EQ(p.alpha_stride, r.alpha_stride) << r.code;
    }
}

TEST_F(decoding, chooses_frame_fields_or_extended_decoding_by_frame_and_format)
{
    struct row {
        std::int32_t frame_format;
        std::vector<std::uint8_t> frame;
        calls expected;
    };
    std::vector<std::uint8_t> extended = ordinary_frame(160);
    // A field length of 4 selects field decoding even when the record says format 0, and formats 1
    // and 3 select it whatever the length. The extended type, 160, has a call of its own and skips
    // validate_frame.
    const row rows[] = {
        {0, ordinary_frame(60, 16), {"validate_frame", "decode_frame"}},
        {0, ordinary_frame(60, 4), {"validate_frame", "decode_fields"}},
        {1, ordinary_frame(60, 16), {"validate_frame", "decode_fields"}},
        {3, ordinary_frame(60, 16), {"validate_frame", "decode_fields"}},
        {0, extended, {"decode_extended_frame"}},
    };
    for (const row& r : rows) {
        ASSERT_TRUE(decode(r.frame, input("KVQ2", r.frame_format)));
        // Only the tail of the log is compared, because context set-up may come first and the log
        // is not cleared between rows.
        EXPECT_EQ(calls(engine->calls.end() - r.expected.size(), engine->calls.end()), r.expected)
            << r.frame_format << " " << int(r.frame[0]);
    }
}

TEST_F(decoding, decodes_a_single_field_as_one_field_without_touching_the_callers_payload)
{
    const auto frame = ordinary_frame(60, 16);
    const auto before = frame;
    video_frame_info out;
    const video_frame_info in = input("KVQ2", 2);
    ASSERT_TRUE(codec.submit_frame(out, in, {frame.data(), std::int64_t(frame.size())}));
    // The payload belongs to the caller, so the changed field length has to go into the wrapper's
    // own copy.
    EXPECT_EQ(frame, before);
    ASSERT_TRUE(codec.fetch_output(out, wanted(in), destination()));
    EXPECT_EQ(engine->calls.back(), "decode_fields");
    auto marked = before;
    // The length 16 is replaced by 4, which is 04 00 00 in the three bytes and marks a frame with
    // one field. Every other byte must reach the engine unchanged.
    marked[1] = 4;
    marked[2] = marked[3] = 0;
    EXPECT_EQ(engine->payload, marked);
    EXPECT_EQ(frame, before);

    // An extended frame carries no field length and goes as it is.
    const auto extended = ordinary_frame(160, 16);
    ASSERT_TRUE(decode(extended, in));
    // The same bytes that hold the length in an ordinary frame mean something else here, so format
    // 2 must not rewrite them.
    EXPECT_EQ(engine->payload, extended);
}

TEST_F(decoding, a_second_submit_replaces_the_pending_frame)
{
    // The fillers differ so that the payload seen by the engine shows which of the two submits
    // survived.
    const auto first = ordinary_frame(60, 16, 0x11), second = ordinary_frame(60, 16, 0x22);
    video_frame_info out;
    ASSERT_TRUE(codec.submit_frame(out, input(), {first.data(), std::int64_t(first.size())}));
    ASSERT_TRUE(codec.submit_frame(out, input(), {second.data(), std::int64_t(second.size())}));
    ASSERT_TRUE(codec.fetch_output(out, wanted(input()), destination()));
    EXPECT_EQ(engine->payload, second);
    engine->calls.clear();
    // One fetch per frame: the next has nothing to do.
    out = input();
    // A fetch with nothing pending succeeds and reports a FourCC of zero, so callers can tell it
    // from a failed one.
    EXPECT_TRUE(codec.fetch_output(out, wanted(input()), destination()));
    EXPECT_EQ(out.fourcc, 0u);
    EXPECT_TRUE(engine->calls.empty());
}

TEST_F(decoding, a_fetch_that_does_not_match_leaves_the_frame_pending)
{
    const auto frame = ordinary_frame();
    video_frame_info out;
    ASSERT_TRUE(codec.submit_frame(out, input(), {frame.data(), std::int64_t(frame.size())}));
    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have different types and could not share one list.
    for (auto change : {+[](video_frame_info& v) { v.yres += 2; }, +[](video_frame_info& v) { v.xres -= 2; },
                        +[](video_frame_info& v) { v.frame_format_type = 1; }}) {
        video_frame_info other = wanted(input());
        change(other);
        EXPECT_FALSE(codec.fetch_output(out, other, destination()));
    }
    // A mismatch is found by comparing records, before any context is made or frame data is read.
    EXPECT_TRUE(engine->calls.empty());
    ASSERT_TRUE(codec.fetch_output(out, wanted(input()), destination()));
    EXPECT_EQ(stamp(), "DFRM");
}

TEST_F(decoding, a_fetch_that_writes_nothing_fails)
{
    const auto frame = ordinary_frame();
    // The fake still logs the call and the payload but returns false before it stamps the picture.
    // Both the ordinary and the extended path must pass this on.
    engine->refuse_frames = true;
    EXPECT_FALSE(decode(frame, input()));
    EXPECT_FALSE(decode(ordinary_frame(160), input()));
    engine->refuse_frames = false;
    engine->frames_valid = false;
    EXPECT_FALSE(decode(frame, input()));
    // Once validation fails, no decoding call may follow.
    EXPECT_EQ(engine->calls.back(), "validate_frame");
    engine->frames_valid = true;

    // An ordinary frame too short for its field length is not read.
    const std::vector<std::uint8_t> short_frame = {60, 4, 0};
    engine->calls.clear();
    // The length needs bytes 1 to 3 and this frame ends at byte 2. The submit still accepts it;
    // the fetch is what fails, and it does so before validation.
    EXPECT_FALSE(decode(short_frame, input()));
    EXPECT_TRUE(engine->calls.empty());
    // No fetch in this test wrote to the picture, so the zeros it was created with are still
    // there.
    EXPECT_NE(stamp(), "DFRM");
}

TEST_F(decoding, refuses_frames_it_cannot_take)
{
    const auto frame = ordinary_frame();
    video_frame_info out;
    ASSERT_TRUE(codec.submit_frame(out, input(), {frame.data(), std::int64_t(frame.size())}));
    // Another FourCC clears the pending frame.
    EXPECT_FALSE(codec.submit_frame(out, input("KVQ5"), {frame.data(), std::int64_t(frame.size())}));
    EXPECT_EQ(out.fourcc, 0u);
    out = input();
    // Success without an engine call shows that the frame from the first submit is gone and was
    // not decoded in place of the refused one.
    EXPECT_TRUE(codec.fetch_output(out, wanted(input()), destination()));
    EXPECT_TRUE(engine->calls.empty());
    // Empty payloads and pictures without rows promise no picture.
    EXPECT_FALSE(codec.submit_frame(out, input(), {frame.data(), 0}));
    // The payload length is signed, so a negative one has to be refused as well as zero.
    EXPECT_FALSE(codec.submit_frame(out, input(), {frame.data(), -5}));
    EXPECT_FALSE(codec.submit_frame(out, input(), {nullptr, 32}));
    video_frame_info no_rows = input();
    no_rows.yres = 0;
    EXPECT_FALSE(codec.submit_frame(out, no_rows, {frame.data(), std::int64_t(frame.size())}));
    // The sign matters too: a negative height is refused and not taken as a picture stored upside
    // down.
    no_rows.yres = -32;
    EXPECT_FALSE(codec.submit_frame(out, no_rows, {frame.data(), std::int64_t(frame.size())}));
    EXPECT_EQ(out.fourcc, 0u);
}

TEST_F(decoding, a_context_that_cannot_be_made_is_tried_again_at_the_next_fetch)
{
    const auto frame = ordinary_frame();
    engine->fail_create = true;
    EXPECT_FALSE(decode(frame, input()));
    engine->fail_create = false;
    engine->calls.clear();
    EXPECT_TRUE(decode(frame, input()));
    // The full set-up runs again, so the failed attempt left nothing behind that would pass for a
    // context.
    EXPECT_EQ(engine->calls, (calls{"create_context", "set_fourcc KVQ2", "set_decode_format", "validate_frame",
                                    "decode_frame"}));
}

TEST_F(decoding, frees_its_context_when_destroyed)
{
    {
        decompress other(input(), {}, engine);
        const auto frame = ordinary_frame();
        video_frame_info out;
        ASSERT_TRUE(other.submit_frame(out, input(), {frame.data(), std::int64_t(frame.size())}));
        ASSERT_TRUE(other.fetch_output(out, wanted(input()), destination()));
        // The fixture's own decoder has fetched nothing and holds no context, so this single one
        // belongs to the local wrapper.
        EXPECT_EQ(engine->live_contexts, 1);
    }
    EXPECT_EQ(engine->live_contexts, 0);
    EXPECT_EQ(engine->calls.back(), "free_decoder");
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs
