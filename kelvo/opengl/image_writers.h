#pragma once
// Image files on disk: 32-bit BMP pictures of rgba ui8 images (slices and
// faces stacked as bands of rows), and DDS files of the uncompressed types
// that have a DDS pixel format (level 0) and of the block types (every
// level, magic "DDSR": blocks in the order the library keeps them), plain or
// as one gzip stream. Paths are wide text, opened as UTF-8. Each writer
// returns true when the whole file was written; a region outside its level,
// or a type without a writer, gives false before any file is made.
#include "kelvo/opengl/array.h"
#include "kelvo/opengl/export.h"
#include "kelvo/opengl/pixel_types.h"

#include <cstdint>

namespace Kelvo::OpenGL {

class array_all;
class texture_all;
namespace output {
class base;
class base_subrect;
}  // namespace output

namespace file::write {

namespace implementation {

// What a writer reads of an image: its type, level-0 shape (zres -6 for a
// cube map) and the CPU address of each level (mapped for a pool image).
struct image_view {
    static constexpr int max_levels = 32;
    int id = 0;
    int xres = 1, yres = 1, zres = 1, levels = 0;
    const unsigned char* level[max_levels] = {};
};
// A box of one level; an empty box (w 0) means the whole image.
struct box {
    int x = 0, y = 0, z = 0, w = 0, h = 0, d = 0, level = 0;
};

template <class T>
image_view view_of(const array<T>& image) {
    image_view v;
    v.id = T::id;
    v.xres = image.xres();
    v.yres = image.yres();
    v.zres = image.zres();
    v.levels = image.no_mipmap_levels() < image_view::max_levels ? image.no_mipmap_levels() : image_view::max_levels;
    for (int l = 0; l < v.levels; ++l)
        v.level[l] = image.level_entry(l) == array<T>::no_memory ? nullptr : image(0, 0, 0, l);
    return v;
}

// The DDS pixel-format code of an uncompressed type, 0 when it has none;
// the FourCC of a block type, 0 when it has none.
KELVO_OPENGL_API int dds_format_code(int id);
KELVO_OPENGL_API std::uint32_t dds_block_fourcc(int id);

KELVO_OPENGL_API bool bmp_write(const wchar_t* path, const image_view& image, const box& region);
KELVO_OPENGL_API bool dds_image(const wchar_t* path, const image_view& image, const box& region, bool compress);

// One level's rows: `stride` bytes between rows, `depth` slices of `rows`
// rows (-6: six faces), `row_bytes` written per row.
KELVO_OPENGL_API bool dds_write(const wchar_t* path, const unsigned char* data, int stride, int width, int row_bytes,
                                int rows, int depth, unsigned long format, bool compress);

}  // namespace implementation

inline bool bmp(const wchar_t* path, const array<pixel_type::rgba::ui8>& image) {
    return implementation::bmp_write(path, implementation::view_of(image), {});
}
inline bool bmp(const wchar_t* path, const array_subrect<pixel_type::rgba::ui8>& r) {
    return r.parent && implementation::bmp_write(path, implementation::view_of(*r.parent),
                                                 {r.xoffset, r.yoffset, r.zoffset, r.xres, r.yres, r.zres,
                                                  r.mipmap_level});
}

// The pixels of a destination, or of a region of one, read back as rgba ui8
// (bottom row first) and written as a BMP; false for an empty region.
KELVO_OPENGL_API bool bmp(const wchar_t* path, const output::base& source);
KELVO_OPENGL_API bool bmp(const wchar_t* path, const output::base_subrect& source);

template <class T>
bool dds(const wchar_t* path, const array<T>& image, bool compress) {
    return implementation::dds_image(path, implementation::view_of(image), {}, compress);
}
template <class T>
bool dds(const wchar_t* path, const array_subrect<T>& r, bool compress) {
    if (!r.parent || T::compressed) return false;
    return implementation::dds_image(path, implementation::view_of(*r.parent),
                                     {r.xoffset, r.yoffset, r.zoffset, r.xres, r.yres, r.zres, r.mipmap_level},
                                     compress);
}
KELVO_OPENGL_API bool dds(const wchar_t* path, const array_all& image, bool compress);
KELVO_OPENGL_API bool dds(const wchar_t* path, const texture_all& texture, bool compress);

}  // namespace file::write
}  // namespace Kelvo::OpenGL
