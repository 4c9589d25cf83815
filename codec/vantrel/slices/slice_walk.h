#pragma once
// The macroblocks one slice of a slice-set picture codes, in their order:
// the slice's full strips (every fourth strip, from strip k) from the top,
// each from left to right; then the partial bottom strip if the slice's
// sequence reaches it; and, in slice 3, the right-edge column, one
// macroblock per strip of the whole picture from the top.
//
// The decoder reads every line and every column of the picture, so every
// one is coded here: the bottom strip with all its lines (a one-line strip
// included) and the edge column with all width mod 16 of its columns (a
// one-column edge included). The encode pass, the repeat pass and the
// reference buffer walk share this order.
#include <cstdint>

namespace vantrel {

// One macroblock of the walk: its strip and column in the picture, and the
// rows and columns of it inside the picture (16 for a whole macroblock).
struct slice_macroblock {
    std::int32_t strip = 0;
    std::int32_t column = 0;
    std::int32_t rows = 16;
    std::int32_t columns = 16;
    bool starts_run = false;  // first of a strip, or an edge macroblock: predictors start again
};

// width in pixels; height_units two per coded line (a strip is 32 units).
// visit(const slice_macroblock&) returns false to stop the walk early; the
// walk then returns false.
template <class visitor>
bool walk_slice(std::int32_t width, std::int32_t height_units, int slice, visitor&& visit)
{
    if (width <= 0 || height_units <= 0 || slice < 0 || slice > 3) return true;
    const std::int32_t columns = width / 16;
    const std::int32_t full_strips = height_units / 32;
    const std::int32_t bottom_rows = (height_units % 32) / 2;
    slice_macroblock mb;
    std::int32_t strip = slice;
    for (; strip < full_strips; strip += 4) {
        for (std::int32_t c = 0; c < columns; ++c) {
            mb = {strip, c, 16, 16, c == 0};
            if (!visit(static_cast<const slice_macroblock&>(mb))) return false;
        }
    }
    if (strip == full_strips && bottom_rows > 0) {
        for (std::int32_t c = 0; c < columns; ++c) {
            mb = {strip, c, bottom_rows, 16, c == 0};
            if (!visit(static_cast<const slice_macroblock&>(mb))) return false;
        }
    }
    const std::int32_t edge = width % 16;
    if (slice == 3 && edge != 0) {
        const std::int32_t strips = full_strips + (bottom_rows > 0 ? 1 : 0);
        for (std::int32_t s = 0; s < strips; ++s) {
            mb = {s, columns, s < full_strips ? 16 : bottom_rows, edge, true};
            if (!visit(static_cast<const slice_macroblock&>(mb))) return false;
        }
    }
    return true;
}

}  // namespace vantrel
