/*
 * Works out which macroblock rows each of the four slices codes: interleaved in a slice-set
 * picture, consecutive in a row frame.
 */
#include "codec/vantrel/frame/slice_layout.h"

namespace vantrel {

std::int32_t slice_layout::full_rows_in_slice(int s) const
{
    const std::int32_t f = full_rows();
    // Rounds up over the rows from s on: with 10 full rows, slice 1 has 3 (1, 5, 9) and slice 2
    // has 2 (2, 6).
    return f > s ? (f - s + 3) / 4 : 0;
}

std::int64_t slice_layout::macroblocks_in_slice(int s) const
{
    std::int64_t n = std::int64_t(full_rows_in_slice(s)) * columns();
    if (has_partial_row(s)) n += columns();
    return n + edge_macroblocks(s);
}

row_run row_frame_rows(std::int32_t rows, int slice)
{
    row_run run;
    std::int32_t left = rows;
    for (int i = 0; i <= slice && i < 4; ++i) {
        // Dividing what is left makes later slices take the remainder: 10 rows are dealt as 2, 2,
        // 3, 3.
        const std::int32_t n = i == 3 ? left : left / (4 - i);
        if (i == slice) {
            run.count = n;
            return run;
        }
        run.first += n;
        left -= n;
    }
    return run;
}

}  // namespace vantrel
