// The intra encoder wrapper: its context per format and settings, the
// settings a frame's metadata chooses, the calls per frame format, and the
// fetch of the coded frame.
#include "codec/codecs/vantrel/compress.h"
#include "codec/codecs/vantrel/tests/fake_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Zurudezave::ZAV::Codecs {
namespace {

using details::video_codec_impl::vantrel::compress;
using vantrel_test::encoded_byte;
using vantrel_test::fake_engine;
using vantrel_test::fourcc_of;
using vantrel_test::fourcc_text;
using calls = std::vector<std::string>;

// Every element is present even when its argument is left out, so an empty Q or zav reaches the
// wrapper as an empty element rather than a missing one. settings("KVQ2", "80") gives FourCC KVQ2,
// Q 80 and an empty zav.
std::string settings(const std::string& fourcc, const std::string& q = "", const std::string& zav = "")
{
    return "<compress><FourCC>" + fourcc + "</FourCC><Q>" + q + "</Q><zav>" + zav + "</zav></compress>";
}

class encoding : public ::testing::Test {
protected:
    video_frame_info input(std::int32_t width = 64, std::int32_t height = 32, const char* code = "UYVY",
                           std::int32_t frame_format = 0) const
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
        v.timestamp = 42;
        return v;
    }
    // A picture of the input's size at the natural stride, generous enough
    // for every format.
    frame_data picture_for(const video_frame_info& in)
    {
        // Six bytes a pixel is what PA16 takes, the largest layout tested here: 64 x 32 gives
        // 12288 bytes, which equals 128 * 32 * 3. Each call refills the one shared buffer, so a
        // view from an earlier call must not be used after a later one.
        pixels.assign(std::size_t(in.xres) * in.yres * 6, 0x80);
        return {pixels.data(), std::int64_t(pixels.size())};
    }
    std::unique_ptr<compress> make(const std::string& text, const video_frame_info& in)
    {
        // The record carries its metadata as a bare character pointer, so the text is copied into
        // the fixture to outlive the argument it came from.
        settings_text = text;
        video_frame_info with = in;
        with.metadata = settings_text.c_str();
        return std::make_unique<compress>(with, engine);
    }
    // Submits `in` (with `text` as metadata when given); the submit's result.
    bool submit(compress& c, video_frame_info in, const char* text = nullptr)
    {
        // Whatever metadata the caller's record held is replaced, by null when no text is given. A
        // submit without text therefore stands for a frame that brings no settings of its own.
        in.metadata = text;
        return c.submit_frame(out, in, picture_for(in));
    }

    std::shared_ptr<fake_engine> engine = std::make_shared<fake_engine>();
    std::string settings_text;
    std::vector<std::uint8_t> pixels;
    video_frame_info out{};
};

