// Which frames make a usable intra decoder or encoder, directly and through
// the factory and the decoder front.
#include "codec/codecs/vantrel/compress.h"
#include "codec/codecs/vantrel/decompress.h"
#include "codec/codecs/vantrel/tests/fake_engine.h"
#include "codec/codecs/video/decoder_video.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace Zurudezave::ZAV::Codecs {
namespace {

using details::video_codec_impl::vantrel::compress;
using details::video_codec_impl::vantrel::decompress;
using vantrel_test::fake_engine;
using vantrel_test::fourcc_of;
using vantrel_test::fourcc_text;

// Settings the encoder accepts, so that a test using them varies only the input format.
const char* const kvq2_settings = "<compress><FourCC>KVQ2</FourCC></compress>";

// Fields not set here stay zero, among them the frame format type, so these frames are not marked
// as fields.
video_frame_info frame(std::uint32_t code, const char* metadata = nullptr)
{
    video_frame_info v{};
    v.size = sizeof v;
    v.fourcc = code;
    v.xres = 64;
    v.yres = 32;
    v.frame_rate_n = 30;
    v.frame_rate_d = 1;
    v.metadata = metadata;
    return v;
}

// The engine is registered for each test and withdrawn afterwards, so no test depends on what an
// earlier one left registered.
class acceptance : public ::testing::Test {
protected:
    void SetUp() override { ::vantrel::register_codec_engine(engine); }
    void TearDown() override { ::vantrel::register_codec_engine(nullptr); }
    std::shared_ptr<fake_engine> engine = std::make_shared<fake_engine>();
    // A type byte of 60 is below 100, so this is an ordinary frame, and the length bytes 4, 0, 0
    // mark it as a single field.
    const std::uint8_t bytes[8] = {60, 4, 0, 0};
    frame_data payload{bytes, sizeof bytes};
};

// Besides the unsupported digits, the table holds a lower-case code, which shows that the match is
// exact.
TEST_F(acceptance, decoder_takes_the_kvq_fourccs_but_kvq5)
{
    struct row {
        const char* code;
        bool usable;
    };
    const row rows[] = {{"KVQ0", true},  {"KVQ1", true},  {"KVQ2", true},  {"KVQ3", true},  {"KVQ4", true},
                        {"KVQ7", true},  {"KVQ9", true},  {"KVQ5", false}, {"KVQ6", false}, {"KVQ8", false},
                        {"kvq2", false}, {"UYVY", false}, {"H264", false}};
    for (const row& r : rows) {
        const std::uint32_t code = fourcc_of(r.code);
        EXPECT_EQ(!decompress(frame(code), payload).not_usable, r.usable) << r.code;
    }
}

TEST_F(acceptance, decoder_refuses_a_negative_payload_length)
{
    EXPECT_TRUE(decompress(frame(fourcc("KVQ2")), frame_data{bytes, -1}).not_usable);
    // A length of zero passes the constructor; it is submit_frame that refuses an empty frame.
    EXPECT_FALSE(decompress(frame(fourcc("KVQ2")), frame_data{bytes, 0}).not_usable);
}

TEST_F(acceptance, encoder_takes_its_input_fourccs_with_a_compress_element_naming_an_intra_fourcc)
{
    for (const char* code : {"BGR ", "BGRA", "BGRX", "UYVY", "UYVA", "YUY2", "NV12", "NV16", "NV24", "YV12", "PV12",
                             "P216", "PA16", "AYUV", "YA20", "YA22", "YA44"}) {
        const std::uint32_t c = fourcc_of(code);
        EXPECT_FALSE(compress(frame(c, kvq2_settings)).not_usable) << code;
        // The same format without metadata is refused, so the acceptance above depends on the
        // settings and not on the FourCC alone.
        EXPECT_TRUE(compress(frame(c)).not_usable) << code;
    }
    // The settings are the accepted ones, so the refusal must come from the input format.
    for (const char* code : {"RGBA", "RGBX", "RGB ", "KVQ2", "H264"}) {
        const std::uint32_t c = fourcc_of(code);
        EXPECT_TRUE(compress(frame(c, kvq2_settings)).not_usable) << code;
    }
    const std::uint32_t uyvy = fourcc("UYVY");
    // An empty element and a bare "KVQ" both leave the FourCC automatic, which is usable; KVQ5 is
    // unresolved and is not.
    EXPECT_FALSE(compress(frame(uyvy, "<compress/>")).not_usable);
    EXPECT_FALSE(compress(frame(uyvy, "<compress><FourCC>KVQ</FourCC></compress>")).not_usable);
    EXPECT_TRUE(compress(frame(uyvy, "<compress><FourCC>KVQ5</FourCC></compress>")).not_usable);
    EXPECT_TRUE(compress(frame(uyvy, "<settings/>")).not_usable);
    // The compress element is never closed, so the text is not well-formed and yields no settings.
    EXPECT_TRUE(compress(frame(uyvy, "<compress><FourCC>KVQ2</FourCC>")).not_usable);
}

// Each construction looks up the registered engine afresh, so withdrawing it here undoes what
// SetUp did.
TEST_F(acceptance, neither_is_usable_without_an_engine)
{
    ::vantrel::register_codec_engine(nullptr);
    EXPECT_TRUE(decompress(frame(fourcc("KVQ2")), payload).not_usable);
    EXPECT_TRUE(compress(frame(fourcc("UYVY"), kvq2_settings)).not_usable);
    const video_candidate candidates[] = {vantrel_decompress_candidate, vantrel_compress_candidate};
    EXPECT_FALSE(create_video_codec(frame(fourcc("KVQ2")), payload, 0, {}, candidates));
}

TEST_F(acceptance, factory_and_decoder_front_reach_the_wrappers_through_their_candidates)
{
    const video_candidate candidates[] = {vantrel_decompress_candidate, vantrel_compress_candidate};
    auto decoder = create_video_codec(frame(fourcc("KVQ7")), payload, decoder_flag_licensed, {}, candidates);
    // The cast of a null pointer is null as well, so this fails both for a missing codec and for
    // one of another type.
    EXPECT_TRUE(dynamic_cast<decompress*>(decoder.get()));
    // NV12 is no KVQ code, so the decoder's candidate declines and the encoder's is the one to
    // answer.
    auto encoder = create_video_codec(frame(fourcc("NV12"), kvq2_settings), payload, 0, {}, candidates);
    EXPECT_TRUE(dynamic_cast<compress*>(encoder.get()));

    // KVQ5 with no settings finds no codec, and the decoder front says so.
    EXPECT_FALSE(create_video_codec(frame(fourcc("KVQ5")), payload, 0, {}, candidates));
    decoder::video front(0, {}, candidates);
    // Starts with a nonzero FourCC, so that the zero expected below proves the failed call cleared
    // it.
    video_frame_info out = frame(fourcc("UYVY"));
    EXPECT_FALSE(front.process(out, frame(fourcc("KVQ5")), payload));
    EXPECT_EQ(out.fourcc, 0u);

    // A KVQ2 frame goes through the decoder front to a UYVY picture.
    EXPECT_TRUE(front.process(out, frame(fourcc("KVQ2")), payload));
    EXPECT_EQ(fourcc_text(out.fourcc), "UYVY");
    EXPECT_EQ(out.xres, 64);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs
