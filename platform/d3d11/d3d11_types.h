#pragma once
// The plain records and codes of the graphics-adapter layer: adapter
// descriptions, texture descriptions, formats and decoder profiles, as the
// hardware decoders use them.
#include <cstdint>
#include <string>

namespace platform::d3d11 {

// An adapter's locally unique identifier, as two halves.
struct adapter_luid {
    std::uint32_t low = 0;
    std::int32_t high = 0;
};

struct adapter_desc {
    std::u16string description;  // UTF-16, as the platform reports it
    std::uint32_t vendor_id = 0;
    std::uint32_t device_id = 0;
    adapter_luid luid;
};

// Surface formats, with the platform's numbers.
enum class pixel_format : std::uint32_t {
    unknown = 0,
    nv12 = 103,
    p010 = 104,
};

// The video decoding profiles the decoders ask for.
enum class decoder_profile : std::uint32_t {
    mpeg2_vld,
    h264_vld_nofgt,
    hevc_vld_main,
    hevc_vld_main10,
};

// What a decoder would be created for: checked by the configuration count.
struct video_decoder_desc {
    decoder_profile profile = decoder_profile::mpeg2_vld;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    pixel_format format = pixel_format::unknown;
};

enum class texture_usage : std::uint32_t { default_usage = 0, immutable = 1, dynamic = 2, staging = 3 };
constexpr std::uint32_t cpu_access_read = 0x20000;
constexpr std::uint32_t cpu_access_write = 0x10000;

struct texture_desc {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mip_levels = 0;
    std::uint32_t array_size = 0;
    pixel_format format = pixel_format::unknown;
    std::uint32_t sample_count = 0;
    std::uint32_t sample_quality = 0;
    texture_usage usage = texture_usage::default_usage;
    std::uint32_t bind_flags = 0;
    std::uint32_t cpu_access_flags = 0;
    std::uint32_t misc_flags = 0;
    bool operator==(const texture_desc&) const = default;
};

// A region of a texture: left, top, front inclusive; right, bottom, back exclusive.
struct texture_box {
    std::uint32_t left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 0;
};

// A mapped texture: its first byte and its row pitch.
struct mapped_texture {
    std::uint8_t* data = nullptr;
    std::uint32_t row_pitch = 0;
    std::uint32_t depth_pitch = 0;
};

enum class map_mode : std::uint32_t { read = 1, write = 2 };

enum class driver_type : std::uint32_t { unknown = 0, hardware = 1 };
constexpr std::uint32_t create_device_video_support = 0x800;

enum class feature_level : std::uint32_t {
    level_9_3 = 0x9300,
    level_10_0 = 0xa000,
    level_10_1 = 0xa100,
    level_11_0 = 0xb000,
    level_11_1 = 0xb100,
};

}  // namespace platform::d3d11
