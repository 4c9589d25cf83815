// Construction of a typed texture and the storage of its levels: immutable
// storage where the GL has it, else one image call per level (and face)
// with no data. Every pixel type takes this one path, with its own formats.
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/pixel_formats.h"
#include "kelvo/opengl/texture_all.h"

#include <algorithm>

namespace Kelvo::OpenGL {

namespace {

// A level's size in one dimension: max(1, r >> level); shifts past the width
// of int give 1, as the halving would.
int level_size(int r, int level) { return std::max(1, r >> std::min(std::max(level, 0), 31)); }

// The array targets keep their layers at every level, so the default chain
// counts only the dimensions that halve (else GL refuses the level count).
int default_levels(unsigned int target, int xres, int yres, int zres) {
    switch (target) {
    case GL_TEXTURE_1D_ARRAY: return get_mipmap_no_levels(xres);
    case GL_TEXTURE_2D_ARRAY: return get_mipmap_no_levels(xres, yres);
    default: return get_mipmap_no_levels(xres, yres, zres);
    }
}

}  // namespace

unsigned int texture_common::target_of(int yres, int zres, unsigned long flags) {
    const bool is_array = (flags & 0x1) != 0;
    if (zres == -6) return GL_TEXTURE_CUBE_MAP;
    if (zres == 1 && yres == 1) return GL_TEXTURE_1D;
    if (zres == 1) return is_array ? GL_TEXTURE_1D_ARRAY : GL_TEXTURE_2D;
    return is_array ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_3D;
}

texture_common::texture_common(int id, int xres, int yres, int zres, int levels, unsigned long flags)
    : texture_base(target_of(yres, zres, flags), pixel_types::internal_format(id), flags), m_xres(xres),
      m_yres(yres), m_zres(zres),
      m_no_levels(levels > 0 ? levels : default_levels(target_of(yres, zres, flags), xres, yres, zres)),
      m_requested_flags(flags) {
    if (!(flags & 0x80000000ul)) allocate_storage(id);
}

int texture_common::count(int level, bool blocks) const {
    auto one = [&](int l) {
        const unsigned w = unsigned(level_size(m_xres, l)), h = unsigned(level_size(m_yres, l));
        const unsigned d = m_zres == -6 ? 6u : unsigned(level_size(m_zres, l));
        // 32-bit results; sizes beyond them wrap rather than trap.
        return blocks ? ((w + 3) >> 2) * ((h + 3) >> 2) * d : w * h * d;
    };
    if (level == -1) {
        unsigned sum = 0;
        for (int l = 0; l < m_no_levels; ++l) sum += one(l);
        return int(sum);
    }
    return level < 0 ? 0 : int(one(level));
}

void texture_common::allocate_storage(int id) {
    validate_texture(false);
    if (glBindBuffer) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

    const gl_info& info = texture_info();
    const GLenum target = info.target;
    const GLuint name = info.texture_name;
    if (flags() & texture_flags_support_memory_mapping) {
        // One slot per level; levels past the last slot cannot be mapped.
        for (int l = 0; l < std::min(m_no_levels, no_slots); ++l)
            m_memory_mapped[l].setup(name, level_size(m_xres, l), level_size(m_yres, l), l);
    }

    const bool cube = m_zres == -6;
    const bool one_d = m_zres == 1 && m_yres == 1;
    const bool two_d = m_zres == 1 && m_yres >= 2;
    const bool three_d = m_zres >= 2 && m_yres >= 2;
    const GLenum internal_format = info.internal_format;

    if (glTexStorage2D) {
        glBindTexture(target, name);
        const int w = std::max(1, m_xres);
        if (cube)
            glTexStorage2D(target, m_no_levels, internal_format, w, std::max(1, m_yres));
        else if (one_d && glTexStorage1D)
            glTexStorage1D(target, m_no_levels, internal_format, w);
        else if (two_d)
            glTexStorage2D(target, m_no_levels, internal_format, w, m_yres);
        else if (three_d && glTexStorage3D)
            glTexStorage3D(target, m_no_levels, internal_format, w, m_yres, m_zres);
        return;
    }

    // Per level, with a data format and type that GL accepts beside the
    // internal format (integer twins, a four-component 5-5-5-1) and no data.
    const pixel_types::gl_triple t = pixel_types::transfer_formats_of(id);
    const bool layers_in_y = target == GL_TEXTURE_1D_ARRAY;
    const bool layers_in_z = target == GL_TEXTURE_2D_ARRAY;
    for (int l = 0; l < m_no_levels; ++l) {
        const int w = level_size(m_xres, l);
        const int h = layers_in_y ? std::max(1, m_yres) : level_size(m_yres, l);
        const int d = layers_in_z ? std::max(1, m_zres) : level_size(m_zres, l);
        if (cube) {
            for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face) {
                if (glTextureImage2DEXT) {
                    glTextureImage2DEXT(name, face, l, GLint(internal_format), w, h, 0, t.data_format, t.data_type,
                                        nullptr);
                } else {
                    glBindTexture(target, name);
                    glTexImage2D(face, l, GLint(internal_format), w, h, 0, t.data_format, t.data_type, nullptr);
                }
            }
        } else if (one_d) {
            if (glTextureImage1DEXT) {
                glTextureImage1DEXT(name, target, l, GLint(internal_format), w, 0, t.data_format, t.data_type,
                                    nullptr);
            } else {
                glBindTexture(target, name);
                glTexImage1D(target, l, GLint(internal_format), w, 0, t.data_format, t.data_type, nullptr);
            }
        } else if (two_d) {
            if (glTextureImage2DEXT) {
                glTextureImage2DEXT(name, target, l, GLint(internal_format), w, h, 0, t.data_format, t.data_type,
                                    nullptr);
            } else {
                glBindTexture(target, name);
                glTexImage2D(target, l, GLint(internal_format), w, h, 0, t.data_format, t.data_type, nullptr);
            }
        } else {
            if (glTextureImage3DEXT) {
                glTextureImage3DEXT(name, target, l, GLint(internal_format), w, h, d, 0, t.data_format, t.data_type,
                                    nullptr);
            } else if (glTexImage3D) {
                glBindTexture(target, name);
                glTexImage3D(target, l, GLint(internal_format), w, h, d, 0, t.data_format, t.data_type, nullptr);
            }
        }
    }
}

}  // namespace Kelvo::OpenGL
