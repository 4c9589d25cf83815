#pragma once
// The codec's FourCCs, the colour spaces of its uncompressed side, and how a
// picture-format record names one.
#include "codec/vantrel/codec_engine.h"

#include <cstdint>
#include <optional>

namespace vantrel {

constexpr std::uint32_t make_fourcc(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

// One row of the FourCC table: the coder variant a KVQ FourCC selects.
struct fourcc_entry {
    std::uint32_t fourcc;  // the upper-case form
    std::int32_t type;     // 0..5: 4:2:0, 4:2:2 or 4:4:4, each without and with alpha
    bool alpha;
    bool second_layout;  // alpha coded as DCT blocks instead of runs
};

// The entry for a FourCC in upper or lower case; nothing for any other value.
std::optional<fourcc_entry> lookup_fourcc(std::uint32_t fourcc);

// The digit the coding kernels get: the low four bits of the FourCC's last byte.
constexpr int mode_digit(std::uint32_t fourcc) { return int((fourcc >> 24) & 0x0f); }

enum color_space : std::int32_t {
    Invalid = 0,
    csNV12 = 1,
    csNV16 = 2,
    csNV24 = 3,
    csYA20 = 4,
    csYA22 = 5,
    csYA44 = 6,
    csYV12 = 7,
    csYUY2 = 8,
    csUYVY = 9,
    csUYVA = 10,
    csAYUV = 11,
    csRGB24 = 12,
    csBGR24 = 13,
    csRGB32 = 14,
    csBGR32 = 15,
    csP216 = 16,
    csP216A = 17,
};
inline constexpr int color_space_count = 18;

// Whether a colour space carries alpha samples (the colour-space alpha table).
bool color_space_has_alpha(std::int32_t space);

// The colour space a picture-format record describes, by its compression
// FourCC and bit count; Invalid for anything the codec does not take.
color_space color_space_of(const bitmap_info_header& format);

// Flags of the record (its `planes` field).
inline constexpr std::uint16_t format_keep_bt601 = 1u << 3;
inline constexpr std::uint16_t format_force_bt709 = 1u << 4;
inline constexpr std::uint16_t format_dc_switching = 1u << 5;

// The tag that turns on reference mode.
inline constexpr std::uint32_t reference_mode_tag = make_fourcc('0', 'D', 'D', 'A');

}  // namespace vantrel
