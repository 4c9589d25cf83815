/*
 * Creates and deletes GL texture names, sends sampler settings when they change, and maps single
 * mip levels into CPU memory. The reference accessors only change requested values;
 * validate_texture compares those with the values last sent and passes on the differences, and
 * bind does not call it, so a changed setting takes effect only after validate_texture has run.
 * Optional GL entry points are tested for null before use, with a classic call or no action as the
 * alternative. A mapping slot keeps a copy of the texture name without owning it, so it has to be
 * unmapped while that texture still exists.
 */
#include "kelvo/opengl/texture_base.h"

#include "kelvo/opengl/gl.h"

#include <utility>

namespace Kelvo::OpenGL {

// Negative means not queried yet. The first texture constructed fills both limits, which all
// textures then share, so maximum_size() returns -1 until then.
int texture_base::g_max_texture_size = -1;
float texture_base::g_max_anisotropy = -1.0f;

namespace {

bool layered_target(unsigned int target) {
    switch (target) {
    case GL_TEXTURE_CUBE_MAP: case GL_TEXTURE_1D_ARRAY: case GL_TEXTURE_2D_ARRAY: case GL_TEXTURE_CUBE_MAP_ARRAY:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
        return true;
    default:
        return false;
    }
}

// GL's wrap mode of an edge value; 0 for a value outside the enumeration.
GLint wrap_mode(int edge) {
    switch (edge) {
    case texture_base::edge_clamp_to_edge: return GL_CLAMP_TO_EDGE;
    case texture_base::edge_clamp_to_border: return GL_CLAMP_TO_BORDER;
    case texture_base::edge_repeat: return GL_REPEAT;
    case texture_base::edge_mirrored_repeat: return GL_MIRRORED_REPEAT;
    default: return 0;
    }
}

// The mipmap value indexes the tables, hence the range check: callers can write anything through
// the reference accessor. 0 tells the caller to send nothing. Example: sampler_linear with mipmap
// value 1 gives GL_LINEAR_MIPMAP_NEAREST.
GLint min_filter(int sampler, int mipmap) {
    static constexpr GLint nearest[3] = {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR};
    static constexpr GLint linear[3] = {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
    if (mipmap < 0 || mipmap > 2) return 0;
    return sampler == texture_base::sampler_nearest ? nearest[mipmap] : linear[mipmap];
}

bool differs(const glm::vec4& a, const glm::vec4& b) {
    // Written so that a NaN counts as a change.
    return !(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w);
}

}  // namespace

texture_base::texture_base(unsigned int target, unsigned int internal_format, unsigned long flags) : m_flags(flags) {
    m_info.target = target;
    m_info.internal_format = internal_format;
    m_info.layered = layered_target(target);
    glGenTextures(1, &m_info.texture_name);
    // Dropping the bit here also keeps validate_texture from sending the Intel layout parameter to
    // a GL without that extension.
    if ((m_flags & texture_flags_support_memory_mapping) && !glMapTexture2DINTEL)
        m_flags &= ~texture_flags_support_memory_mapping;
    if (g_max_anisotropy < 0.0f) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &g_max_anisotropy);
    if (g_max_texture_size < 0) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &g_max_texture_size);
}

texture_base::~texture_base() {
    if (m_info.texture_name) glDeleteTextures(1, &m_info.texture_name);
}

// The applied values travel with the name because they describe state stored in that GL object;
// resetting them would only cause settings to be sent again.
texture_base::texture_base(texture_base&& o) noexcept
    : m_info(o.m_info), m_sampler(o.m_sampler), m_applied_sampler(o.m_applied_sampler),
      m_mipmap_sampler(o.m_mipmap_sampler), m_applied_mipmap_sampler(o.m_applied_mipmap_sampler),
      m_x_edge(o.m_x_edge), m_applied_x_edge(o.m_applied_x_edge), m_y_edge(o.m_y_edge),
      m_applied_y_edge(o.m_applied_y_edge), m_z_edge(o.m_z_edge), m_applied_z_edge(o.m_applied_z_edge),
      m_border_color(o.m_border_color), m_applied_border_color(o.m_applied_border_color),
      m_anisotropy(o.m_anisotropy), m_applied_anisotropy(o.m_applied_anisotropy), m_flags(o.m_flags),
      m_validated(o.m_validated) {
    // Name 0 marks the source as owning nothing, so its destructor leaves the moved texture alone.
    o.m_info.texture_name = 0;
}

texture_base& texture_base::operator=(texture_base&& o) noexcept {
    // Without this test, self-assignment would delete the texture and then clear its name.
    if (this == &o) return *this;
    if (m_info.texture_name) glDeleteTextures(1, &m_info.texture_name);
    m_info = o.m_info;
    m_sampler = o.m_sampler;
    m_applied_sampler = o.m_applied_sampler;
    m_mipmap_sampler = o.m_mipmap_sampler;
    m_applied_mipmap_sampler = o.m_applied_mipmap_sampler;
    m_x_edge = o.m_x_edge;
    m_applied_x_edge = o.m_applied_x_edge;
    m_y_edge = o.m_y_edge;
    m_applied_y_edge = o.m_applied_y_edge;
    m_z_edge = o.m_z_edge;
    m_applied_z_edge = o.m_applied_z_edge;
    m_border_color = o.m_border_color;
    m_applied_border_color = o.m_applied_border_color;
    m_anisotropy = o.m_anisotropy;
    m_applied_anisotropy = o.m_applied_anisotropy;
    m_flags = o.m_flags;
    m_validated = o.m_validated;
    o.m_info.texture_name = 0;
    return *this;
}

void texture_base::bind(unsigned int unit, bool, unsigned long flags, int level) const {
    // Nonzero flags replace the texture's own flags entirely. With own flags 0xC, passing 0x4
    // gives a read-only image binding, while passing 0x2, which has no access bits, gives a
    // texture unit binding.
    const unsigned long effective = flags ? flags : m_flags;
    GLenum access = 0;
    switch (effective & texture_flags_image_access_readwrite) {
    case texture_flags_image_access_read: access = GL_READ_ONLY; break;
    case texture_flags_image_access_write: access = GL_WRITE_ONLY; break;
    case texture_flags_image_access_readwrite: access = GL_READ_WRITE; break;
    default: break;
    }
    if (access) {
        if (glBindImageTexture)
            glBindImageTexture(unit, m_info.texture_name, level, m_info.layered ? GL_TRUE : GL_FALSE, 0, access,
                               m_info.internal_format);
        return;
    }
    bind_texture_unit(unit);
}

void texture_base::bind_texture_unit(unsigned int unit) const {
    // This path leaves the active texture unit as it was; the classic path below makes the given
    // unit active and leaves it so.
    if (glBindMultiTextureEXT) {
        glBindMultiTextureEXT(GL_TEXTURE0 + unit, m_info.target, m_info.texture_name);
        return;
    }
    if (glActiveTexture) glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(m_info.target, m_info.texture_name);
}

// Const because only the mutable record of what was sent changes. The applied edges and filters
// start at -1, outside their enumerations, so the first call sends them even when nobody changed a
// default.
void texture_base::validate_texture(bool bound) const {
    const bool wrap = m_x_edge != m_applied_x_edge || m_y_edge != m_applied_y_edge || m_z_edge != m_applied_z_edge;
    const bool filters = m_sampler != m_applied_sampler || m_mipmap_sampler != m_applied_mipmap_sampler;
    // Written as a negated equality so that NaN counts as different; a NaN is therefore sent again
    // on every call.
    const bool aniso = !(m_anisotropy == m_applied_anisotropy);
    const bool border = differs(m_border_color, m_applied_border_color);
    // Sent at most once per texture, since m_validated is set below and moves along with the name.
    const bool layout = (m_flags & texture_flags_support_memory_mapping) && !m_validated;
    if (!wrap && !filters && !aniso && !border && !layout) return;
    m_validated = true;

    const GLuint name = m_info.texture_name;
    const GLenum target = m_info.target;
    // Direct state access when the GL has it; else the texture is bound once,
    // on a texture unit, before the first classic call.
    const bool direct = glTextureParameteriEXT && glTextureParameterfEXT && glTextureParameterfvEXT;
    bool is_bound = bound;
    auto seti = [&](GLenum pname, GLint value) {
        if (direct) {
            glTextureParameteriEXT(name, target, pname, value);
            return;
        }
        if (!is_bound) {
            bind_texture_unit(0);
            is_bound = true;
        }
        glTexParameteri(target, pname, value);
    };
    auto setfv = [&](GLenum pname, const GLfloat* values) {
        if (direct) {
            // Anisotropy is a single float and takes the scalar call; the border color needs all
            // four values.
            if (pname == GL_TEXTURE_MAX_ANISOTROPY_EXT)
                glTextureParameterfEXT(name, target, pname, values[0]);
            else
                glTextureParameterfvEXT(name, target, pname, values);
            return;
        }
        if (!is_bound) {
            bind_texture_unit(0);
            is_bound = true;
        }
        glTexParameterfv(target, pname, values);
    };

    if (layout) seti(GL_TEXTURE_MEMORY_LAYOUT_INTEL, GL_LAYOUT_LINEAR_INTEL);
    // One changed edge sends all three. An edge outside the enumeration is recorded as applied but
    // not sent, so GL keeps its earlier mode and the value is not retried.
    if (wrap) {
        m_applied_x_edge = m_x_edge;
        m_applied_y_edge = m_y_edge;
        m_applied_z_edge = m_z_edge;
        if (const GLint s = wrap_mode(m_x_edge)) seti(GL_TEXTURE_WRAP_S, s);
        if (const GLint t = wrap_mode(m_y_edge)) seti(GL_TEXTURE_WRAP_T, t);
        if (const GLint r = wrap_mode(m_z_edge)) seti(GL_TEXTURE_WRAP_R, r);
    }
    // The applied value starts at 1, which is also GL's default, so a texture left at 1 never
    // sends this extension parameter.
    if (aniso) {
        m_applied_anisotropy = m_anisotropy;
        setfv(GL_TEXTURE_MAX_ANISOTROPY_EXT, &m_anisotropy);
    }
    if (border) {
        m_applied_border_color = m_border_color;
        setfv(GL_TEXTURE_BORDER_COLOR, &m_border_color.x);
    }
    if (filters) {
        m_applied_sampler = m_sampler;
        m_applied_mipmap_sampler = m_mipmap_sampler;
        if (m_sampler == sampler_nearest || m_sampler == sampler_linear) {
            if (const GLint min = min_filter(m_sampler, m_mipmap_sampler)) seti(GL_TEXTURE_MIN_FILTER, min);
            // Magnification has no mipmap variants, so only the sampler decides it:
            // sampler_nearest with mipmap_sampler_linear gives GL_NEAREST_MIPMAP_LINEAR above and
            // GL_NEAREST here.
            seti(GL_TEXTURE_MAG_FILTER, m_sampler == sampler_nearest ? GL_NEAREST : GL_LINEAR);
        }
    }
}

void texture_base::generate_mipmaps() {
    if (glGenerateTextureMipmapEXT) {
        glGenerateTextureMipmapEXT(m_info.texture_name, m_info.target);
        return;
    }
    // The classic calls work on the bound texture, so this replaces whatever unit 0 held for this
    // target.
    bind_texture_unit(0);
    if (glGenerateMipmapEXT)
        glGenerateMipmapEXT(m_info.target);
    else if (glGenerateMipmap)
        glGenerateMipmap(m_info.target);
}

// Mapping slots.

void texture_mapped::setup(unsigned int texture_name, int xres, int yres, int level) {
    m_texture_name = texture_name;
    m_xres = xres;
    m_yres = yres;
    m_level = level;
    // Slots that never pass through setup keep false, and map refuses them.
    m_supported = glMapTexture2DINTEL != nullptr;
}

// Slots held as members of texture_common are destroyed before its texture_base part, so the unmap
// happens before the texture name is deleted.
texture_mapped::~texture_mapped() { unmap(); }

texture_mapped::texture_mapped(texture_mapped&& o) noexcept
    : m_p_data(o.m_p_data), m_stride(o.m_stride), m_mode(o.m_mode), m_texture_name(o.m_texture_name),
      m_xres(o.m_xres), m_yres(o.m_yres), m_level(o.m_level), m_supported(o.m_supported) {
    o.m_p_data = nullptr;
    o.m_stride = 0;
    o.m_mode = 0;
}

texture_mapped& texture_mapped::operator=(texture_mapped&& o) noexcept {
    if (this == &o) return *this;
    // Must come before the fields are overwritten, because unmap uses the old name and level.
    unmap();
    m_p_data = o.m_p_data;
    m_stride = o.m_stride;
    m_mode = o.m_mode;
    m_texture_name = o.m_texture_name;
    m_xres = o.m_xres;
    m_yres = o.m_yres;
    m_level = o.m_level;
    m_supported = o.m_supported;
    o.m_p_data = nullptr;
    o.m_stride = 0;
    o.m_mode = 0;
    return *this;
}

bool texture_mapped::map(e_map_mode mode) const {
    // An existing mapping is reused when it covers every requested bit: mapped with 3, a request
    // for 1 passes since 3 & 1 is 1. Mapped with 1, a request for 2 maps again with write access
    // alone, and pointers taken earlier from p_data() become invalid.
    if (m_mode && (m_mode & int(mode)) == int(mode)) return true;
    // No mapping without the entry points: the slot stays unmapped.
    if (!m_supported || !glMapTexture2DINTEL || !glUnmapTexture2DINTEL) return false;
    unmap();
    m_mode = int(mode);
    GLint stride = 0;
    GLenum layout = GL_LAYOUT_LINEAR_INTEL;
    void* p = glMapTexture2DINTEL(m_texture_name, m_level, GLbitfield(mode), &stride, &layout);
    m_p_data = static_cast<unsigned char*>(p);
    m_stride = stride;
    // p_data() and stride() describe rows in linear order, so any other layout is rejected and
    // unmapped again.
    if (m_p_data && (layout == GL_LAYOUT_LINEAR_INTEL || layout == GL_LAYOUT_LINEAR_CPU_CACHED_INTEL)) return true;
    if (m_p_data) glUnmapTexture2DINTEL(m_texture_name, m_level);
    m_p_data = nullptr;
    m_stride = 0;
    // A mode left set would make the next request for the same access return true with a null
    // pointer.
    m_mode = 0;
    return false;
}

void texture_mapped::unmap() const {
    // Makes repeated calls harmless, which the destructor, the move assignment and map rely on.
    if (!m_p_data) return;
    if (glUnmapTexture2DINTEL) glUnmapTexture2DINTEL(m_texture_name, m_level);
    m_p_data = nullptr;
    m_stride = 0;
    m_mode = 0;
}

void texture_mapped::sync() const {
    if (m_p_data && glSyncTextureINTEL) glSyncTextureINTEL(m_texture_name);
}

}  // namespace Kelvo::OpenGL
