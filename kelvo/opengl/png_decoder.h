// The library's own PNG decoder. PNG data is outside input: every read is
// checked against the data, and nothing is allocated beyond what the header
// announces, what the compressed data can inflate to (DEFLATE reaches at
// most 1032:1) and a fixed cap.
#pragma once

#include <cstdint>
#include <vector>

namespace Kelvo::OpenGL {

// Decodes the PNG file data[0, size) into `output` (passed empty): the raw
// rows (no filter bytes, sub-byte pixels packed across row ends, 16-bit
// samples big-endian), or with `convert_to_rgba` 8-bit red, green, blue,
// alpha per pixel. Returns 0 or an error code; width and height hold the
// header's once it has been read. Callers discard the output on an error.
int png_decode(std::vector<unsigned char>& output, std::uint32_t& width, std::uint32_t& height,
               const unsigned char* data, std::uint64_t size, bool convert_to_rgba);

namespace png_detail {
// Error codes beyond those of the inflater.
enum : int {
    error_too_large = 70,        // raw or RGBA size above the cap (or 2^32)
    error_inflate_ratio = 71,    // the rows need more than the compressed data can inflate to
};
// Largest raw, RGBA or decompressed size accepted.
constexpr std::uint64_t max_image_bytes = std::uint64_t(1) << 30;
}  // namespace png_detail

}  // namespace Kelvo::OpenGL