TEST_F(encoding, codes_a_frame_with_a_context_made_for_it_and_hands_it_out_at_the_fetch)
{
    auto c = make(settings("KVQ2", "80"), input());
    ASSERT_FALSE(c->not_usable);
    const std::string frame_settings = settings("KVQ2", "80");
    ASSERT_TRUE(submit(*c, input(), frame_settings.c_str()));
    // The set-up calls must all come before the coding call. A quality given in the settings also
    // means that no set_frame_byte_target appears in this list.
    EXPECT_EQ(engine->calls,
              (calls{"create_context", "set_fourcc KVQ2", "set_quality 80", "set_encode_format", "encode_frame"}));
    EXPECT_EQ(fourcc_text(out.fourcc), "KVQ2");
    EXPECT_EQ(out.alpha, 0);
    EXPECT_EQ(out.data_size, 1000u);
    // The input carried a settings string, but that text belongs to the caller, so the record
    // handed back must not point at it.
    EXPECT_EQ(out.metadata, nullptr);
    EXPECT_EQ(out.xres, 64);
    EXPECT_EQ(out.timestamp, 42);

    const ::vantrel::bitmap_info_header& h = engine->encode_input;
    EXPECT_EQ(h.width, 64);
    EXPECT_EQ(h.height, 32);
    EXPECT_EQ(h.planes, 16);
    EXPECT_EQ(h.bit_count, 16);
    EXPECT_EQ(fourcc_text(h.compression), "UYVY");
    EXPECT_TRUE(engine->whole_frame);
    // Room for 2 x 2 bytes per pixel of the picture grown by 16 each way.
    EXPECT_EQ(engine->out_room, std::size_t(2 * 2 * (64 + 16) * (32 + 16)));
    EXPECT_EQ(engine->in_planes.plane1, pixels.data());
    // UYVY takes two bytes a pixel, so 64 pixels make lines of 128 bytes.
    EXPECT_EQ(engine->in_planes.stride, 128);

    std::vector<std::uint8_t> coded(1000);
    // The fetch matches against the record that the submit gave back. It needs a copy, because the
    // fetch also writes to out.
    video_frame_info wanted = out;
    ASSERT_TRUE(c->fetch_output(out, wanted, {coded.data(), std::int64_t(coded.size())}));
    // A FourCC of zero in the returned record says that no further frame waits.
    EXPECT_EQ(out.fourcc, 0u);
    for (std::size_t i = 0; i < coded.size(); ++i) ASSERT_EQ(coded[i], encoded_byte(i)) << i;
    // Nothing waits any more.
    EXPECT_TRUE(c->fetch_output(out, wanted, {coded.data(), std::int64_t(coded.size())}));

    // The same format and settings keep the context.
    engine->calls.clear();
    // This submit brings no metadata, so the settings of the earlier frame still apply and the log
    // must hold the coding call alone.
    ASSERT_TRUE(submit(*c, input()));
    EXPECT_EQ(engine->calls, (calls{"encode_frame"}));
    // Destroying the wrapper must give its context back to the engine, which outlives it through
    // the fixture's own reference.
    c.reset();
    EXPECT_EQ(engine->live_contexts, 0);
}

TEST_F(encoding, automatic_settings_pick_the_fourcc_by_size_and_alpha_and_quality_98)
{
    struct row {
        std::int32_t width, height, frame_format;
        bool alpha;
        const char* fourcc;
    };
    // Either dimension is enough to reach KVQ0: a width of 3840 or a height of 2160. That is why
    // 3839 x 2159 stays at KVQ2 although it has about twice the pixels of 1920 x 2160. Format 1 at
    // 1080 lines counts as a picture of 2160 lines and gets KVQ0, while format 3 keeps its 1080.
    // Alpha is decided ahead of size and gives KVQ7.
    const row rows[] = {
        {3840, 2160, 0, false, "KVQ0"}, {3840, 1080, 0, false, "KVQ0"}, {1920, 2160, 0, false, "KVQ0"},
        {1920, 1080, 0, false, "KVQ2"}, {3839, 2159, 0, false, "KVQ2"}, {1920, 1080, 0, true, "KVQ7"},
        {3840, 2160, 0, true, "KVQ7"},  {1920, 1080, 1, false, "KVQ0"}, {1920, 1080, 3, false, "KVQ2"},
    };
    for (const row& r : rows) {
        engine->calls.clear();
        video_frame_info in = input(r.width, r.height, "UYVY", r.frame_format);
        in.alpha = r.alpha;
        auto c = make("<compress/>", in);
        ASSERT_TRUE(submit(*c, in)) << r.width << "x" << r.height;
        EXPECT_EQ(fourcc_text(out.fourcc), r.fourcc) << r.width << "x" << r.height << " " << r.frame_format;
        EXPECT_EQ(out.alpha, r.alpha ? 1 : 0);
        EXPECT_EQ(engine->quality, 98);
    }
}

