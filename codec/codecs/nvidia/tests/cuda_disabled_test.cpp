// "EnableCUDA" = 0 in HKLM "SOFTWARE\ZAV": no GPU module is opened and the
// factory moves on to the next candidate. Read once per process, hence a
// program of its own.
#include "codec/codecs/nvidia/codec_nvidia.h"
#include "codec/codecs/video/video_codec_factory.h"
#include "software_gpu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace Zurudezave::ZAV;
using namespace Zurudezave::ZAV::Codecs;

namespace {

// Stands in for the candidate after the NVIDIA one: it accepts frames, never yields a picture, and
// is recognised by its type alone. The test writes a registry file that switches CUDA off, points
// the environment at it, and then asks the factory for an H264 codec with both candidates in
// order.
class next_codec final : public codec_interface::video {
public:
    bool submit_frame(video_frame_info& out, const video_frame_info&, frame_data) override
    {
        out = {};
        return true;
    }
    bool fetch_output(video_frame_info& out, const video_frame_info&, frame_buffer) override
    {
        out = {};
        return false;
    }
};

video_codec_ptr next_candidate(video_candidate_request&) { return std::make_shared<next_codec>(); }

TEST(cuda_disabled, no_module_is_opened_and_h264_goes_elsewhere)
{
    char dir[] = "/tmp/zav_nvdec_off_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::ofstream(std::string(dir) + "/HKEY_LOCAL_MACHINE.json")
        << R"({"SOFTWARE\\ZAV": {"EnableCUDA": {"type": "REG_DWORD", "data": 0}}})";
    // Has to come before the factory call, because the setting is read once and a later change
    // would go unnoticed.
    setenv("ZAV_REGISTRY_DIR", dir, 1);
    software_gpu::install();

    video_frame_info in;
    in.fourcc = fourcc("H264");
    in.xres = 1920;
    in.yres = 1080;
    const video_candidate candidates[] = {codec_nvidia_candidate, next_candidate};
    const auto codec = create_video_codec(in, frame_data{}, 0, {}, candidates);
    ASSERT_NE(codec, nullptr);
    EXPECT_NE(dynamic_cast<next_codec*>(codec.get()), nullptr);
    EXPECT_EQ(software_gpu::gpu().opens, 0);
    EXPECT_TRUE(software_gpu::gpu().calls.empty());
    // The file goes first, since a directory that still has entries cannot be removed.
    std::remove((std::string(dir) + "/HKEY_LOCAL_MACHINE.json").c_str());
    std::remove(dir);
}

}  // namespace
