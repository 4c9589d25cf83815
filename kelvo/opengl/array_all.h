#pragma once
// The CPU image whose pixel type is an id known at run time: array_all owns
// one typed array<T> of any of the 83 pixel types and answers geometry
// through the id; array_all_subrect is a box of one mip level of it, a plain
// value that owns nothing. Both are the operands of the pixel transfers
// between CPU images and textures (image_transfer.cpp), which clip to what
// both sides hold and refuse what GL could not be kept from overrunning.
// Offsets and sizes of boxes count pixels, also for block types.
#include "kelvo/opengl/array.h"
#include "kelvo/opengl/export.h"
#include "kelvo/opengl/pixel_types.h"

#include <cstdint>
#include <type_traits>

namespace Kelvo::OpenGL {

template <class T>
class texture;
class texture_common;
class texture_all;
class texture_all_subrect;
class array_all;
namespace resource {
class file;
class resource;
}  // namespace resource
namespace output {
class base;
class base_subrect;
}  // namespace output

// max(1, res >> level).
KELVO_OPENGL_API int get_mipmap_level_res(int res, int level);

namespace detail {
template <class T, class = void>
struct is_pixel_tag : std::false_type {};
template <class T>
struct is_pixel_tag<T, std::void_t<decltype(T::id), decltype(T::compressed)>> : std::true_type {};
}  // namespace detail

class KELVO_OPENGL_API array_all_subrect {
public:
    array_all_subrect() = default;
    array_all_subrect(const array_all_subrect&) = default;
    array_all_subrect& operator=(const array_all_subrect&) = default;

    array_all* parent() { return m_parent; }
    const array_all* parent() const { return m_parent; }
    int xres() const { return m_xres; }
    int yres() const { return m_yres; }
    int zres() const { return m_zres; }
    int xoffset() const { return m_xoffset; }
    int yoffset() const { return m_yoffset; }
    int zoffset() const { return m_zoffset; }
    int mipmap_level() const { return m_mipmap_level; }
    int no_mipmap_levels() const { return 1; }

    // Answered by the parent about the whole image.
    int format() const;
    bool is_1d() const;
    bool is_2d() const;
    bool is_3d() const;
    bool is_cube_map() const;
    bool is_compressed_format() const;
    int block_size_x() const;
    int block_size_y() const;
    int block_size_z() const;
    int block_slice_z() const;
    // Elements (4 x 4 blocks for block types) of the box and their bytes.
    std::uint64_t size() const;
    std::uint64_t size_in_bytes() const;
    int ystride() const;
    int zstride() const;
    int ystride_in_bytes() const;
    int zstride_in_bytes() const;

    // Boxes inside this box: offsets add up, nothing is clamped.
    array_all_subrect subrect(int x, int y, int z, int xres, int yres, int zres) const;
    array_all_subrect subrect(int x, int y, int xres, int yres) const;
    array_all_subrect subrect(int x, int xres) const;
    array_all_subrect subrect() const { return *this; }

    // The element of pixel (x, y, z) of the box; null for an empty parent.
    unsigned char* operator()(int x, int y, int z);
    const unsigned char* operator()(int x, int y, int z) const;

    // Downloads the texture level into this box (image_transfer.cpp).
    void operator=(const texture_all_subrect& source);
    void operator=(const texture_all& source);
    // Reads a destination's pixels into this box, bottom row first, clipped
    // to the box and to what its level holds from the box's origin.
    void operator=(const output::base_subrect& source);
    void operator=(const output::base& source);

private:
    friend class array_all;
    array_all_subrect(array_all* parent, int xoffset, int yoffset, int zoffset, int xres, int yres, int zres,
                      int level)
        : m_parent(parent), m_xres(xres), m_yres(yres), m_zres(zres), m_xoffset(xoffset), m_yoffset(yoffset),
          m_zoffset(zoffset), m_mipmap_level(level) {}

    array_all* m_parent = nullptr;
    int m_xres = 0, m_yres = 0, m_zres = 0;
    int m_xoffset = 0, m_yoffset = 0, m_zoffset = 0;
    int m_mipmap_level = 0;
};

class KELVO_OPENGL_API array_all : public pixel_type_constants {
public:
    array_all() = default;
    // Allocating: every level of the pixel type with that id, `extra` bytes
    // longer each; any other id gives an empty image and allocates nothing.
    array_all(int id, int xres, int yres, int zres, int levels, int extra);
    array_all(memory::pool& pool, int id, int xres, int yres, int zres, int levels, int extra);
    // Wrapping the caller's memory as level 0.
    template <class T, std::enable_if_t<detail::is_pixel_tag<T>::value, int> = 0>
    array_all(T* data, int xres, int yres, int zres, int levels)
        : m_image(new array<T>(data, xres, yres, zres, levels)), m_format_id(T::id) {}
    template <class T, std::enable_if_t<detail::is_pixel_tag<T>::value, int> = 0>
    array_all(memory::pool& pool, T* data, int xres, int yres, int zres, int levels)
        : m_image(new array<T>(pool, data, xres, yres, zres, levels)), m_format_id(T::id) {}
    // Downloading every level of a texture into an image of its geometry, as
    // array<T> does (texture.h must be included to use the typed forms). A
    // level that GL would write past its image level (the higher levels of
    // array textures, which keep every layer) is left zeroed.
    template <class T>
    explicit array_all(const texture<T>& source) : m_image(new array<T>(source)), m_format_id(T::id) {}
    template <class T>
    array_all(memory::pool& pool, const texture<T>& source)
        : m_image(new array<T>(pool, source)), m_format_id(T::id) {}
    explicit array_all(const texture_all& source);
    array_all(memory::pool& pool, const texture_all& source);
    // Decoding a file's or a resource's bytes by its extension (image_files.cpp):
    // PNG for "png" or ".png" in any case, DDS for anything else (a null
    // extension too). Bytes that do not make an image leave it empty.
    explicit array_all(const resource::file& file);
    array_all(memory::pool& pool, const resource::file& file);
    array_all(const resource::resource& resource, const wchar_t* extension);
    array_all(memory::pool& pool, const resource::resource& resource, const wchar_t* extension);
    ~array_all();

