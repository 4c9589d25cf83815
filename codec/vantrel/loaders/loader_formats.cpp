/*
 * Maps colour space codes to loader formats and works out where the right-edge macroblock column
 * starts in each plane. Both functions are pure computations on their arguments, with the
 * per-format byte counts and chroma pitch taken from the helpers in the header.
 */
#include "codec/vantrel/loaders/loader_formats.h"

#include "codec/vantrel/loaders/edge_column.h"

namespace vantrel {

// A linear search of the table; on false, out keeps the caller's value, so the result must be
// tested before out is used.
bool loader_format_of_color_space(std::int32_t color_space, loader_format& out) {
    // Codes of the uncompressed side: 1 csNV12 ... 6 csYA44, 8 csYUY2,
    // 9 csUYVY, 10 csUYVA, 11 csAYUV, 12 csRGB24, 13 csBGR24, 14 csRGB32,
    // 15 csBGR32, 16 csP216, 17 csP216A.
    static constexpr struct {
        std::int32_t code;
        loader_format format;
    } map[] = {
        {1, loader_format::nv12},   {2, loader_format::nv16},   {3, loader_format::nv24},
        {4, loader_format::ya20},   {5, loader_format::ya22},   {6, loader_format::ya44},
        {8, loader_format::yuy2},   {9, loader_format::uyvy},   {10, loader_format::uyva},
        {11, loader_format::ayuv},  {12, loader_format::rgb24}, {13, loader_format::bgr24},
        {14, loader_format::rgb32}, {15, loader_format::bgr32}, {16, loader_format::p216},
        {17, loader_format::p216a},
    };
    for (const auto& m : map) {
        if (m.code == color_space) {
            out = m.format;
            return true;
        }
    }
    return false;
}

edge_geometry edge_geometry_for(loader_format format, std::int32_t width, std::int32_t stride) {
    // Rounds down to whole macroblocks: width 37 gives x = 32, so for rgb24 plane1_offset is 32 *
    // 48 / 16 = 96 bytes.
    const std::int64_t x = width & ~15;
    edge_geometry g;
    g.plane1_offset = x * plane1_bytes_per_column(format) / 16;
    g.plane1_advance = 16 * std::int64_t(stride);
    if (has_chroma_plane(format)) {
        g.plane2_offset = x * chroma_bytes_per_column(format) / 16;
        // One macroblock row spans 16 picture rows, which is 8 chroma rows when each covers two of
        // them.
        const std::int64_t chroma_rows = chroma_half_height(format) ? 8 : 16;
        g.plane2_advance = chroma_rows * chroma_pitch(format, stride);
    }
    return g;
}

}  // namespace vantrel
