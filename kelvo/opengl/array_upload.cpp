#include "kelvo/opengl/array_upload.h"

#include "kelvo/opengl/array_all.h"
#include "kelvo/opengl/texture_all.h"

namespace Kelvo::OpenGL {

int array_upload::operator()(int budget) {
    for (;;) {
        if (m_mipmap_level >= m_source.no_mipmap_levels()) {
            m_done = true;
            return budget;
        }
        if (budget <= 0) return budget;
        const int level = m_mipmap_level;
        const int width = m_source.xres(level), height = m_source.yres(level), depth = m_source.zres(level);
        int slices = m_source.block_slice_z();
        int rows = slices < 2 ? minimum_y_upload : height;
        int size = 0;
        // Bands start at 16 rows (block types: the whole height, four
        // slices) and double while twice their size fits the budget; only a
        // band that starts at row 0 and reaches the last row grows in slices.
        for (;;) {
            if (m_yoffset + rows > height) rows = height - m_yoffset;
            if (m_zoffset + slices > depth) slices = depth - m_zoffset;
            size = int(m_source.subrect(0, m_yoffset, m_zoffset, width, rows, slices, level).size_in_bytes());
            if (2ll * size > budget) break;
            if (m_yoffset + rows < height) {
                rows *= 2;
                continue;
            }
            if (m_yoffset != 0 || m_zoffset + slices >= depth) break;
            slices *= 2;
        }
        // A band far larger than the budget waits for one call of its own.
        if (budget > 10000 && size >= 2ll * budget && m_oversize_count++ == 0) return 0;
        budget -= size;
        m_destination.subrect(0, m_yoffset, m_zoffset, width, rows, slices, level) =
            m_source.subrect(0, m_yoffset, m_zoffset, width, rows, slices, level);
        m_yoffset += rows;
        if (m_yoffset < height) continue;
        m_yoffset = 0;
        m_zoffset += slices;
        if (m_zoffset < depth) continue;
        m_zoffset = 0;
        ++m_mipmap_level;
    }
}

}  // namespace Kelvo::OpenGL
