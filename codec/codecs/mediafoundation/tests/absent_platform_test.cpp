// On a machine without the media platform or graphics adapters (no stand-in
// installed) every codec of the family refuses, so the factories move on.
#include "codec/codecs/mediafoundation/codec_d3dva_mft.h"
#include "codec/codecs/mediafoundation/codec_sw_mft.h"
#include "codec/codecs/mediafoundation/mft_aac.h"
#include "codec/codecs/mediafoundation/mft_aac_encoder.h"

#include <gtest/gtest.h>

namespace Zurudezave::ZAV::Codecs {
namespace {

using namespace details;
using namespace details::video_codec_impl;
using namespace details::audio_codec_impl;

// Each input below is filled in as a plausible stream, so that a refusal points at the absent
// platform rather than at an empty format.
TEST(absent_platform, nothing_is_available_and_every_codec_refuses)
{
    EXPECT_FALSE(mediafoundation_dynamic_loading::get().available);
    EXPECT_EQ(mediafoundation_dynamic_loading::get().MFStartup, nullptr);
    // The shared device still exists as an object without an adapter; its `empty` flag is what
    // tells the two cases apart.
    EXPECT_TRUE(gpu_device::shared()->empty);

    std::vector<std::uint8_t> payload(64, 0);
    payload[0] = 44;
    video_frame_info v{};
    v.fourcc = fourcc("H264");
    v.xres = 1920;
    v.yres = 1080;
    v.frame_rate_n = 30;
    v.frame_rate_d = 1;
    const frame_data data{payload.data(), std::int64_t(payload.size())};
    EXPECT_TRUE(codec_d3dva_mft(v, data, decoder_flag_hardware, {}).not_usable);
    EXPECT_TRUE(codec_sw_mft(v, data, 0).not_usable);
    const video_candidate candidates[] = {codec_d3dva_mft_candidate, codec_sw_mft_candidate};
    // A null result shows that the factory passed over both candidates instead of handing out a
    // codec marked not usable.
    EXPECT_EQ(create_video_codec(v, data, 0, {}, candidates), nullptr);

    audio_frame_info a{};
    a.fourcc = audio_fourcc_aac;
    a.no_channels = 2;
    a.sample_rate = 48000;
    EXPECT_TRUE(mft_aac(a, data).not_usable);
    // The encoder takes planar float and reads its target codec from the metadata, so both are set
    // to rule those out as reasons for refusal.
    a.fourcc = fourcc("FLTp");
    a.metadata = "<compress><FourCC>AAC</FourCC></compress>";
    EXPECT_TRUE(mft_aac_encoder(a).not_usable);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs
