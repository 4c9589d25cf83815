#pragma once
// Frames as senders make them: long-GOP payloads behind a compressed frame
// header, frame records, and HEVC parameter sets of a chosen bit depth.
#include "codec/codecs/interface/compressed_frame_header.h"
#include "codec/codecs/interface/frame_info.h"

#include <cstdint>
#include <vector>

namespace mf_test {

using Zurudezave::ZAV::audio_frame_info;
using Zurudezave::ZAV::fourcc;
using Zurudezave::ZAV::video_frame_info;
using Zurudezave::ZAV::Codecs::frame_buffer;
using Zurudezave::ZAV::Codecs::frame_data;

// A FourCC from a text of four characters held in a pointer.
inline std::uint32_t four_of(const char* text)
{
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

inline std::vector<std::uint8_t> make_payload(std::uint32_t stream, const std::vector<std::uint8_t>& frame,
                                              const std::vector<std::uint8_t>& extra = {}, std::int64_t pts = 0)
{
    Zurudezave::ZAV::Codecs::compressed_frame_header h;
    h.header_length = 44;
    h.fourcc = stream;
    h.pts = pts;
    h.dts = pts;
    h.flags = extra.empty() ? 0 : 1;
    h.frame_length = static_cast<std::uint32_t>(frame.size());
    h.extra_length = static_cast<std::uint32_t>(extra.size());
    std::vector<std::uint8_t> out(44);
    Zurudezave::ZAV::Codecs::write_compressed_frame_header(out.data(), h);
    out.insert(out.end(), frame.begin(), frame.end());
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

inline frame_data as_data(const std::vector<std::uint8_t>& bytes)
{
    return frame_data{bytes.data(), static_cast<std::int64_t>(bytes.size())};
}

inline video_frame_info video_frame(std::uint32_t stream, std::int32_t xres, std::int32_t yres, std::int32_t n = 60000,
                                    std::int32_t d = 1001)
{
    video_frame_info v{};
    v.size = 80;
    v.fourcc = stream;
    v.xres = xres;
    v.yres = yres;
    v.frame_rate_n = n;
    v.frame_rate_d = d;
    v.aspect_ratio = 16.0f / 9.0f;
    return v;
}

inline bool is_empty_audio(const audio_frame_info& a)
{
    return a.size == 0 && a.fourcc == 0 && a.no_samples == 0 && a.no_channels == 0 && a.sample_rate == 0;
}

// An SPS NAL unit (with start code) declaring the given bit depths.
inline std::vector<std::uint8_t> hevc_sps(int luma_depth, int chroma_depth)
{
    std::vector<bool> bits;
    auto put = [&](std::uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bits.push_back((value >> i) & 1);
    };
    auto ue = [&](std::uint32_t value) {
        const std::uint64_t v = std::uint64_t(value) + 1;
        int length = 0;
        while ((v >> length) > 1) ++length;
        put(0, length);
        put(v, length + 1);
    };
    put(0, 4);     // video parameter set id
    put(0, 3);     // one sub-layer
    put(1, 1);     // temporal id nesting
    put(0, 2);     // profile space
    put(0, 1);     // tier
    put(2, 5);     // profile: Main 10
    put(0x60000000, 32);
    put(0, 48);
    put(120, 8);   // level
    ue(0);         // sps id
    ue(1);         // 4:2:0
    ue(1920);
    ue(1080);
    put(0, 1);     // no conformance window
    ue(std::uint32_t(luma_depth - 8));
    ue(std::uint32_t(chroma_depth - 8));
    put(1, 1);     // the rest is cut short after a stop bit
    while (bits.size() % 8) bits.push_back(false);
    std::vector<std::uint8_t> rbsp;
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        std::uint8_t b = 0;
        for (int j = 0; j < 8; ++j) b = std::uint8_t(b << 1 | bits[i + j]);
        rbsp.push_back(b);
    }
    std::vector<std::uint8_t> nal = {0, 0, 0, 1, 0x42, 0x01};
    int zeros = 0;
    for (std::uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            nal.push_back(3);
            zeros = 0;
        }
        nal.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return nal;
}

}  // namespace mf_test