TEST_F(encoding, quality_50_is_refused_and_out_of_range_qualities_are_automatic)
{
    // The wrapper itself is usable with this value; the refusal comes at the submit, before the
    // engine is asked for a context.
    auto fifty = make(settings("KVQ2", "50"), input());
    ASSERT_FALSE(fifty->not_usable);
    EXPECT_FALSE(submit(*fifty, input()));
    EXPECT_EQ(out.fourcc, 0u);
    EXPECT_TRUE(engine->calls.empty());
    // 49 and 100 lie just outside the accepted range, and text that is no number or is empty is
    // handled like them. All four end at quality 98.
    for (const char* q : {"49", "100", "auto", ""}) {
        engine->calls.clear();
        auto c = make(settings("KVQ2", q), input(1920, 1080));
        ASSERT_TRUE(submit(*c, input(1920, 1080))) << q;
        EXPECT_EQ(engine->quality, 98) << q;
        // Automatic quality steers the coded size per frame: 90 Mbit/s at
        // 30 frames per second for 1080 lines, raised by a quarter.
        EXPECT_EQ(engine->byte_target, 112'500'000 / 240) << q;
    }
    // No byte count is negative, so -1 marks a target that was not set. It has to be put back by
    // hand because the loop above left a real value in the engine.
    engine->byte_target = -1;
    auto configured = make(settings("KVQ2", "99"), input());
    ASSERT_TRUE(submit(*configured, input()));
    EXPECT_EQ(engine->quality, 99);
    EXPECT_EQ(engine->byte_target, -1);
}

TEST_F(encoding, frame_formats_choose_the_field_structure_and_the_coding_call)
{
    struct row {
        std::int32_t frame_format;
        const char* zav;
        const char* call;
        std::int32_t header_height;
        bool whole_frame, byte_target;
    };
    // Formats 1 and 2 are the two halves of a pair, so the header describes both fields together
    // and 540 lines become 1080. Only the first half sets a byte target. Format 3 is a field on
    // its own, which keeps its 540 lines and has a target. The zav spellings in the lower rows all
    // select the v4 call, whose field flag is 1 for formats 2 and 3.
    const row rows[] = {
        {0, "", "encode_frame", 540, true, true},
        {4, "", "encode_frame", 540, true, true},
        {1, "", "encode_field_pair second=0", 1080, false, true},
        {2, "", "encode_field_pair second=1", 1080, false, false},
        {3, "", "encode_field", 540, false, true},
        {0, "v4", "encode_frame_v4 field=0", 540, true, true},
        {1, "zavv4", "encode_frame_v4 field=0", 1080, false, true},
        {2, "ZAV_V4", "encode_frame_v4 field=1", 1080, false, false},
        {3, "zav4", "encode_frame_v4 field=1", 540, false, true},
    };
    for (const row& r : rows) {
        engine->calls.clear();
        // The engine is shared by all rows and keeps its last target. Without this reset, the rows
        // that expect none would see the value of the row before.
        engine->byte_target = -1;
        const video_frame_info in = input(960, 540, "UYVY", r.frame_format);
        auto c = make(settings("KVQ2", "", r.zav), in);
        ASSERT_TRUE(submit(*c, in)) << r.call;
        // Set-up calls and the byte target come earlier in the log, so the last entry is the
        // coding call.
        EXPECT_EQ(engine->calls.back(), r.call) << r.frame_format << r.zav;
        EXPECT_EQ(engine->encode_input.height, r.header_height) << r.call;
        EXPECT_EQ(engine->whole_frame, r.whole_frame) << r.call;
        EXPECT_EQ(engine->byte_target >= 0, r.byte_target) << r.call;
    }
}

TEST_F(encoding, a_change_of_field_structure_makes_a_new_context)
{
    auto c = make(settings("KVQ2"), input());
    ASSERT_TRUE(submit(*c, input(64, 32, "UYVY", 0)));
    engine->calls.clear();
    // Going from format 0 to 3 leaves the size at 64 x 32; the change from whole frame to field is
    // enough to drop the context.
    ASSERT_TRUE(submit(*c, input(64, 32, "UYVY", 3)));
    EXPECT_EQ(engine->calls.front(), "free_encoder");
    EXPECT_FALSE(engine->whole_frame);
    engine->calls.clear();
    // Formats 3 and 1 are both coded as fields, yet the context cannot stay: the pair is described
    // with 64 lines where the single field had 32.
    ASSERT_TRUE(submit(*c, input(64, 32, "UYVY", 1)));
    EXPECT_EQ(engine->calls.front(), "free_encoder");
    EXPECT_EQ(engine->encode_input.height, 64);
}

TEST_F(encoding, a_frames_settings_stay_for_later_frames_without_any)
{
    auto c = make("<compress/>", input());
    ASSERT_TRUE(submit(*c, input()));
    EXPECT_EQ(fourcc_text(out.fourcc), "KVQ2");
    // The automatic FourCC resolved for the context stays, even at 4K.
    ASSERT_TRUE(submit(*c, input(3840, 2160)));
    // A new wrapper given 3840 x 2160 with automatic settings would choose KVQ0. Here the choice
    // was made by the first frame and is not made again when the size changes.
    EXPECT_EQ(fourcc_text(out.fourcc), "KVQ2");

    const std::string kvq4 = settings("KVQ4", "70");
    ASSERT_TRUE(submit(*c, input(), kvq4.c_str()));
    EXPECT_EQ(fourcc_text(out.fourcc), "KVQ4");
    EXPECT_EQ(engine->quality, 70);
    engine->calls.clear();
    ASSERT_TRUE(submit(*c, input()));
    EXPECT_EQ(fourcc_text(out.fourcc), "KVQ4");
    // The KVQ4 context made for the previous frame serves this one too, so the inherited settings
    // cause no set-up calls.
    EXPECT_EQ(engine->calls, (calls{"encode_frame"}));

    // A FourCC naming no intra format is refused and changes nothing.
    const std::string h264 = settings("H264", "60");
    // The refused text must not be stored, or the next frame without metadata would inherit it and
    // fail as well.
    EXPECT_FALSE(submit(*c, input(), h264.c_str()));
    ASSERT_TRUE(submit(*c, input()));
    EXPECT_EQ(fourcc_text(out.fourcc), "KVQ4");
    EXPECT_EQ(engine->quality, 70);
}

TEST_F(encoding, the_fetch_needs_a_matching_record_and_room_for_the_whole_frame)
{
    auto c = make(settings("KVQ7"), input());
    ASSERT_TRUE(submit(*c, input()));
    const video_frame_info pending = out;
    // KVQ7 reports alpha even though the submitted UYVY record does not set it.
    EXPECT_EQ(out.alpha, 1);
    // The buffer is twice the coded size and filled with 0x55, so that a write by a refused fetch
    // or one past the frame's end shows up.
    std::vector<std::uint8_t> coded(2000, 0x55);
    auto with = [&](auto change) {
        video_frame_info w = pending;
        change(w);
        return w;
    };
    // One byte less than the 1000 waiting is already too little; the frame is not cut to fit.
    EXPECT_FALSE(c->fetch_output(out, pending, {coded.data(), 999}));
    EXPECT_FALSE(c->fetch_output(out, pending, {nullptr, 1000}));
    EXPECT_FALSE(c->fetch_output(out, with([](video_frame_info& w) { w.data_size = 999; }), {coded.data(), 2000}));
    EXPECT_FALSE(c->fetch_output(out, with([](video_frame_info& w) { w.fourcc = fourcc("KVQ2"); }), {coded.data(), 2000}));
    EXPECT_FALSE(c->fetch_output(out, with([](video_frame_info& w) { w.yres = 30; }), {coded.data(), 2000}));
    EXPECT_EQ(coded[0], 0x55);
    // Still pending: the fetch with exactly enough room takes it.
    ASSERT_TRUE(c->fetch_output(out, pending, {coded.data(), 1000}));
    EXPECT_EQ(coded[999], encoded_byte(999));
    // The fetch writes the coded length only and leaves the rest of a larger buffer alone.
    EXPECT_EQ(coded[1000], 0x55);
}

