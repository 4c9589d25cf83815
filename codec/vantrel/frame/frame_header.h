#pragma once
// The headers of the two compressed frame layouts, told apart by byte 0:
//   0..49    slice-set frame of a difference picture, quality byte + 50 (0: the quality in force)
//   51..99   slice-set frame, quality = byte
//   151..199 row frame, quality = byte - 100
//   others   not decodable
// A slice-set frame: byte 0, a 24-bit field (4 for one picture, else the
// offset of field 1's slice set), then four slices, each a 24-bit length that
// counts its own 3 bytes and the coded data. A row frame: the 8-byte header
// below, then the rows, each a 24-bit length and the row's data.
// Every number is little-endian.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vantrel {

enum class frame_kind { difference_slices, slices, rows, undecodable };

frame_kind kind_of_frame(std::uint8_t byte0);

// 24-bit little-endian numbers; the reader gives nothing when the three bytes
// are not all inside `bytes`.
std::optional<std::uint32_t> read_u24(std::span<const std::uint8_t> bytes, std::size_t at);
inline std::uint32_t load_u24(const std::uint8_t* p) { return p[0] | p[1] << 8 | std::uint32_t(p[2]) << 16; }
inline void store_u24(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
}

inline constexpr std::uint32_t max_u24 = 0xffffff;
inline constexpr std::size_t slice_length_bytes = 3;
inline constexpr std::size_t slice_set_header_bytes = 4;
inline constexpr std::size_t row_frame_header_bytes = 8;
// The bytes an encoder leaves behind the last slice of a slice-set frame.
inline constexpr std::size_t slice_set_padding_bytes = 4;
// The single-picture value of the 24-bit field.
inline constexpr std::uint32_t single_picture_marker = 4;

struct row_frame_header {
    int quality = 0;          // 51..99
    std::uint16_t width = 0;
    std::uint16_t height = 0;  // lines of the picture
    int mode = 0;              // the mode digit
    bool large = false;        // width or the coder's height above 1000
    bool short_dc = false;     // DC in whole samples
};

void write_row_frame_header(std::uint8_t* out, const row_frame_header& h);
// Nothing when the bytes are fewer than the header or byte 0 is not a row frame's.
std::optional<row_frame_header> read_row_frame_header(std::span<const std::uint8_t> frame);

}  // namespace vantrel
