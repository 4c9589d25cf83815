#pragma once
// Shared helpers of the NVDEC decoder tests: the software device installed
// over an empty registry, a decoder with its frame loop, and the pictures the
// synthetic bitstream must decode to.
#include "codec/codecs/nvidia/codec_nvidia.h"
#include "platform/testing/temp_dir.h"
#include "software_gpu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace nvdec_test {

using Zurudezave::ZAV::fourcc;
using Zurudezave::ZAV::video_frame_info;
using Zurudezave::ZAV::Codecs::frame_buffer;
using Zurudezave::ZAV::Codecs::frame_data;
using Zurudezave::ZAV::Codecs::details::video_codec_impl::codec_nvidia;

// A FourCC from a text of four characters.
inline std::uint32_t code_of(const char* t)
{
    return std::uint32_t(std::uint8_t(t[0])) | std::uint32_t(std::uint8_t(t[1])) << 8 |
           std::uint32_t(std::uint8_t(t[2])) << 16 | std::uint32_t(std::uint8_t(t[3])) << 24;
}

// Before the first decoder of the process: no registry setting, the software device.
inline void prepare()
{
    // Removed when the program ends.
    static const platform::testing::temp_dir registry;
    static const bool once = [] {
        setenv("ZAV_REGISTRY_DIR", registry.path().c_str(), 1);
        return true;
    }();
    (void)once;
    software_gpu::install();
    software_gpu::reset();
}

class fixture : public ::testing::Test {
protected:
    void SetUp() override { prepare(); }
    void TearDown() override { EXPECT_TRUE(software_gpu::gpu().nothing_live()); }
};

inline video_frame_info input(const char* code, int xres = 64, int yres = 32)
{
    video_frame_info v;
    v.size = sizeof v;
    v.fourcc = code_of(code);
    v.xres = xres;
    v.yres = yres;
    v.frame_rate_n = 25;
    v.frame_rate_d = 1;
    return v;
}

inline std::unique_ptr<codec_nvidia> make(const char* code, int xres = 64, int yres = 32, std::uint64_t flags = 0)
{
    return std::make_unique<codec_nvidia>(input(code, xres, yres), frame_data{}, flags);
}

// Submits one synthetic picture with its own timestamp and metadata.
inline bool submit(codec_nvidia& codec, video_frame_info& out, const software_gpu::picture& p, std::int64_t pts,
                   std::int64_t dts, const char* metadata = nullptr, const char* code = "H264")
{
    const auto bytes = software_gpu::payload(p, pts, dts);
    video_frame_info in = input(code, p.right - p.left, p.bottom - p.top);
    in.timestamp = pts;
    in.metadata = metadata;
    return codec.submit_frame(out, in, frame_data{bytes.data(), std::int64_t(bytes.size())});
}

// The picture's natural layout, computed from the synthetic samples: 8-bit
// UYVY rows (w x 2 bytes) or P216 planes (luma, then chroma), and the alpha
// (the bottom half's luma) when the stream is double height.
inline std::vector<std::uint8_t> expected_uyvy(std::uint8_t seed, int w, int h)
{
    std::vector<std::uint8_t> out(std::size_t(w) * 2 * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = &out[std::size_t(y) * w * 2 + x * 2];
            px[0] = (x % 2 == 0) ? software_gpu::cb8(seed, x / 2, y / 2) : software_gpu::cr8(seed, x / 2, y / 2);
            px[1] = software_gpu::luma8(seed, x, y);
        }
    return out;
}

inline std::vector<std::uint8_t> expected_p216(std::uint8_t seed, int w, int h)
{
    std::vector<std::uint8_t> out(std::size_t(w) * 4 * h);
    std::uint8_t* chroma = out.data() + std::size_t(w) * 2 * h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint16_t l = software_gpu::luma16(seed, x, y);
            const std::uint16_t c = (x % 2 == 0) ? software_gpu::cb16(seed, x / 2, y / 2)
                                                 : software_gpu::cr16(seed, x / 2, y / 2);
            std::memcpy(&out[std::size_t(y) * w * 2 + x * 2], &l, 2);
            std::memcpy(&chroma[std::size_t(y) * w * 2 + x * 2], &c, 2);
        }
    return out;
}

inline std::vector<std::uint8_t> expected_alpha(std::uint8_t seed, int w, int h, bool deep)
{
    std::vector<std::uint8_t> out(std::size_t(w) * h * (deep ? 2 : 1));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (deep) {
                const std::uint16_t v = software_gpu::luma16(seed, x, h + y);
                std::memcpy(&out[(std::size_t(y) * w + x) * 2], &v, 2);
            } else {
                out[std::size_t(y) * w + x] = software_gpu::luma8(seed, x, h + y);
            }
        }
    return out;
}

// Rows of `bytes` bytes of a destination with the given stride, gathered.
inline std::vector<std::uint8_t> rows(const std::uint8_t* data, int stride, int bytes, int count)
{
    std::vector<std::uint8_t> out;
    for (int r = 0; r < count; ++r) out.insert(out.end(), data + std::size_t(r) * stride, data + std::size_t(r) * stride + bytes);
    return out;
}

}  // namespace nvdec_test
