#pragma once
// Textures of the 83 pixel types. texture_common holds what every typed
// texture has (its GL object, the size of level 0, the level count, the
// flags as given and one mapping slot per level) and allocates its storage;
// texture<T> (texture.h) only names the pixel type. texture_all owns one
// typed texture whose type is an id known at run time, and answers every
// query through the id: an id that names no pixel type gives an empty
// texture, zeros, false and fallback objects. texture_all_subrect is a box
// of one mip level of a texture_all, a plain value that owns nothing.
#include "kelvo/opengl/export.h"
#include "kelvo/opengl/image_transfer.h"
#include "kelvo/opengl/pixel_types.h"
#include "kelvo/opengl/texture_base.h"

namespace Kelvo::OpenGL {

template <class T>
class texture;
template <class T>
class array;
template <class T>
struct array_subrect;
class texture_all;
class array_all;
class array_all_subrect;
namespace output {
class base;
class base_subrect;
}  // namespace output

class KELVO_OPENGL_API texture_common : public texture_base {
public:
    static constexpr int no_slots = 32;

    ~texture_common() = default;
    texture_common(const texture_common&) = delete;
    texture_common& operator=(const texture_common&) = delete;

    int xres() const { return m_xres; }
    int yres() const { return m_yres; }
    int zres() const { return m_zres; }
    int no_mipmap_levels() const { return m_no_levels; }
    // The flags exactly as the constructor received them.
    unsigned long requested_flags() const { return m_requested_flags; }
    // Texels, or 4 x 4 blocks, of one level; -1 sums every level.
    int count(int level, bool blocks) const;
    const texture_mapped& memory_mapped(int level) const { return m_memory_mapped[level]; }
    texture_mapped& memory_mapped(int level) { return m_memory_mapped[level]; }

    // The GL target of a shape: cube map for zres -6, 1D for yres and zres 1,
    // else 2D (zres 1) or 3D, the array twins with texture_flags_is_array.
    static unsigned int target_of(int yres, int zres, unsigned long flags);

protected:
    texture_common(int id, int xres, int yres, int zres, int levels, unsigned long flags);

private:
    void allocate_storage(int id);

    int m_xres;
    int m_yres;
    int m_zres;
    int m_no_levels;
    unsigned long m_requested_flags;
    texture_mapped m_memory_mapped[no_slots];
};

class KELVO_OPENGL_API texture_all_subrect {
public:
    texture_all_subrect() = default;
    texture_all_subrect(const texture_all_subrect&) = default;
    texture_all_subrect& operator=(const texture_all_subrect&) = default;
    void move(const texture_all_subrect& other) { *this = other; }

    texture_all* parent() { return m_parent; }
    const texture_all* parent() const { return m_parent; }
    int xres() const { return m_xres; }
    int yres() const { return m_yres; }
    int zres() const { return m_zres; }
    int xoffset() const { return m_xoffset; }
    int yoffset() const { return m_yoffset; }
    int zoffset() const { return m_zoffset; }
    int mipmap_level() const { return m_mipmap_level; }
    int no_mipmap_levels() const { return 1; }

    // Answered by the parent, about the whole texture; an empty region (no
    // parent) answers like a texture without a pixel type.
    int format() const;
    bool is_1d() const;
    bool is_2d() const;
    bool is_3d() const;
    bool is_cube_map() const;
    bool is_external_allocation() const;
    bool is_compressed_format() const;
    int block_size_x() const;
    int block_size_y() const;
    int block_size_z() const;
    int block_slice_z() const;
    // Elements of the box (4 x 4 blocks for the block types) and their bytes.
    int size() const;
    int size_in_bytes() const;

    // Narrowing: the named dimensions move by the arguments and take their
    // sizes; the others, the parent and the level stay. Nothing is clipped.
    texture_all_subrect subrect(int x, int y, int z, int xres, int yres, int zres) const;
    texture_all_subrect subrect(int x, int y, int xres, int yres) const;
    texture_all_subrect subrect(int x, int xres) const;
    texture_all_subrect subrect() const { return *this; }

    // The parent's slot for the region's level.
    texture_mapped& memory_mapped() const;

    // Uploads the image box into this box, clipped to both (image_transfer.cpp).
    void operator=(const array_all_subrect& source);
    // Uploads one whole level of the image into this box, clipped to both:
    // level 0 when the image's width or height is the box's, else the image
    // level of the box's number.
    void operator=(const array_all& source);
    // Copies a destination's pixels into this box on the GPU: the whole
    // rectangle, from its lower-left corner, placed at the box's origin (the
    // box's size plays no part), cut only to what the level holds from
    // there; one slice, layer or cube face (the box's first).
    void operator=(const output::base_subrect& source);
    void operator=(const output::base& source);
    // Zeroes the box on the GPU (texture_clear.cpp); block types are refused by GL.
    void clear();

private:
    friend class texture_all;
    texture_all_subrect(texture_all* parent, int xoffset, int yoffset, int zoffset, int xres, int yres, int zres,
                        int level)
        : m_parent(parent), m_xres(xres), m_yres(yres), m_zres(zres), m_xoffset(xoffset), m_yoffset(yoffset),
          m_zoffset(zoffset), m_mipmap_level(level) {}

    texture_all* m_parent = nullptr;
    int m_xres = 0, m_yres = 0, m_zres = 0;
    int m_xoffset = 0, m_yoffset = 0, m_zoffset = 0;
    int m_mipmap_level = 0;
};

class KELVO_OPENGL_API texture_all : public pixel_type_constants {
public:
    static constexpr unsigned long texture_flags_none = 0;
    static constexpr unsigned long texture_flags_is_array = 0x1;
    static constexpr unsigned long texture_flags_support_memory_mapping = 0x2;
    static constexpr unsigned long texture_flags_external_storage = 0x80000000ul;

