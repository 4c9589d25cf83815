#pragma once
// How a picture is cut into the four slices of a slice-set frame, and how the
// rows of a row frame are dealt to four slices.
//
// Slice-set picture of W x H: rows of 16 lines; full row r belongs to slice
// r mod 4 and is coded as W / 16 macroblocks; a partial bottom row (H mod 16
// lines) is coded by slice (H / 16) mod 4 after its full rows; when W mod 16
// is not 0, slice 3 ends with the right-edge column: one macroblock of W mod 16
// columns for every row, full and partial, top to bottom.
#include <algorithm>
#include <cstdint>

namespace vantrel {

inline constexpr int slices_per_picture = 4;

struct slice_layout {
    std::int32_t width = 0;  // pixels
    std::int32_t lines = 0;  // lines of the picture (a field counts its own lines)

    std::int32_t columns() const { return width / 16; }     // full macroblocks per row
    std::int32_t edge_width() const { return width % 16; }  // columns of the right-edge macroblock, 0 = none
    std::int32_t full_rows() const { return lines / 16; }
    std::int32_t partial_lines() const { return lines % 16; }  // lines of the bottom row, 0 = none
    std::int32_t rows() const { return (lines + 15) / 16; }

    // Full rows that slice s codes: s, s + 4, ... below full_rows().
    std::int32_t full_rows_in_slice(int s) const;
    // The row index of the n-th full row of slice s.
    static std::int32_t full_row(int s, std::int32_t n) { return s + 4 * n; }
    bool has_partial_row(int s) const { return partial_lines() != 0 && full_rows() % 4 == s; }
    // Right-edge macroblocks that slice s codes after its rows.
    std::int32_t edge_macroblocks(int s) const { return s == 3 && edge_width() != 0 ? rows() : 0; }
    // Every macroblock slice s codes.
    std::int64_t macroblocks_in_slice(int s) const;
};

// The walk of a slice in macroblock-row kernel calls: its full rows top to
// bottom, its partial bottom row, then (slice 3) the right-edge macroblock of
// every row. Coders that take a slice in steps keep the index of the next
// call.
struct slice_walk_calls {
    std::int32_t full_calls = 0;
    std::int32_t partial_calls = 0;
    std::int32_t edge_calls = 0;
    std::int32_t columns = 0;

    slice_walk_calls(const slice_layout& layout, int slice)
    {
        columns = layout.columns();
        if (columns > 0) {
            full_calls = layout.full_rows_in_slice(slice);
            partial_calls = layout.has_partial_row(slice) ? 1 : 0;
        }
        edge_calls = layout.edge_macroblocks(slice);
    }
    std::int32_t rows() const { return full_calls + partial_calls; }
    std::int32_t total() const { return rows() + edge_calls; }
    // Macroblocks of the calls from `next` on.
    std::int64_t macroblocks_from(std::int32_t next) const
    {
        const std::int32_t row_calls = std::max(0, rows() - next);
        const std::int32_t edges = std::min(edge_calls, total() - next);
        return std::int64_t(row_calls) * columns + std::max(0, edges);
    }
};

// The consecutive run of rows a slice takes in a row frame: slice i takes
// left / (4 - i) of the rows not yet taken.
struct row_run {
    std::int32_t first = 0;
    std::int32_t count = 0;
};
row_run row_frame_rows(std::int32_t rows, int slice);

}  // namespace vantrel
