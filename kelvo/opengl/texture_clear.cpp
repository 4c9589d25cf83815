// Texture clears: GL writes the zeros itself (null data), one call per level
// or one per box. Integer textures take the integer twin of their data
// format, which is the only one GL clears them with.
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/pixel_formats.h"
#include "kelvo/opengl/texture.h"

namespace Kelvo::OpenGL {

void texture_all::clear() {
    if (!m_held || !pixel_types::is_assigned(m_format) || !glClearTexImage) return;
    const pixel_types::gl_triple f = pixel_types::transfer_formats_of(m_format);
    const unsigned int name = m_held->texture_info().texture_name;
    for (int level = 0; level < m_held->no_mipmap_levels(); ++level)
        glClearTexImage(name, level, f.data_format, f.data_type, nullptr);
}

void texture_all_subrect::clear() {
    if (!m_parent || !m_parent->holds() || !glClearTexSubImage) return;
    const int id = m_parent->format();
    if (!pixel_types::is_assigned(id)) return;
    const pixel_types::gl_triple f = pixel_types::transfer_formats_of(id);
    glClearTexSubImage(m_parent->texture_info().texture_name, m_mipmap_level, m_xoffset, m_yoffset, m_zoffset,
                       m_xres, m_yres, m_zres, f.data_format, f.data_type, nullptr);
}

}  // namespace Kelvo::OpenGL