    texture_all() = default;
    // A texture of the pixel type with that id; any other id gives an empty
    // texture and makes no GL call. levels 0 or less: the full chain.
    texture_all(int id, int xres, int yres, int zres, int levels, unsigned long flags);
    // A texture of the image's type, shape and level count, filled from it
    // (image_transfer.cpp); an image without a pixel type gives an empty one.
    explicit texture_all(const array_all& image);
    // A texture of the image's type, its level-0 size (each size at least 1,
    // zres -6 kept for a cube map) and level count, with the flags as given;
    // every level filled from the image level of the same number, clipped to
    // what both hold (array.h must be included to use it).
    template <class T>
    texture_all(const array<T>& image, unsigned long flags) {
        create(transfer::source_of(image), flags);
    }
    // A one-level texture of the box's size and type, filled from the box
    // (as much of it as its level holds). A box of all six faces of a
    // cube map with square faces makes a cube map; a box with a size below
    // 1, or without a parent, gives an empty texture and makes no GL call.
    template <class T>
    texture_all(const array_subrect<T>& box, unsigned long flags) {
        transfer::image_source image;  // none without a parent
        if (box.parent) image = transfer::source_of(*box.parent);
        create(image, transfer::box{box.xoffset, box.yoffset, box.zoffset, box.xres, box.yres, box.zres},
               box.mipmap_level, flags);
    }
    ~texture_all();
    texture_all(texture_all&& other) noexcept;
    texture_all& operator=(texture_all&& other) noexcept;
    texture_all(const texture_all&) = delete;
    texture_all& operator=(const texture_all&) = delete;

    // The typed texture, valid only for the pixel type of format() (texture.h).
    template <class T>
    operator texture<T>&();
    template <class T>
    operator const texture<T>&() const;
    operator texture_base&();
    operator const texture_base&() const;

    int format() const { return m_format; }
    bool holds() const { return m_held != nullptr; }
    int size(int level) const;
    int size_in_bytes(int level) const;
    int xres(int level) const;
    int yres(int level) const;
    int zres(int level) const;
    int zres_with_cube_map(int level) const;
    int no_mipmap_levels() const;

    bool is_1d() const;
    bool is_2d() const;
    bool is_3d() const;
    bool is_array() const;
    bool is_cube_map() const;
    bool is_external_allocation() const;
    bool is_compressed_format() const { return pixel_types::is_compressed_format(m_format); }
    int block_size_x() const { return pixel_types::block_size_x(m_format); }
    int block_size_y() const { return pixel_types::block_size_y(m_format); }
    int block_size_z() const { return pixel_types::block_size_z(m_format); }
    // A texture's blocks are one slice deep (a CPU image groups four).
    int block_slice_z() const { return pixel_types::block_size_z(m_format); }
    unsigned int pixel_internal_format() const;
    unsigned int pixel_data_format() const;
    unsigned int pixel_data_precision() const;

    // Uploads into the held texture, clipped to both sides: each level from
    // the image level of the same number; a box into level 0 when it has the
    // texture's size, else into the level it was cut from.
    void operator=(const array_all& image);
    void operator=(const array_all_subrect& box);
    // Copies a destination's pixels into level 0 from texel (0, 0); for a
    // cube map into face +X, for a layered texture into its first layer.
    void operator=(const output::base_subrect& source);
    void operator=(const output::base& source);
    // Zeroes every level on the GPU (texture_clear.cpp).
    void clear();

    texture_all_subrect subrect(int xoffset, int yoffset, int zoffset, int xres, int yres, int zres, int level);
    texture_all_subrect subrect(int xoffset, int yoffset, int xres, int yres);
    texture_all_subrect subrect(int xoffset, int xres);
    texture_all_subrect subrect();
    texture_all_subrect mipmap_level(int level);
    const texture_all_subrect subrect(int xoffset, int yoffset, int zoffset, int xres, int yres, int zres,
                                      int level) const;
    const texture_all_subrect subrect(int xoffset, int yoffset, int xres, int yres) const;
    const texture_all_subrect subrect(int xoffset, int xres) const;
    const texture_all_subrect subrect() const;
    const texture_all_subrect mipmap_level(int level) const;

    glm::vec4& border_color();
    const glm::vec4& border_color() const;
    texture_base::e_sampler_type& sampler();
    const texture_base::e_sampler_type& sampler() const;
    texture_base::e_mipmap_sampler_type& mipmap_sampler();
    const texture_base::e_mipmap_sampler_type& mipmap_sampler() const;
    texture_base::e_edge_type& x_edge();
    const texture_base::e_edge_type& x_edge() const;
    texture_base::e_edge_type& y_edge();
    const texture_base::e_edge_type& y_edge() const;
    texture_base::e_edge_type& z_edge();
    const texture_base::e_edge_type& z_edge() const;
    float& anisotropy();
    const float& anisotropy() const;
    float max_anisotropy() const;
    void generate_mipmaps();

    const texture_base::gl_info& texture_info() const;
    // Slot `level`; a level outside 0 to 31, or an empty texture, gets one
    // shared slot that never maps.
    texture_mapped& memory_mapped(int level);
    const texture_mapped& memory_mapped(int level) const;

private:
    // The typed constructors' bodies, one for every pixel type (image_transfer.cpp).
    void create(const transfer::image_source& image, unsigned long flags);
    void create(const transfer::image_source& image, const transfer::box& box, int level, unsigned long flags);

    texture_common* m_held = nullptr;
    int m_format = none;
};

}  // namespace Kelvo::OpenGL
