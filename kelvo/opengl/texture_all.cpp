/*
 * Holds one typed texture whose pixel type is chosen at run time by an id, and answers questions
 * about it and its regions. The concrete type is named only to create and delete the texture;
 * other calls go through the common base pointer. That pointer and the stored id must change
 * together, since the id decides the type used for deletion and the unit of every count. Without a
 * held texture, accessors return zero, false or a shared fallback object. Regions are boxes that
 * point back to their texture and own nothing.
 */
#include "kelvo/opengl/texture_all.h"

#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/pixel_formats.h"
#include "kelvo/opengl/texture.h"

#include <algorithm>
#include <utility>

namespace Kelvo::OpenGL {

namespace {

// Halves r once per level and stops at 1: 5 gives 2 at level 1 and 1 at level 3. Negative levels
// count as 0, and the cap at 31 keeps the shift within the width of an int. A negative r would
// come out as 1, so the cube map's -6 must be handled before calling this.
int level_size(int r, int level) { return std::max(1, r >> std::min(std::max(level, 0), 31)); }

}  // namespace

texture_all::texture_all(int id, int xres, int yres, int zres, int levels, unsigned long flags) {
    visit_pixel_type(id, [&](auto tag) {
        using T = typename decltype(tag)::type;
        m_held = new texture<T>(xres, yres, zres, levels, flags);
        // The destructor finds T again from this id.
        m_format = id;
    });
}

texture_all::~texture_all() {
    if (!m_held) return;
    texture_common* held = m_held;
    visit_pixel_type(m_format, [&](auto tag) {
        using T = typename decltype(tag)::type;
        // Deletes through the same type that the constructor created, so the right destructor runs
        // whatever the base declares.
        delete static_cast<texture<T>*>(held);
    });
}

// The source is left empty: its destructor then finds no texture and returns at once.
texture_all::texture_all(texture_all&& o) noexcept : m_held(o.m_held), m_format(o.m_format) {
    o.m_held = nullptr;
    o.m_format = none;
}

texture_all& texture_all::operator=(texture_all&& o) noexcept {
    // Without this check a self-move would hand the texture to the temporary below and delete it.
    if (this != &o) {
        // Takes over the old texture and deletes it at the end of this block, after the new one is
        // in place.
        texture_all gone(std::move(*this));
        m_held = o.m_held;
        m_format = o.m_format;
        o.m_held = nullptr;
        o.m_format = none;
    }
    return *this;
}

// The fallbacks of an empty texture: one object per accessor and constness.
texture_all::operator texture_base&() {
    if (m_held) return *m_held;
    // Writable and shared by all empty textures, so what is changed through one is seen through
    // the next.
    static texture_base fallback(0, 0, 0);
    return fallback;
}

texture_all::operator const texture_base&() const {
    if (m_held) return *m_held;
    static const texture_base fallback(0, 0, 0);
    return fallback;
}

int texture_all::size(int level) const {
    // Counts blocks for a compressed format and pixels otherwise. size_in_bytes relies on this, as
    // it multiplies by the bytes of one such element.
    return m_held ? m_held->count(level, pixel_types::is_compressed_format(m_format)) : 0;
}

int texture_all::size_in_bytes(int level) const {
    // The product is unsigned so that a large one wraps instead of overflowing a signed int. From
    // 2^31 bytes on, the returned int no longer shows the true size.
    return int(unsigned(size(level)) * unsigned(pixel_types::element_bytes(m_format)));
}

int texture_all::xres(int level) const { return m_held ? level_size(m_held->xres(), level) : 0; }
int texture_all::yres(int level) const { return m_held ? level_size(m_held->yres(), level) : 0; }
int texture_all::zres(int level) const {
    if (!m_held) return 0;
    // A depth of -6 marks a cube map, whose six faces stay six at every level. Other depths halve:
    // 16 gives 4 at level 2.
    return m_held->zres() == -6 ? 6 : level_size(m_held->zres(), level);
}
int texture_all::zres_with_cube_map(int level) const {
    if (!m_held) return 0;
    // Keeps the -6 mark, so a cube map can be told from a texture six deep, and the value can be
    // passed to the constructor again.
    return m_held->zres() == -6 ? -6 : level_size(m_held->zres(), level);
}
int texture_all::no_mipmap_levels() const { return m_held ? m_held->no_mipmap_levels() : 0; }

// These three go by the sizes alone. 256 x 1 x 1 is 1D, 8 x 4 x 1 is 2D, and 8 x 8 x 3 is 3D even
// if it is an array of three layers. A cube map's -6 fits none of them.
bool texture_all::is_1d() const { return m_held && m_held->yres() == 1 && m_held->zres() == 1; }
bool texture_all::is_2d() const { return m_held && m_held->zres() == 1 && m_held->yres() >= 2; }
bool texture_all::is_3d() const { return m_held && m_held->zres() >= 2 && m_held->yres() >= 2; }
bool texture_all::is_array() const {
    if (!m_held) return false;
    // Sizes cannot tell an array from a volume, so the GL target decides.
    const unsigned int target = m_held->texture_info().target;
    return target == GL_TEXTURE_1D_ARRAY || target == GL_TEXTURE_2D_ARRAY;
}
bool texture_all::is_cube_map() const { return m_held && m_held->zres() == -6; }
bool texture_all::is_external_allocation() const {
    return m_held && (m_held->requested_flags() & texture_flags_external_storage) != 0;
}

unsigned int texture_all::pixel_internal_format() const { return pixel_types::internal_format(m_format); }
unsigned int texture_all::pixel_data_format() const { return pixel_types::data_format(m_format); }
unsigned int texture_all::pixel_data_precision() const { return pixel_types::data_type(m_format); }

// The box is passed on as given, without being cut to the level. The region refers to this object
// by address, so it must not outlive it, and moving the texture elsewhere does not take the region
// along.
texture_all_subrect texture_all::subrect(int xoffset, int yoffset, int zoffset, int xres, int yres, int zres,
                                         int level) {
    return texture_all_subrect(this, xoffset, yoffset, zoffset, xres, yres, zres, level);
}
texture_all_subrect texture_all::subrect(int xoffset, int yoffset, int xr, int yr) {
    // Axes left out cover the whole of level 0; for a cube map zres(0) is 6, so all faces are
    // included.
    return texture_all_subrect(this, xoffset, yoffset, 0, xr, yr, zres(0), 0);
}
texture_all_subrect texture_all::subrect(int xoffset, int xr) {
    return texture_all_subrect(this, xoffset, 0, 0, xr, yres(0), zres(0), 0);
}
texture_all_subrect texture_all::subrect() { return texture_all_subrect(this, 0, 0, 0, xres(0), yres(0), zres(0), 0); }
texture_all_subrect texture_all::mipmap_level(int level) {
    // Uses the sizes of that level: level 1 of an 8 x 2 texture gives a box of 4 x 1.
    return texture_all_subrect(this, 0, 0, 0, xres(level), yres(level), zres(level), level);
}
// A view of a const texture: the same box; the region type has no const twin.
const texture_all_subrect texture_all::subrect(int xoffset, int yoffset, int zoffset, int xr, int yr, int zr,
                                               int level) const {
    return const_cast<texture_all*>(this)->subrect(xoffset, yoffset, zoffset, xr, yr, zr, level);
}
const texture_all_subrect texture_all::subrect(int xoffset, int yoffset, int xr, int yr) const {
    return const_cast<texture_all*>(this)->subrect(xoffset, yoffset, xr, yr);
}
const texture_all_subrect texture_all::subrect(int xoffset, int xr) const {
    return const_cast<texture_all*>(this)->subrect(xoffset, xr);
}
const texture_all_subrect texture_all::subrect() const { return const_cast<texture_all*>(this)->subrect(); }
const texture_all_subrect texture_all::mipmap_level(int level) const {
    return const_cast<texture_all*>(this)->mipmap_level(level);
}

// Defines a writable and a read-only accessor for one property. INITIAL is used once, when a
// fallback is first needed; a later write to the writable fallback stays. The const version needs
// as_const because the held pointer leads to a non-const object and would otherwise pick the
// writable overload.
#define KELVO_OPENGL_FORWARD(TYPE, NAME, INITIAL)            \
    TYPE& texture_all::NAME() {                               \
        if (m_held) return m_held->NAME();                    \
        static TYPE fallback = INITIAL;                       \
        return fallback;                                      \
    }                                                         \
    const TYPE& texture_all::NAME() const {                   \
        if (m_held) return std::as_const(*m_held).NAME();     \
        static TYPE fallback = INITIAL;                       \
        return fallback;                                      \
    }
KELVO_OPENGL_FORWARD(glm::vec4, border_color, glm::vec4(0.0f))
KELVO_OPENGL_FORWARD(texture_base::e_sampler_type, sampler, texture_base::e_sampler_type(0))
KELVO_OPENGL_FORWARD(texture_base::e_mipmap_sampler_type, mipmap_sampler, texture_base::e_mipmap_sampler_type(0))
KELVO_OPENGL_FORWARD(texture_base::e_edge_type, x_edge, texture_base::e_edge_type(0))
KELVO_OPENGL_FORWARD(texture_base::e_edge_type, y_edge, texture_base::e_edge_type(0))
KELVO_OPENGL_FORWARD(texture_base::e_edge_type, z_edge, texture_base::e_edge_type(0))
KELVO_OPENGL_FORWARD(float, anisotropy, 0.0f)
#undef KELVO_OPENGL_FORWARD

float texture_all::max_anisotropy() const { return m_held ? m_held->max_anisotropy() : 0.0f; }

void texture_all::generate_mipmaps() {
    if (m_held) m_held->generate_mipmaps();
}

const texture_base::gl_info& texture_all::texture_info() const {
    if (m_held) return m_held->texture_info();
    static const texture_base::gl_info fallback{};
    return fallback;
}

texture_mapped& texture_all::memory_mapped(int level) {
    // The limit is the number of slots, not the levels this texture has. Negative levels and those
    // past the slots get the fallback.
    if (m_held && level >= 0 && level < texture_common::no_slots) return m_held->memory_mapped(level);
    static texture_mapped fallback;
    return fallback;
}

const texture_mapped& texture_all::memory_mapped(int level) const {
    if (m_held && level >= 0 && level < texture_common::no_slots) return m_held->memory_mapped(level);
    static const texture_mapped fallback;
    return fallback;
}

// Regions.

int texture_all_subrect::format() const { return m_parent ? m_parent->format() : texture_all::none; }
// These describe the parent, not the box: a single row of a 2D texture still answers 2D.
bool texture_all_subrect::is_1d() const { return m_parent && m_parent->is_1d(); }
bool texture_all_subrect::is_2d() const { return m_parent && m_parent->is_2d(); }
bool texture_all_subrect::is_3d() const { return m_parent && m_parent->is_3d(); }
bool texture_all_subrect::is_cube_map() const { return m_parent && m_parent->is_cube_map(); }
bool texture_all_subrect::is_external_allocation() const { return m_parent && m_parent->is_external_allocation(); }
bool texture_all_subrect::is_compressed_format() const { return pixel_types::is_compressed_format(format()); }
int texture_all_subrect::block_size_x() const { return pixel_types::block_size_x(format()); }
int texture_all_subrect::block_size_y() const { return pixel_types::block_size_y(format()); }
int texture_all_subrect::block_size_z() const { return pixel_types::block_size_z(format()); }
int texture_all_subrect::block_slice_z() const { return pixel_types::block_size_z(format()); }

int texture_all_subrect::size() const {
    const int id = format();
    // A region without a parent has the format none and so counts nothing.
    if (!pixel_types::is_assigned(id)) return 0;
    const unsigned x = unsigned(m_xres), y = unsigned(m_yres), z = unsigned(m_zres);
    // Width and height round up to whole 4 x 4 blocks while depth counts single slices: 5 x 5 x 1
    // gives 2 * 2 * 1 = 4.
    if (pixel_types::is_compressed_format(id))
        return int(unsigned((m_xres + 3) / 4) * unsigned((m_yres + 3) / 4) * z);
    return int(x * y * z);
}

int texture_all_subrect::size_in_bytes() const {
    return int(unsigned(size()) * unsigned(pixel_types::element_bytes(format())));
}

// Offsets add to this region's own: x 3 within a region at 2 is 5 in the texture. The new sizes
// are not cut to this box, and the level stays the same. The shorter forms keep the offset and
// size of the axes they omit.
texture_all_subrect texture_all_subrect::subrect(int x, int y, int z, int xr, int yr, int zr) const {
    return texture_all_subrect(m_parent, m_xoffset + x, m_yoffset + y, m_zoffset + z, xr, yr, zr, m_mipmap_level);
}
texture_all_subrect texture_all_subrect::subrect(int x, int y, int xr, int yr) const {
    return texture_all_subrect(m_parent, m_xoffset + x, m_yoffset + y, m_zoffset, xr, yr, m_zres, m_mipmap_level);
}
texture_all_subrect texture_all_subrect::subrect(int x, int xr) const {
    return texture_all_subrect(m_parent, m_xoffset + x, m_yoffset, m_zoffset, xr, m_yres, m_zres, m_mipmap_level);
}

texture_mapped& texture_all_subrect::memory_mapped() const {
    // Gives the mapping of the whole level; the box plays no part in it.
    if (m_parent) return m_parent->memory_mapped(m_mipmap_level);
    // Holds no texture, so the call below yields the same fallback that other empty textures
    // share.
    static texture_all empty;
    return empty.memory_mapped(0);
}

}  // namespace Kelvo::OpenGL
