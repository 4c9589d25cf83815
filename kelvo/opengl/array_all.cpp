/*
 * Holds one image whose pixel type is known only at run time: an untyped pointer to an array<T>,
 * and a format id that says which T it is. Creating, querying and deleting all visit the id to get
 * T back, so pointer and id must change together. An image without a typed array answers with
 * fallbacks such as 0, false or null. Sizes and strides are worked out from the resolution, in 4x4
 * blocks for compressed formats. Boxes only point at their image and pass element access back to
 * it, so they must not outlive it.
 */
#include "kelvo/opengl/array_all.h"

#include "kelvo/opengl/pixel_formats.h"
#include "kelvo/opengl/texture.h"

#include <algorithm>
#include <utility>

namespace Kelvo::OpenGL {

// Halves res once per level and never goes below 1: 20 gives 2 at level 3 and 1 at level 5. A
// negative res also gives 1, so callers must handle the cube map depth of -6 first.
int get_mipmap_level_res(int res, int level) {
    // The clamp keeps the shift count valid for a 32-bit int; a negative level is read as level 0.
    const int r = res >> std::clamp(level, 0, 31);
    return r > 1 ? r : 1;
}

namespace {

// Calls f(held typed image) for an assigned id; returns `fallback` otherwise.
template <class R, class F>
R with_image(int id, void* image, R fallback, F&& f) {
    // The visitor hands nothing back, so the result lives outside it and stays the fallback when
    // no type is visited. R is deduced from the fallback, which is why callers cast their nullptr
    // to the pointer type they return.
    R result = fallback;
    if (!image) return result;
    visit_pixel_type(id, [&](auto tag) {
        using T = typename decltype(tag)::type;
        // The cast is unchecked: it holds only because id and image were stored as a pair.
        result = f(*static_cast<array<T>*>(image));
    });
    return result;
}

// Rounds up, so a partly filled block counts as a whole one: 5 pixels take 2 blocks, and 1 pixel
// still takes 1.
int units(int pixels, bool blocks) { return blocks ? (pixels + 3) / 4 : pixels; }

}  // namespace

array_all::array_all(int id, int xres, int yres, int zres, int levels, int extra) {
    visit_pixel_type(id, [&](auto tag) {
        using T = typename decltype(tag)::type;
        // The id is recorded only after the typed image exists. If a level cannot be allocated,
        // array<T> has already released the earlier ones when std::bad_alloc leaves here.
        m_image = new array<T>(xres, yres, zres, levels, extra);
        m_format_id = id;
    });
}

// Only the levels come from the pool; the array<T> object itself is on the heap. Deleting the
// image gives the levels back to the pool, so the pool must outlive it.
array_all::array_all(memory::pool& pool, int id, int xres, int yres, int zres, int levels, int extra) {
    visit_pixel_type(id, [&](auto tag) {
        using T = typename decltype(tag)::type;
        m_image = new array<T>(pool, xres, yres, zres, levels, extra);
        m_format_id = id;
    });
}

array_all::array_all(const texture_all& source) {
    visit_pixel_type(source.format(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        // A texture that holds nothing leaves this image empty and no download is tried. Past this
        // point the downcast relies on T having been chosen by the texture's own format.
        if (!source.holds()) return;
        m_image = new array<T>(static_cast<const texture<T>&>(source));
        m_format_id = T::id;
    });
}

array_all::array_all(memory::pool& pool, const texture_all& source) {
    visit_pixel_type(source.format(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        if (!source.holds()) return;
        m_image = new array<T>(pool, static_cast<const texture<T>&>(source));
        m_format_id = T::id;
    });
}

array_all::~array_all() { release(); }

// Deleting needs the real type, because a void pointer would run no destructor and the levels
// would leak. Resetting both members makes a second call harmless.
void array_all::release() {
    void* image = m_image;
    visit_pixel_type(m_format_id, [&](auto tag) {
        using T = typename decltype(tag)::type;
        delete static_cast<array<T>*>(image);
    });
    m_image = nullptr;
    m_format_id = none;
}

array_all::array_all(array_all&& o) noexcept : m_image(o.m_image), m_format_id(o.m_format_id) {
    // The source must forget the image, or both destructors would delete it.
    o.m_image = nullptr;
    o.m_format_id = none;
}

array_all& array_all::operator=(array_all&& o) noexcept {
    if (this != &o) {
        // The old image goes first, while its id still names its type. Without the self check
        // above, this would delete the very image about to be taken over.
        release();
        m_image = std::exchange(o.m_image, nullptr);
        m_format_id = std::exchange(o.m_format_id, none);
    }
    return *this;
}

unsigned int array_all::pixel_internal_format() const { return pixel_types::internal_format(m_format_id); }
unsigned int array_all::pixel_data_format() const { return pixel_types::data_format(m_format_id); }
unsigned int array_all::pixel_data_precision() const { return pixel_types::data_type(m_format_id); }

int array_all::xres(int level) const {
    // Uses the clamped helper and not a.xres(level), whose shift count wraps at 32: level 32 gives
    // 1 here but the full width there. The level is not compared with the level count.
    return with_image(m_format_id, m_image, 0, [&](auto& a) { return get_mipmap_level_res(a.xres(), level); });
}
int array_all::yres(int level) const {
    return with_image(m_format_id, m_image, 0, [&](auto& a) { return get_mipmap_level_res(a.yres(), level); });
}
int array_all::zres(int level) const {
    // A cube map is stored with depth -6 and has six faces at every level, so its depth is never
    // halved.
    return with_image(m_format_id, m_image, 0,
                      [&](auto& a) { return a.zres() == -6 ? 6 : get_mipmap_level_res(a.zres(), level); });
}
int array_all::zres_with_cube_map(int level) const {
    // Keeps the -6 mark, so the result can tell a cube map from a volume of depth 6.
    return with_image(m_format_id, m_image, 0,
                      [&](auto& a) { return a.zres() == -6 ? -6 : get_mipmap_level_res(a.zres(), level); });
}
int array_all::no_mipmap_levels() const {
    return with_image(m_format_id, m_image, 0, [](auto& a) { return a.no_mipmap_levels(); });
}
bool array_all::is_1d() const {
    // The tests for 1d, 2d and 3d exclude each other but do not cover every shape: a cube map
    // fails all three through its depth of -6, and so does an image of height 1 and depth 4.
    return with_image(m_format_id, m_image, false, [](auto& a) { return a.yres() == 1 && a.zres() == 1; });
}
bool array_all::is_2d() const {
    return with_image(m_format_id, m_image, false, [](auto& a) { return a.yres() >= 2 && a.zres() == 1; });
}
bool array_all::is_3d() const {
    return with_image(m_format_id, m_image, false, [](auto& a) { return a.yres() >= 2 && a.zres() >= 2; });
}
bool array_all::is_cube_map() const {
    return with_image(m_format_id, m_image, false, [](auto& a) { return a.zres() == -6; });
}

// Counts elements, or blocks for compressed formats; -1 sums all levels. A compressed 10x6 image
// has 3 * 2 = 6 blocks at level 0 and, being 5x3 there, 2 * 1 = 2 at level 1. Each factor is
// widened before multiplying, so the product is not cut to 32 bits.
std::uint64_t array_all::size(int level) const {
    if (level == -1) {
        std::uint64_t sum = 0;
        for (int l = 0; l < no_mipmap_levels(); ++l) sum += size(l);
        return sum;
    }
    if (!pixel_types::is_assigned(m_format_id)) return 0;
    const bool blocks = is_compressed_format();
    return std::uint64_t(units(xres(level), blocks)) * std::uint64_t(units(yres(level), blocks)) *
           std::uint64_t(zres(level));
}
// Counts pixel data only; the extra bytes allocated behind each level are not included.
std::uint64_t array_all::size_in_bytes(int level) const {
    if (level == -1) {
        std::uint64_t sum = 0;
        for (int l = 0; l < no_mipmap_levels(); ++l) sum += size_in_bytes(l);
        return sum;
    }
    return size(level) * std::uint64_t(pixel_types::element_bytes(m_format_id));
}
// Elements or blocks from one row to the next.
int array_all::ystride(int level) const {
    return pixel_types::is_assigned(m_format_id) ? units(xres(level), is_compressed_format()) : 0;
}
// Rows, or rows of blocks, from one slice to the next, not elements. The byte version therefore
// multiplies by the row's bytes: a compressed 10x6 level with 8-byte blocks has strides 3 and 2,
// thus 24 and 48 bytes.
int array_all::zstride(int level) const {
    return pixel_types::is_assigned(m_format_id) ? units(yres(level), is_compressed_format()) : 0;
}
int array_all::ystride_in_bytes(int level) const { return ystride(level) * pixel_types::element_bytes(m_format_id); }
int array_all::zstride_in_bytes(int level) const { return zstride(level) * ystride_in_bytes(level); }

memory::pool_subrect array_all::allocation(int level) {
    // Not through with_image: assigning one range to another copies bytes,
    // so the result is set with move().
    memory::pool_subrect result(static_cast<const void*>(nullptr), 0);
    // The typed image indexes its level list without a check, so a bad level has to be stopped
    // here; the caller then gets a null range of size 0.
    if (!m_image || level < 0 || level >= no_mipmap_levels()) return result;
    visit_pixel_type(m_format_id, [&](auto tag) {
        using T = typename decltype(tag)::type;
        result.move(static_cast<array<T>*>(m_image)->allocation(level));
    });
    return result;
}
const memory::pool_subrect array_all::allocation(int level) const {
    return const_cast<array_all*>(this)->allocation(level);
}
std::uint64_t array_all::level_entry(int level) const {
    // The fallback, all bits set, equals array<T>::no_memory, so a level out of range looks the
    // same as one without memory.
    return with_image(m_format_id, m_image, ~std::uint64_t(0), [&](auto& a) {
        return level >= 0 && level < a.no_mipmap_levels() ? a.level_entry(level) : ~std::uint64_t(0);
    });
}
memory::pool* array_all::pool() const {
    return with_image(m_format_id, m_image, static_cast<memory::pool*>(nullptr), [](auto& a) { return a.pool(); });
}

// Gives null for an empty image, but neither level nor coordinates are checked, so they must lie
// inside the image. For compressed formats the result is the block that holds the pixel.
unsigned char* array_all::operator()(int x, int y, int z, int level) {
    return with_image(m_format_id, m_image, static_cast<unsigned char*>(nullptr),
                      [&](auto& a) { return a(x, y, z, level); });
}
const unsigned char* array_all::operator()(int x, int y, int z, int level) const {
    return const_cast<array_all*>(this)->operator()(x, y, z, level);
}

// The box is passed on as given, without cutting it to the level. The shorter forms below work on
// level 0 and fill the axes they leave out with the full extent.
array_all_subrect array_all::subrect(int xoffset, int yoffset, int zoffset, int xr, int yr, int zr, int level) {
    return array_all_subrect(this, xoffset, yoffset, zoffset, xr, yr, zr, level);
}
array_all_subrect array_all::subrect(int xoffset, int yoffset, int xr, int yr) {
    return array_all_subrect(this, xoffset, yoffset, 0, xr, yr, zres(0), 0);
}
array_all_subrect array_all::subrect(int xoffset, int xr) {
    return array_all_subrect(this, xoffset, 0, 0, xr, yres(0), zres(0), 0);
}
array_all_subrect array_all::subrect() { return array_all_subrect(this, 0, 0, 0, xres(0), yres(0), zres(0), 0); }
array_all_subrect array_all::mipmap_level(int level) {
    return array_all_subrect(this, 0, 0, 0, xres(level), yres(level), zres(level), level);
}
// A face is one slice in z, so f is used as the z offset with a depth of 1.
array_all_subrect array_all::face(int f, int level) {
    return array_all_subrect(this, 0, 0, f, xres(level), yres(level), 1, level);
}
// Views of a const image: the same boxes; the view has no const twin.
const array_all_subrect array_all::subrect(int xoffset, int yoffset, int zoffset, int xr, int yr, int zr,
                                           int level) const {
    // The cast is needed because a view keeps a non-const pointer to its image; the const on the
    // result is what selects the read-only element access.
    return const_cast<array_all*>(this)->subrect(xoffset, yoffset, zoffset, xr, yr, zr, level);
}
const array_all_subrect array_all::subrect(int xoffset, int yoffset, int xr, int yr) const {
    return const_cast<array_all*>(this)->subrect(xoffset, yoffset, xr, yr);
}
const array_all_subrect array_all::subrect(int xoffset, int xr) const {
    return const_cast<array_all*>(this)->subrect(xoffset, xr);
}
const array_all_subrect array_all::subrect() const { return const_cast<array_all*>(this)->subrect(); }
const array_all_subrect array_all::mipmap_level(int level) const {
    return const_cast<array_all*>(this)->mipmap_level(level);
}
const array_all_subrect array_all::face(int f, int level) const { return const_cast<array_all*>(this)->face(f, level); }

// Boxes.

int array_all_subrect::format() const { return m_parent ? m_parent->format() : array_all::none; }
bool array_all_subrect::is_1d() const { return m_parent && m_parent->is_1d(); }
bool array_all_subrect::is_2d() const { return m_parent && m_parent->is_2d(); }
bool array_all_subrect::is_3d() const { return m_parent && m_parent->is_3d(); }
bool array_all_subrect::is_cube_map() const { return m_parent && m_parent->is_cube_map(); }
bool array_all_subrect::is_compressed_format() const { return pixel_types::is_compressed_format(format()); }
int array_all_subrect::block_size_x() const { return pixel_types::block_size_x(format()); }
int array_all_subrect::block_size_y() const { return pixel_types::block_size_y(format()); }
int array_all_subrect::block_size_z() const { return pixel_types::block_size_z(format()); }
int array_all_subrect::block_slice_z() const { return pixel_types::block_slice_z(format()); }

// Uses the box's own extents, not the level's, and ignores the offsets: a compressed box 6 pixels
// wide and 4 high counts 2 blocks per slice.
std::uint64_t array_all_subrect::size() const {
    if (!pixel_types::is_assigned(format())) return 0;
    const bool blocks = is_compressed_format();
    return std::uint64_t(std::int64_t(units(m_xres, blocks)) * std::int64_t(units(m_yres, blocks)) *
                         std::int64_t(m_zres));
}
std::uint64_t array_all_subrect::size_in_bytes() const {
    return size() * std::uint64_t(pixel_types::element_bytes(format()));
}
// Strides belong to the whole level, however narrow the box is, since its rows lie as far apart in
// memory as the level's rows.
int array_all_subrect::ystride() const { return m_parent ? m_parent->ystride(m_mipmap_level) : 0; }
int array_all_subrect::zstride() const { return m_parent ? m_parent->zstride(m_mipmap_level) : 0; }
int array_all_subrect::ystride_in_bytes() const { return m_parent ? m_parent->ystride_in_bytes(m_mipmap_level) : 0; }
int array_all_subrect::zstride_in_bytes() const { return m_parent ? m_parent->zstride_in_bytes(m_mipmap_level) : 0; }

// Offsets are relative to this box and add up: x 4 inside a box at x 8 lands at 12. The new box is
// not cut to this one, and the shorter forms inherit the axes they leave out.
array_all_subrect array_all_subrect::subrect(int x, int y, int z, int xr, int yr, int zr) const {
    return array_all_subrect(m_parent, m_xoffset + x, m_yoffset + y, m_zoffset + z, xr, yr, zr, m_mipmap_level);
}
array_all_subrect array_all_subrect::subrect(int x, int y, int xr, int yr) const {
    return array_all_subrect(m_parent, m_xoffset + x, m_yoffset + y, m_zoffset, xr, yr, m_zres, m_mipmap_level);
}
array_all_subrect array_all_subrect::subrect(int x, int xr) const {
    return array_all_subrect(m_parent, m_xoffset + x, m_yoffset, m_zoffset, xr, m_yres, m_zres, m_mipmap_level);
}

unsigned char* array_all_subrect::operator()(int x, int y, int z) {
    // Offsets are added in pixels before the image divides by the block size: x 5 in a compressed
    // box at x 4 is pixel 9, in block 2.
    return m_parent ? (*m_parent)(x + m_xoffset, y + m_yoffset, z + m_zoffset, m_mipmap_level) : nullptr;
}
const unsigned char* array_all_subrect::operator()(int x, int y, int z) const {
    return const_cast<array_all_subrect*>(this)->operator()(x, y, z);
}

}  // namespace Kelvo::OpenGL
