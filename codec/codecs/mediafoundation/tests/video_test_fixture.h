#pragma once
// What the video decoder tests share: a clean machine, stream payloads, and
// the caller's loop of submitting and fetching.
#include "mf_stand_in.h"
#include "test_frames.h"
#include "video_stand_in.h"

#include "codec/codecs/interface/codec_interface.h"

#include <gtest/gtest.h>

#include <string>

namespace mf_test {

inline const std::set<d3d::decoder_profile> all_profiles = {
    d3d::decoder_profile::mpeg2_vld, d3d::decoder_profile::h264_vld_nofgt, d3d::decoder_profile::hevc_vld_main,
    d3d::decoder_profile::hevc_vld_main10};

// A frame whose picture decodes to luma y and chroma (cb, cr).
inline std::vector<std::uint8_t> picture_frame(std::uint32_t stream, std::uint8_t y, std::uint8_t cb = 128,
                                               std::uint8_t cr = 128, const std::vector<std::uint8_t>& extra = {})
{
    std::vector<std::uint8_t> frame = {y, cb, cr};
    frame.resize(100, 0x55);
    return make_payload(stream, frame, extra);
}

// A fetched picture in a tight buffer of the wanted FourCC.
struct fetched {
    bool ok = false;
    video_frame_info next{};
    std::vector<std::uint8_t> bytes;
    std::int32_t stride = 0;
};

inline std::int32_t bytes_per_pixel(std::uint32_t four)
{
    if (four == fourcc("UYVY") || four == fourcc("UYVA")) return 2;
    if (four == fourcc("P216")) return 2;
    if (four == fourcc("NV12")) return 1;
    return 4;
}

inline fetched fetch(Zurudezave::ZAV::Codecs::codec_interface::video& codec, video_frame_info wanted,
                     std::uint32_t four)
{
    fetched f;
    wanted.fourcc = four;
    f.stride = wanted.xres * bytes_per_pixel(four);
    // Room for any layout: two full planes of the widest stride.
    f.bytes.assign(std::size_t(f.stride) * wanted.yres * 2 + 64, 0xCD);
    f.ok = codec.fetch_output(f.next, wanted, frame_buffer{f.bytes.data(), f.stride});
    return f;
}

class video_decoder_test : public ::testing::Test {
protected:
    void SetUp() override { reset_machine(); }
    void TearDown() override { remove_test_semaphores(); }

    d3d::adapter_luid add_adapter(std::u16string name, std::set<d3d::decoder_profile> profiles = all_profiles)
    {
        const d3d::adapter_luid luid = test_luid(std::uint32_t(graphics().adapters.size()));
        graphics().adapters.push_back({std::move(name), luid, std::move(profiles), fake_adapter_setup::none});
        return luid;
    }
};

}  // namespace mf_test
