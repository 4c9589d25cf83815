// The codec front end's intra encoder wrapper, over the engine the load-time
// set-up registers: pictures handed in as the system hands them become
// frames a decoder reads.
#include "codec/codecs/vantrel/compress.h"
#include "codec/vantrel/slices/codec_setup.h"
#include "codec/vantrel/slices/tests/frame_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Zurudezave::ZAV::Codecs {
namespace {

using details::video_codec_impl::vantrel::compress;

// Packs the first four characters of s, which must hold at least that many; later ones are
// ignored.
std::uint32_t code(const char* s)
{
    return ::vantrel::make_fourcc(s[0], s[1], s[2], s[3]);
}

TEST(front_end_compress, codes_pictures_through_the_registered_engine)
{
    ASSERT_TRUE(::vantrel::init_intra_codec());
    const struct {
        const char* input;
        const char* output;
        std::int32_t width, height;
        // Sizes the input buffer in whole bytes: NV12 needs 1.5 a pixel, so 2 gives 48 x 32 x 2 =
        // 3072 bytes where the picture fills 2304.
        std::int64_t bytes_per_pixel;
    } cases[] = {{"UYVY", "KVQ2", 66, 34, 2}, {"BGRA", "KVQ7", 35, 19, 4}, {"NV12", "KVQ0", 48, 32, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " to " + c.output);
        const std::string settings = std::string("<compress><FourCC>") + c.output + "</FourCC><Q>90</Q><zav></zav></compress>";
        video_frame_info in{};
        in.size = sizeof in;
        in.fourcc = code(c.input);
        in.xres = c.width;
        in.yres = c.height;
        in.frame_rate_n = 30000;
        in.frame_rate_d = 1001;
        // Points into settings, which is declared before the encoder and so outlives it.
        in.metadata = settings.c_str();
        compress encoder(in);
        ASSERT_FALSE(encoder.not_usable);
        std::vector<std::uint8_t> picture(std::size_t(c.width) * c.height * c.bytes_per_pixel);
        // Values run from 16 to 234: byte 31 is 217 + 16 = 233, and byte 32 wraps to 5 + 16 = 21.
        for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = std::uint8_t(i * 7 % 219 + 16);
        video_frame_info out{};
        // The coded size comes back in out, which sizes the frame buffer and is then handed to
        // fetch_output to get the bytes.
        ASSERT_TRUE(encoder.submit_frame(out, in, {picture.data(), std::int64_t(picture.size())}));
        std::vector<std::uint8_t> frame(out.data_size);
        video_frame_info fetched{};
        ASSERT_TRUE(encoder.fetch_output(fetched, out, {frame.data(), std::int64_t(frame.size())}));
        EXPECT_EQ(::vantrel::testing::check_frame(frame, code(c.output), c.width, c.height, false), "");
    }
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs
