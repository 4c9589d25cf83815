// Blob choice: the non-empty grid cells joined into 8-connected blobs, the
// heaviest whose centroid lies inside the crop rectangle. The gathering walks
// run by run with its pending runs on an explicit stack (one component can
// cover the whole grid), visiting cells in the same order as a recursive walk.
#include <algorithm>

#include "vision/object_tracking.h"

namespace Zurudezave::Optic {

namespace {

using moments_type = object_tracking::moments_type;

void add_into(moments_type& sum, const moments_type& cell)
{
    for (int i = 0; i < 8; ++i) sum.v[i] += cell.v[i];
}

}  // namespace

void object_tracking::extract_object(moments_type& result)
{
    result = moments_type{};
    for (int y = 1; y <= m_blocks_down; ++y) {
        moments_type* row = m_grid.ptr(y);
        for (int x = 1; x <= m_blocks_across; ++x) {
            if (row[x].v[2] == 0.0f) continue;
            moments_type blob{};
            extract_object_impl(&row[x], blob);
            if (result.v[2] > blob.v[2]) continue;
            const float cx = blob.v[0] / blob.v[2], cy = blob.v[1] / blob.v[2];
            if (!(m_crop_left <= cx && cx <= m_crop_right && m_crop_top <= cy && cy <= m_crop_bottom)) continue;
            result = blob;
        }
    }
    const float extra = 0.5f * m_spread * m_spread;
    result.v[4] += extra;
    result.v[5] += extra;
}

void object_tracking::extract_object_impl(moments_type* seed, moments_type& sum) const
{
    const auto stride = static_cast<std::ptrdiff_t>(m_grid.stride_in_bytes());
    const auto* base = reinterpret_cast<const unsigned char*>(m_grid());
    const std::ptrdiff_t offset = reinterpret_cast<const unsigned char*>(seed) - base;
    const int seed_row = static_cast<int>(offset / stride);
    const int seed_column = static_cast<int>((offset % stride) / static_cast<std::ptrdiff_t>(sizeof(moments_type)));
    auto* grid = const_cast<Kelvo::Bitmaps::bitmap<moments_type>*>(&m_grid);

    // Takes the run through (row, column) and returns the empty cells that end it.
    auto take_run = [&](int row, int column) {
        moments_type* cells = grid->ptr(row);
        add_into(sum, cells[column]);
        cells[column].v[2] = 0.0f;
        int left = column - 1;
        for (; cells[left].v[2] != 0.0f; --left) {
            add_into(sum, cells[left]);
            cells[left].v[2] = 0.0f;
        }
        int right = column + 1;
        for (; cells[right].v[2] != 0.0f; ++right) {
            add_into(sum, cells[right]);
            cells[right].v[2] = 0.0f;
        }
        // The empty outer ring ends every run and every column walk.
        m_pending.push_back({row, left, right, left, 0});
    };

    m_pending.clear();
    take_run(seed_row, seed_column);
    while (!m_pending.empty()) {
        pending_run& run = m_pending.back();
        if (run.column > run.right) {
            m_pending.pop_back();
            continue;
        }
        // phase 0 looks above the column, phase 1 below, then the next column.
        const int row = run.phase == 0 ? run.row - 1 : run.row + 1;
        const int column = run.column;
        if (run.phase == 0) {
            run.phase = 1;
        } else {
            run.phase = 0;
            ++run.column;
        }
        if (grid->ptr(row)[column].v[2] != 0.0f) take_run(row, column);  // may move `run`
    }
}

}  // namespace Zurudezave::Optic