    // Assigning one image to another moves the held image over; the source
    // is left empty, so no image is ever freed twice.
    array_all(array_all&& other) noexcept;
    array_all& operator=(array_all&& other) noexcept;
    array_all(const array_all&) = delete;
    array_all& operator=(const array_all&) = delete;

    template <class T>
    operator array<T>&() {
        return *static_cast<array<T>*>(m_image);
    }
    template <class T>
    operator const array<T>&() const {
        return *static_cast<const array<T>*>(m_image);
    }

    int format() const { return m_format_id; }
    bool holds() const { return m_image != nullptr; }
    unsigned int pixel_internal_format() const;
    unsigned int pixel_data_format() const;
    unsigned int pixel_data_precision() const;
    bool is_compressed_format() const { return pixel_types::is_compressed_format(m_format_id); }
    int block_size_x() const { return pixel_types::block_size_x(m_format_id); }
    int block_size_y() const { return pixel_types::block_size_y(m_format_id); }
    int block_size_z() const { return pixel_types::block_size_z(m_format_id); }
    int block_slice_z() const { return pixel_types::block_slice_z(m_format_id); }

    int xres(int level) const;
    int yres(int level) const;
    int zres(int level) const;
    int zres_with_cube_map(int level) const;
    int no_mipmap_levels() const;
    bool is_1d() const;
    bool is_2d() const;
    bool is_3d() const;
    bool is_cube_map() const;
    std::uint64_t size(int level) const;
    std::uint64_t size_in_bytes(int level) const;
    int ystride(int level) const;
    int zstride(int level) const;
    int ystride_in_bytes(int level) const;
    int zstride_in_bytes(int level) const;
    memory::pool_subrect allocation(int level);
    const memory::pool_subrect allocation(int level) const;
    // The storage of a level and its pool: what a transfer addresses.
    std::uint64_t level_entry(int level) const;
    memory::pool* pool() const;
    // The element of pixel (x, y, z) of level `level` (0 by default).
    unsigned char* operator()(int x, int y, int z, int level = 0);
    const unsigned char* operator()(int x, int y, int z, int level = 0) const;

    array_all_subrect subrect(int xoffset, int yoffset, int zoffset, int xres, int yres, int zres, int level);
    array_all_subrect subrect(int xoffset, int yoffset, int xres, int yres);
    array_all_subrect subrect(int xoffset, int xres);
    array_all_subrect subrect();
    array_all_subrect mipmap_level(int level);
    array_all_subrect face(int face, int level);
    array_all_subrect positive_x(int level) { return face(0, level); }
    array_all_subrect negative_x(int level) { return face(1, level); }
    array_all_subrect positive_y(int level) { return face(2, level); }
    array_all_subrect negative_y(int level) { return face(3, level); }
    array_all_subrect positive_z(int level) { return face(4, level); }
    array_all_subrect negative_z(int level) { return face(5, level); }
    const array_all_subrect subrect(int xoffset, int yoffset, int zoffset, int xres, int yres, int zres,
                                    int level) const;
    const array_all_subrect subrect(int xoffset, int yoffset, int xres, int yres) const;
    const array_all_subrect subrect(int xoffset, int xres) const;
    const array_all_subrect subrect() const;
    const array_all_subrect mipmap_level(int level) const;
    const array_all_subrect face(int face, int level) const;

    // Downloads into the whole of level 0 (image_transfer.cpp).
    void operator=(const texture_all_subrect& source);
    void operator=(const texture_all& source);
    // Reads a destination's pixels into level 0 from its origin, clipped.
    void operator=(const output::base_subrect& source);
    void operator=(const output::base& source);

private:
    bool interpret(memory::pool* pool, const char* data, std::uint64_t size, const wchar_t* extension);
    bool interpret_dds(memory::pool* pool, const char* data, std::uint64_t size);
    void release();

    void* m_image = nullptr;
    int m_format_id = none;
};

}  // namespace Kelvo::OpenGL
