#pragma once
// The walk of a picture's right-edge column: the pixel columns right of the
// last whole macroblock, coded once per picture after slice 3's own
// macroblocks, one macroblock per strip from the top. The column coders of
// every input family share this walk; they differ in the loader they call and
// the macroblock coder they feed.
//
// The edge column is coded whenever width mod 16 is not 0, and its loader
// takes every picture column of it (width mod 16 of them), so the last column
// of an odd width and a one-column edge are coded too: the decoder writes
// width mod 16 columns of every edge macroblock. Every strip is coded, the
// last with its rows (1 to 15 when the height is not a multiple of a strip).
#include <cstdint>

#include "codec/vantrel/loaders/loader_formats.h"
#include "codec/vantrel/loaders/macroblock_loaders.h"

namespace vantrel {

// The planes at row 0, column 0 of the picture (or field), with the strides
// the slice coders received.
struct edge_planes {
    const std::uint8_t* plane1 = nullptr;
    const std::uint8_t* plane2 = nullptr;
    const std::uint8_t* alpha = nullptr;
    std::int32_t stride = 0;
    std::int32_t alpha_stride = 0;
};

// One macroblock of the edge column: the planes moved to it, and its rows.
struct edge_strip {
    const std::uint8_t* plane1 = nullptr;
    const std::uint8_t* plane2 = nullptr;
    const std::uint8_t* alpha = nullptr;
    std::int32_t rows = 0;     // 1 to 16
    std::int32_t columns = 0;  // width mod 16, 1 to 15
};

// Columns inside the picture of the edge column: width mod 16 (0: none).
constexpr std::int32_t edge_columns(std::int32_t width) { return width > 0 ? (width & 15) : 0; }

// The edge column's plane positions before the first strip and their advance
// per strip, for a format (an alpha plane moves right by the edge column's
// alpha bytes and down 16 rows).
struct edge_geometry {
    std::int64_t plane1_offset = 0;
    std::int64_t plane1_advance = 0;
    std::int64_t plane2_offset = 0;
    std::int64_t plane2_advance = 0;
};
edge_geometry edge_geometry_for(loader_format format, std::int32_t width, std::int32_t stride);

// Calls visit(const edge_strip&) for every macroblock of the edge column, top
// first. height_units is the encoder's height count (two units per coded row);
// a strip of 32 units holds 16 rows, the last one (height_units - t) / 2.
// Nothing is visited when the width has no edge column or the height is 0.
template <class visitor>
void walk_edge_column(loader_format format, std::int32_t width, std::int32_t height_units,
                      const edge_planes& planes, visitor&& visit) {
    const std::int32_t columns = edge_columns(width);
    if (columns == 0 || height_units <= 0) return;
    const edge_geometry g = edge_geometry_for(format, width, planes.stride);
    const std::int64_t x = width & ~15;
    // An alpha plane of bytes, or of 16-bit words for p216a.
    const std::int64_t alpha_x = format == loader_format::p216a ? 2 * x : x;
    edge_strip strip;
    strip.columns = columns;
    std::int64_t strip_index = 0;
    // Each strip's planes are formed from the picture's origin, so no pointer
    // is ever moved past the last strip.
    for (std::int64_t t = 0; t < height_units; t += 32, ++strip_index) {
        const std::int32_t rows = t + 32 <= height_units ? 16 : std::int32_t((height_units - t) / 2);
        if (rows == 0) break;
        strip.plane1 = planes.plane1 + (g.plane1_offset + strip_index * g.plane1_advance);
        strip.plane2 = planes.plane2 ? planes.plane2 + (g.plane2_offset + strip_index * g.plane2_advance) : nullptr;
        strip.alpha = planes.alpha ? planes.alpha + (alpha_x + strip_index * 16 * std::int64_t(planes.alpha_stride))
                                   : nullptr;
        strip.rows = rows;
        visit(static_cast<const edge_strip&>(strip));
    }
}

// The right-edge column of a column coder: loads every macroblock of the
// column into `blocks` with the loader of its column count and hands it to
// code(const edge_strip&), which resets the strip's predictors and codes it.
template <class coder>
void load_edge_column(const mb_loader_set& loaders, loader_format format, std::int32_t width,
                      std::int32_t height_units, const edge_planes& planes, std::int16_t* blocks, coder&& code) {
    walk_edge_column(format, width, height_units, planes, [&](const edge_strip& e) {
        loaders.edge[e.columns](blocks, e.plane1, e.plane2, e.alpha, planes.stride, planes.alpha_stride, e.rows);
        code(e);
    });
}

}  // namespace vantrel
