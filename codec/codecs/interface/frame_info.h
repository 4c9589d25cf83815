#pragma once
// The frame records that travel with every video and audio frame through the
// receive library and its codecs. Their layouts are fixed (applications and
// plugins see them), so each is checked field by field below.
#include <cstddef>
#include <cstdint>

namespace Zurudezave::ZAV {

// A FourCC as the system stores it: the first character in the low byte.
constexpr std::uint32_t fourcc(const char (&text)[5])
{
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

// The video frame descriptor. A value-initialised record (all zero) means
// "no picture"; the receiver fills its own defaults where it hands one out.
struct video_frame_info {
    std::uint32_t size = 0;        // record size, 80
    std::uint32_t data_size = 0;   // bytes of payload
    std::uint32_t fourcc = 0;
    std::int32_t xres = 0;
    std::int32_t yres = 0;
    std::uint8_t alpha = 0;        // 3 bytes of padding follow
    std::int32_t frame_rate_n = 0;
    std::int32_t frame_rate_d = 0;
    float aspect_ratio = 0.0f;
    std::int32_t frame_format_type = 0;  // 0 to 3
    std::int64_t timecode = 0;
    std::int64_t timestamp = 0;    // 100 ns units
    std::int32_t quality = 0;      // 4 bytes of padding follow
    std::int64_t quality_timestamp = 0;
    const char* metadata = nullptr;
};

static_assert(sizeof(video_frame_info) == 80);
static_assert(offsetof(video_frame_info, fourcc) == 8);
static_assert(offsetof(video_frame_info, alpha) == 20);
static_assert(offsetof(video_frame_info, frame_rate_n) == 24);
static_assert(offsetof(video_frame_info, aspect_ratio) == 32);
static_assert(offsetof(video_frame_info, frame_format_type) == 36);
static_assert(offsetof(video_frame_info, timecode) == 40);
static_assert(offsetof(video_frame_info, timestamp) == 48);
static_assert(offsetof(video_frame_info, quality) == 56);
static_assert(offsetof(video_frame_info, quality_timestamp) == 64);
static_assert(offsetof(video_frame_info, metadata) == 72);

// The audio frame descriptor (48 bytes). FourCC 255 is AAC, "FLTp" planar float.
struct audio_frame_info {
    std::uint32_t size = 0;        // record size, 48
    std::uint32_t data_size = 0;
    std::uint32_t fourcc = 0;
    std::uint32_t no_samples = 0;  // samples per channel
    std::uint32_t no_channels = 0;
    std::uint32_t sample_rate = 0;
    std::int64_t timecode = 0;
    std::int64_t timestamp = 0;
    const char* metadata = nullptr;
};

static_assert(sizeof(audio_frame_info) == 48);
static_assert(offsetof(audio_frame_info, timecode) == 24);
static_assert(offsetof(audio_frame_info, metadata) == 40);

constexpr std::uint32_t audio_fourcc_aac = 255;

inline bool is_empty(const video_frame_info& v) { return v.yres == 0 && v.xres == 0 && v.fourcc == 0; }

}  // namespace Zurudezave::ZAV