TEST_F(encoding, refuses_pictures_the_payload_does_not_hold)
{
    struct row {
        const char* code;
        std::int64_t bytes;  // a 64 x 32 picture at the natural stride
    };
    // Planar rows add up their planes. NV12 is 2048 bytes of luma and 1024 of chroma, and UYVA is
    // 4096 bytes of picture followed by 2048 of alpha.
    const row rows[] = {
        {"UYVY", 64 * 2 * 32},          {"YUY2", 64 * 2 * 32},         {"BGRA", 64 * 4 * 32},
        {"BGR ", 64 * 3 * 32},          {"AYUV", 64 * 4 * 32},         {"NV12", 64 * 32 + 64 * 16},
        {"NV16", 64 * 32 * 2},          {"NV24", 64 * 32 * 3},         {"P216", 128 * 32 * 2},
        {"UYVA", 128 * 32 + 64 * 32},   {"PA16", 128 * 32 * 3},
    };
    for (const row& r : rows) {
        const video_frame_info in = input(64, 32, r.code);
        auto c = make(settings("KVQ2"), in);
        std::vector<std::uint8_t> picture(std::size_t(r.bytes), 0x80);
        engine->calls.clear();
        // A payload one byte short must be refused before any engine call, since the engine
        // receives bare plane pointers for the source and cannot check their length.
        EXPECT_FALSE(c->submit_frame(out, in, {picture.data(), r.bytes - 1})) << r.code;
        EXPECT_TRUE(engine->calls.empty()) << r.code;
        EXPECT_TRUE(c->submit_frame(out, in, {picture.data(), r.bytes})) << r.code;
    }
    // PA16's alpha is a 16-bit word a pixel behind the chroma: lines of
    // words, which the payload must hold, and which the encoder reads whole.
    auto c = make(settings("KVQ7"), input(64, 32, "PA16"));
    std::vector<std::uint8_t> picture(128 * 32 * 3, 0x80);
    ASSERT_TRUE(c->submit_frame(out, input(64, 32, "PA16"), {picture.data(), std::int64_t(picture.size())}));
    // Luma and chroma take 128 * 32 = 4096 bytes each, which puts the alpha at offset 8192.
    EXPECT_EQ(engine->in_planes.alpha, picture.data() + 128 * 32 * 2);
    EXPECT_EQ(engine->in_planes.alpha_stride, 128);
    // Formats with no picture layout make a wrapper but no frames.
    for (const char* code : {"YV12", "YA20", "YA22", "YA44"}) {
        auto c = make(settings("KVQ2"), input(64, 32, code));
        ASSERT_FALSE(c->not_usable) << code;
        EXPECT_FALSE(submit(*c, input(64, 32, code))) << code;
    }
}

TEST_F(encoding, takes_pv12_planes_by_pointer)
{
    std::vector<std::uint8_t> luma(64 * 32), chroma(64 * 16);
    // For PV12 the payload is the array of two plane pointers and not the pixels, so its size is
    // that of two pointers.
    const std::uint8_t* pointers[2] = {luma.data(), chroma.data()};
    const video_frame_info in = input(64, 32, "PV12");
    auto c = make(settings("KVQ2"), in);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pointers);
    ASSERT_TRUE(c->submit_frame(out, in, {bytes, sizeof pointers}));
    EXPECT_EQ(engine->in_planes.plane1, luma.data());
    EXPECT_EQ(engine->in_planes.plane2, chroma.data());
    EXPECT_EQ(engine->in_planes.stride, 64);
    // The engine is told NV12, because the two planes have that layout once the pointers are
    // resolved.
    EXPECT_EQ(fourcc_text(engine->encode_input.compression), "NV12");
    EXPECT_FALSE(c->submit_frame(out, in, {bytes, sizeof pointers - 1}));
}

TEST_F(encoding, a_frame_the_codec_does_not_code_is_refused)
{
    auto c = make(settings("KVQ2"), input());
    // With a length of zero the fake's encode writes nothing and returns 0, which the wrapper has
    // to report as a failed submit.
    engine->encoded_length = 0;
    EXPECT_FALSE(submit(*c, input()));
    EXPECT_EQ(out.fourcc, 0u);
    std::vector<std::uint8_t> coded(16);
    EXPECT_TRUE(c->fetch_output(out, input(), {coded.data(), 16}));  // nothing waits
    engine->encoded_length = 1000;
    engine->fail_create = true;
    auto other = make(settings("KVQ0"), input());
    EXPECT_FALSE(submit(*other, input()));
    engine->fail_create = false;
    // The same wrapper succeeds once the engine can create contexts again, so a failed creation is
    // not remembered.
    EXPECT_TRUE(submit(*other, input()));
}

TEST_F(encoding, no_byte_target_without_a_frame_rate)
{
    video_frame_info in = input();
    // The target is a bit rate divided by the frame rate, which a zero denominator leaves
    // undefined. The frame is still coded, only without a target.
    in.frame_rate_d = 0;
    auto c = make(settings("KVQ2"), in);
    ASSERT_TRUE(submit(*c, in));
    EXPECT_EQ(engine->byte_target, -1);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs
