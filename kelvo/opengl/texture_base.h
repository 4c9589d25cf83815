#pragma once
// The GL side of every texture: one GL texture object with its target and
// internal format, and its sampler state kept twice, as requested and as last
// sent, so that only changes reach GL; and texture_mapped, the slot through
// which one mip level may be mapped into CPU memory where the GL offers it.
// Both own a GL object (a name, a mapping) and are move-only.
#include "kelvo/opengl/export.h"
#include "kelvo/opengl/mipmap_levels.h"

#include <glm/vec4.hpp>

namespace Kelvo::OpenGL {

class texture_common;

class KELVO_OPENGL_API texture_base {
public:
    struct gl_info {
        unsigned int target = 0;
        unsigned int internal_format = 0;
        unsigned int texture_name = 0;
        bool layered = false;
    };

    enum e_sampler_type : int { sampler_nearest = 0, sampler_linear = 1 };
    enum e_mipmap_sampler_type : int { mipmap_sampler_none = 0, mipmap_sampler_nearest = 1, mipmap_sampler_linear = 2 };
    enum e_edge_type : int {
        edge_clamp_to_edge = 0,
        edge_clamp_to_border = 1,
        edge_repeat = 2,
        edge_mirrored_repeat = 3
    };

    static constexpr unsigned long texture_flags_none = 0;
    static constexpr unsigned long texture_flags_support_memory_mapping = 0x2;
    static constexpr unsigned long texture_flags_image_access_read = 0x4;
    static constexpr unsigned long texture_flags_image_access_write = 0x8;
    static constexpr unsigned long texture_flags_image_access_readwrite = 0xC;

    // Makes one GL texture name on the current context; no storage.
    texture_base(unsigned int target, unsigned int internal_format, unsigned long flags);
    ~texture_base();
    texture_base(texture_base&& other) noexcept;
    texture_base& operator=(texture_base&& other) noexcept;
    texture_base(const texture_base&) = delete;
    texture_base& operator=(const texture_base&) = delete;

    const gl_info& texture_info() const { return m_info; }
    // The flags as kept: without the mapping bit where the GL cannot map.
    unsigned long flags() const { return m_flags; }
    static int maximum_size() { return g_max_texture_size; }
    float max_anisotropy() const { return g_max_anisotropy; }

    // A texture unit, or an image unit when the flags (the texture's own
    // when 0) carry image access; the bool is not used.
    void bind(unsigned int unit, bool, unsigned long flags, int level) const;
    // Sends every requested sampler setting that differs from the one last
    // sent; `bound`: the texture is already bound on the active unit.
    void validate_texture(bool bound) const;
    void generate_mipmaps();

    glm::vec4& border_color() { return m_border_color; }
    const glm::vec4& border_color() const { return m_border_color; }
    e_sampler_type& sampler() { return m_sampler; }
    const e_sampler_type& sampler() const { return m_sampler; }
    e_mipmap_sampler_type& mipmap_sampler() { return m_mipmap_sampler; }
    const e_mipmap_sampler_type& mipmap_sampler() const { return m_mipmap_sampler; }
    e_edge_type& x_edge() { return m_x_edge; }
    const e_edge_type& x_edge() const { return m_x_edge; }
    e_edge_type& y_edge() { return m_y_edge; }
    const e_edge_type& y_edge() const { return m_y_edge; }
    e_edge_type& z_edge() { return m_z_edge; }
    const e_edge_type& z_edge() const { return m_z_edge; }
    float& anisotropy() { return m_anisotropy; }
    const float& anisotropy() const { return m_anisotropy; }

    // Binds for an edit, a copy or a read: always a texture unit, also for a
    // texture whose own flags ask for image access (an image binding would
    // leave the edit to whatever texture the unit holds).
    void bind_texture_unit(unsigned int unit) const;

private:
    gl_info m_info;
    e_sampler_type m_sampler = sampler_linear;
    mutable e_sampler_type m_applied_sampler = e_sampler_type(-1);
    e_mipmap_sampler_type m_mipmap_sampler = mipmap_sampler_none;
    mutable e_mipmap_sampler_type m_applied_mipmap_sampler = e_mipmap_sampler_type(-1);
    e_edge_type m_x_edge = edge_clamp_to_border;
    mutable e_edge_type m_applied_x_edge = e_edge_type(-1);
    e_edge_type m_y_edge = edge_clamp_to_border;
    mutable e_edge_type m_applied_y_edge = e_edge_type(-1);
    e_edge_type m_z_edge = edge_clamp_to_border;
    mutable e_edge_type m_applied_z_edge = e_edge_type(-1);
    glm::vec4 m_border_color{0.0f};
    mutable glm::vec4 m_applied_border_color{-1.0f};
    float m_anisotropy = 1.0f;
    mutable float m_applied_anisotropy = 1.0f;
    unsigned long m_flags;
    mutable bool m_validated = false;

    static int g_max_texture_size;
    static float g_max_anisotropy;
};

class KELVO_OPENGL_API texture_mapped {
public:
    enum e_map_mode : int { map_read = 1, map_write = 2, map_read_write = 3 };

    texture_mapped() = default;
    ~texture_mapped();
    texture_mapped(texture_mapped&& other) noexcept;
    texture_mapped& operator=(texture_mapped&& other) noexcept;
    texture_mapped(const texture_mapped&) = delete;
    texture_mapped& operator=(const texture_mapped&) = delete;

    bool supported() const { return m_supported; }
    // Maps the level with at least the access asked; true when p_data() may
    // be used. A slot without support returns false and calls nothing.
    bool map(e_map_mode mode) const;
    void unmap() const;
    void sync() const;
    const unsigned char* p_data() const { return m_p_data; }
    unsigned char* p_data() { return m_p_data; }
    int stride() const { return m_stride; }
    unsigned int texture_name() const { return m_texture_name; }
    int xres() const { return m_xres; }
    int yres() const { return m_yres; }
    int level() const { return m_level; }

private:
    friend class texture_common;
    void setup(unsigned int texture_name, int xres, int yres, int level);

    mutable unsigned char* m_p_data = nullptr;
    mutable int m_stride = 0;
    mutable int m_mode = 0;
    unsigned int m_texture_name = 0;
    int m_xres = 0;
    int m_yres = 0;
    int m_level = 0;
    bool m_supported = false;
};

}  // namespace Kelvo::OpenGL
