// Pixel transfers between CPU images and textures, and between CPU images
// and render destinations. One switch over each
// operand's pixel type resolves it to its table row; the bodies below work
// from that row (element size, block class, GL formats), so there is one
// body per direction rather than one per pair of types.
//
// GL moves what one side says: a download writes the whole texture level, an
// upload reads the size it is given. Uploads are therefore clipped to what
// the image level holds from the box's origin and what the texture level
// holds from its own; whole-level downloads, which GL cannot cut, are
// refused with no GL call when the image level cannot take them.
#include "kelvo/opengl/array_all.h"
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/output.h"
#include "kelvo/opengl/pixel_formats.h"
#include "kelvo/opengl/texture.h"

#include <algorithm>
#include <cstring>

namespace Kelvo::OpenGL {

namespace {

constexpr std::uint64_t no_memory = ~std::uint64_t(0);

int units(int pixels, bool blocks) { return blocks ? (pixels + 3) / 4 : pixels; }

// One level of a CPU image as a transfer sees it.
struct image_level {
    int id = 0;
    bool blocks = false;
    int bytes = 0;            // per element, or per 4 x 4 block
    int w = 0, h = 0, d = 0;  // pixels and slices
    int ux = 0, uy = 0;       // elements per row, rows per slice
    std::uint64_t entry = 0;
    memory::pool* pool = nullptr;
    std::uint64_t level_bytes = 0;

    std::uint64_t offset_of(int x, int y, int z) const {
        const std::uint64_t bx = std::uint64_t(blocks ? x / 4 : x), by = std::uint64_t(blocks ? y / 4 : y);
        return ((std::uint64_t(z) * std::uint64_t(uy) + by) * std::uint64_t(ux) + bx) * std::uint64_t(bytes);
    }
};

bool describe(const array_all& image, int level, image_level& out) {
    const int id = image.format();
    if (!image.holds() || !pixel_types::is_assigned(id)) return false;
    if (level < 0 || level >= image.no_mipmap_levels()) return false;
    out.entry = image.level_entry(level);
    if (out.entry == no_memory) return false;
    out.id = id;
    out.blocks = pixel_types::is_compressed_format(id);
    out.bytes = pixel_types::element_bytes(id);
    out.w = image.xres(level);
    out.h = image.yres(level);
    out.d = image.zres(level);
    out.ux = units(out.w, out.blocks);
    out.uy = units(out.h, out.blocks);
    out.pool = image.pool();
    out.level_bytes = image.size_in_bytes(level);
    return true;
}

// The data pointer of the next GL call on `target`: a CPU address with no
// buffer bound there, or the pool's offset with its buffer bound.
void* transfer_address(unsigned int target, const image_level& l, std::uint64_t offset) {
    if (glBindBuffer) glBindBuffer(target, 0);
    if (l.pool) return l.pool->bind(target, l.entry + offset);
    return reinterpret_cast<void*>(std::uintptr_t(l.entry + offset));
}

// One level of a texture as GL holds it: layers of array textures do not
// shrink with the level; a cube map has six faces of one slice.
struct texture_level {
    unsigned int target = 0, name = 0;
    int level = 0;
    int w = 0, h = 0, d = 0;
};

bool describe(const texture_common& t, int level, texture_level& out) {
    const texture_base::gl_info& info = t.texture_info();
    if (info.texture_name == 0 || level < 0 || level >= t.no_mipmap_levels()) return false;
    out.target = info.target;
    out.name = info.texture_name;
    out.level = level;
    out.w = get_mipmap_level_res(t.xres(), level);
    out.h = get_mipmap_level_res(t.yres(), level);
    out.d = 1;
    switch (info.target) {
    case GL_TEXTURE_1D: out.h = 1; break;
    case GL_TEXTURE_1D_ARRAY: out.h = std::max(1, t.yres()); break;
    case GL_TEXTURE_2D: break;
    case GL_TEXTURE_2D_ARRAY: out.d = std::max(1, t.zres()); break;
    case GL_TEXTURE_3D: out.d = get_mipmap_level_res(t.zres(), level); break;
    case GL_TEXTURE_CUBE_MAP: out.d = 6; break;
    default: return false;
    }
    return true;
}

// The calls without a texture name act on the active unit: make it unit 0.
void bind_for_edit(const texture_common& t) {
    if (glActiveTexture) glActiveTexture(GL_TEXTURE0);
    t.bind_texture_unit(0);
}

const texture_common& common_of(const texture_all& t) {
    return static_cast<const texture_common&>(static_cast<const texture_base&>(t));
}

// The whole texture level (for a cube map the faces first .. first + count
// - 1) into the image box's level from its origin. False, with no GL call,
// when the image level cannot hold it or the types cannot meet.
bool download(const texture_common& t, int texture_id, int level, int first_face, int face_count,
              const array_all_subrect& box) {
    if (!pixel_types::is_assigned(texture_id) || !box.parent()) return false;
    image_level il;
    texture_level tl;
    if (!describe(*box.parent(), box.mipmap_level(), il) || !describe(t, level, tl)) return false;
    const int ox = box.xoffset(), oy = box.yoffset(), oz = box.zoffset();
    if (ox < 0 || oy < 0 || oz < 0 || ox >= il.w || oy >= il.h || oz >= il.d) return false;

    // The direct calls of this GL refuse face targets: faces go through the
    // bound texture.
    const bool cube = tl.target == GL_TEXTURE_CUBE_MAP;
    int faces = 1, depth = tl.d, face0 = 0;
    if (cube) {
        face0 = std::max(0, first_face);
        const int end = int(std::min<long long>(6, (long long)first_face + face_count));
        faces = end - face0;
        depth = 1;
        if (faces <= 0) return false;
    }
    const bool compressed = pixel_types::is_compressed_format(texture_id);
    const pixel_types::gl_triple fmt = pixel_types::transfer_formats_of(il.id);
    if (compressed) {
        // The compressed bytes land unchanged, one level after the other slice.
        if (tl.target == GL_TEXTURE_1D) return false;
        const int tbytes = pixel_types::element_bytes(texture_id);
        if (il.blocks && il.bytes != tbytes) return false;
        const std::uint64_t bytes = std::uint64_t(units(tl.w, true)) * std::uint64_t(units(tl.h, true)) *
                                    std::uint64_t(depth) * std::uint64_t(tbytes);
        for (int i = 0; i < faces; ++i) {
            if (oz + i >= il.d) return false;
            if (il.offset_of(ox, oy, oz + i) + bytes > il.level_bytes) return false;
        }
    } else {
        if (il.blocks) return false;
        if (ox + tl.w > il.w || oy + tl.h > il.h || oz + depth * faces > il.d) return false;
        glPixelStorei(GL_PACK_ROW_LENGTH, tl.w == il.w ? 0 : il.w);
        glPixelStorei(GL_PACK_IMAGE_HEIGHT, tl.h == il.h ? 0 : il.h);
    }
    bool bound = false;
    for (int i = 0; i < faces; ++i) {
        const unsigned int target = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + unsigned(face0 + i) : tl.target;
        void* p = transfer_address(GL_PIXEL_PACK_BUFFER, il, il.offset_of(ox, oy, oz + i));
        if (!cube && (compressed ? glGetCompressedTextureImageEXT != nullptr : glGetTextureImageEXT != nullptr)) {
            if (compressed)
                glGetCompressedTextureImageEXT(tl.name, target, level, p);
            else
                glGetTextureImageEXT(tl.name, target, level, fmt.data_format, fmt.data_type, p);
            continue;
        }
        if (!bound) bind_for_edit(t);
        bound = true;
        if (compressed)
            glGetCompressedTexImage(target, level, p);
        else
            glGetTexImage(target, level, fmt.data_format, fmt.data_type, p);
    }
    return true;
}

// Zeroes a level the GL could not fill, so that no heap garbage is handed out.
void zero_level(const array_all& image, int level) {
    image_level il;
    if (!describe(image, level, il) || il.level_bytes == 0) return;
    void* p = il.pool ? il.pool->map(il.entry) : reinterpret_cast<void*>(std::uintptr_t(il.entry));
    if (p) std::memset(p, 0, std::size_t(il.level_bytes));
}

// The image box into the texture box, clipped to both levels.
void upload(const texture_all_subrect& dst, const array_all_subrect& src) {
    const texture_all* tex = dst.parent();
    if (!tex || !tex->holds() || !src.parent()) return;
    const int tid = tex->format();
    if (!pixel_types::is_assigned(tid)) return;
    const texture_common& t = common_of(*tex);
    image_level il;
    texture_level tl;
    if (!describe(*src.parent(), src.mipmap_level(), il) || !describe(t, dst.mipmap_level(), tl)) return;
    const int tx = dst.xoffset(), ty = dst.yoffset(), tz = dst.zoffset();
    const int ox = src.xoffset(), oy = src.yoffset(), oz = src.zoffset();
    if (tx < 0 || ty < 0 || tz < 0 || ox < 0 || oy < 0 || oz < 0) return;
    const int nx = std::min({dst.xres(), src.xres(), tl.w - std::min(tx, tl.w), il.w - std::min(ox, il.w)});
    const int ny = std::min({dst.yres(), src.yres(), tl.h - std::min(ty, tl.h), il.h - std::min(oy, il.h)});
    const int nz = std::min({dst.zres(), src.zres(), tl.d - std::min(tz, tl.d), il.d - std::min(oz, il.d)});
    if (nx <= 0 || ny <= 0 || nz <= 0) return;

    const bool cube = tl.target == GL_TEXTURE_CUBE_MAP;  // faces: bound, as for downloads
    const int calls = cube ? nz : 1, depth = cube ? 1 : nz;
    const bool compressed = pixel_types::is_compressed_format(tid);
    const pixel_types::gl_triple fmt = pixel_types::transfer_formats_of(il.id);
    std::uint64_t image_size = 0;
    if (compressed) {
        // Whole blocks only, read as one run of the image's storage per call.
        if (!il.blocks || il.bytes != pixel_types::element_bytes(tid) || tl.target == GL_TEXTURE_1D) return;
        if ((tx | ty | ox | oy) & 3) return;
        if ((nx & 3) && tx + nx != tl.w) return;
        if ((ny & 3) && ty + ny != tl.h) return;
        const int bx = units(nx, true), by = units(ny, true);
        if (by > 1 && bx != il.ux) return;
        if (depth > 1 && (bx != il.ux || by != il.uy)) return;
        image_size = std::uint64_t(bx) * std::uint64_t(by) * std::uint64_t(depth) * std::uint64_t(il.bytes);
        for (int i = 0; i < calls; ++i)
            if (il.offset_of(ox, oy, oz + i) + image_size > il.level_bytes) return;
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    } else {
        if (il.blocks) return;
        glPixelStorei(GL_UNPACK_ROW_LENGTH, nx == il.w ? 0 : il.w);
        glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, ny == il.h ? 0 : il.h);
    }
    const unsigned int internal = pixel_types::internal_format(tid);
    const GLsizei size = GLsizei(image_size);
    bool bound = false;
    auto bind = [&] {
        if (!bound) bind_for_edit(t);
        bound = true;
    };
    for (int i = 0; i < calls; ++i) {
        const unsigned int target = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + unsigned(tz + i) : tl.target;
        const int z = cube ? 0 : tz;
        const void* p = transfer_address(GL_PIXEL_UNPACK_BUFFER, il, il.offset_of(ox, oy, oz + i));
        const bool three = target == GL_TEXTURE_3D || target == GL_TEXTURE_2D_ARRAY;
        if (compressed) {
            if (three) {
                if (!cube && glCompressedTextureSubImage3DEXT)
                    glCompressedTextureSubImage3DEXT(tl.name, target, tl.level, tx, ty, z, nx, ny, depth, internal,
                                                     size, p);
                else
                    bind(), glCompressedTexSubImage3D(target, tl.level, tx, ty, z, nx, ny, depth, internal, size, p);
            } else if (!cube && glCompressedTextureSubImage2DEXT) {
                glCompressedTextureSubImage2DEXT(tl.name, target, tl.level, tx, ty, nx, ny, internal, size, p);
            } else {
                bind(), glCompressedTexSubImage2D(target, tl.level, tx, ty, nx, ny, internal, size, p);
            }
            continue;
        }
        const GLenum f = fmt.data_format, ty_ = fmt.data_type;
        if (target == GL_TEXTURE_1D) {
            if (glTextureSubImage1DEXT)
                glTextureSubImage1DEXT(tl.name, target, tl.level, tx, nx, f, ty_, p);
            else
                bind(), glTexSubImage1D(target, tl.level, tx, nx, f, ty_, p);
        } else if (three) {
            if (glTextureSubImage3DEXT)
                glTextureSubImage3DEXT(tl.name, target, tl.level, tx, ty, z, nx, ny, depth, f, ty_, p);
            else
                bind(), glTexSubImage3D(target, tl.level, tx, ty, z, nx, ny, depth, f, ty_, p);
        } else if (!cube && glTextureSubImage2DEXT) {
            glTextureSubImage2DEXT(tl.name, target, tl.level, tx, ty, nx, ny, f, ty_, p);
        } else {
            bind(), glTexSubImage2D(target, tl.level, tx, ty, nx, ny, f, ty_, p);
        }
    }
}

// The part of a destination region that an image box takes: the region's
// size cut to the box and to what the box's level holds from its origin. A
// block image is refused: GL would move uncompressed pixels through memory
// holding a byte or half a byte per pixel.
struct destination_span {
    image_level il;
    int nx = 0, ny = 0;
    std::uint64_t offset = 0;
};

bool span_of(const output::base_subrect& region, const array_all_subrect& box, destination_span& out) {
    if (!region.parent() || !box.parent()) return false;
    if (!describe(*box.parent(), box.mipmap_level(), out.il) || out.il.blocks) return false;
    const image_level& il = out.il;
    const int ox = box.xoffset(), oy = box.yoffset(), oz = box.zoffset();
    if (ox < 0 || oy < 0 || oz < 0 || ox >= il.w || oy >= il.h || oz >= il.d) return false;
    out.nx = std::min({region.xres(), box.xres(), il.w - ox});
    out.ny = std::min({region.yres(), box.yres(), il.h - oy});
    if (out.nx <= 0 || out.ny <= 0) return false;
    out.offset = il.offset_of(ox, oy, oz);
    return true;
}

// One glReadPixels of the region's lower-left part into the box, rows a
// level's width apart.
void read_back(const output::base_subrect& region, const destination_span& s) {
    const pixel_types::gl_triple fmt = pixel_types::transfer_formats_of(s.il.id);
    glPixelStorei(GL_PACK_ROW_LENGTH, s.nx == s.il.w ? 0 : s.il.w);
    void* p = transfer_address(GL_PIXEL_PACK_BUFFER, s.il, s.offset);
    glReadPixels(region.x(), region.y(), s.nx, s.ny, fmt.data_format, fmt.data_type, p);
}

// One glDrawPixels at the region's corner; the row length goes back to 0,
// which every other transfer expects.
void write_out(const output::base_subrect& region, const array_all_subrect& box) {
    destination_span s;
    if (!glWindowPos2i || !span_of(region, box, s)) return;
    const output::base* to = region.parent();
    if (!to->is_active()) to->begin();
    glWindowPos2i(region.x(), region.y());
    const pixel_types::gl_triple fmt = pixel_types::transfer_formats_of(s.il.id);
    const bool pitched = s.nx != s.il.w;
    if (pitched) glPixelStorei(GL_UNPACK_ROW_LENGTH, s.il.w);
    const void* p = transfer_address(GL_PIXEL_UNPACK_BUFFER, s.il, s.offset);
    glDrawPixels(s.nx, s.ny, fmt.data_format, fmt.data_type, p);
    if (pitched) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// The rectangle's lower-left part into one slice, layer or face of the box's
// level, on the texture's own target; block textures take no copy.
struct frame_copy {
    const texture_common* t = nullptr;
    texture_level tl;
    int tx = 0, ty = 0, tz = 0, nx = 0, ny = 0;
};

bool frame_copy_of(const texture_all_subrect& dst, const output::base_subrect& src, frame_copy& out) {
    const texture_all* tex = dst.parent();
    if (!tex || !tex->holds() || !src.parent()) return false;
    const int id = tex->format();
    if (!pixel_types::is_assigned(id) || pixel_types::is_compressed_format(id)) return false;
    out.t = &common_of(*tex);
    if (!describe(*out.t, dst.mipmap_level(), out.tl)) return false;
    const texture_level& tl = out.tl;
    out.tx = dst.xoffset(), out.ty = dst.yoffset(), out.tz = dst.zoffset();
    if (out.tx < 0 || out.ty < 0 || out.tz < 0 || out.tx >= tl.w || out.ty >= tl.h || out.tz >= tl.d) return false;
    out.nx = std::min({src.xres(), dst.xres(), tl.w - out.tx});
    out.ny = std::min({src.yres(), dst.yres(), tl.h - out.ty});
    return out.nx > 0 && out.ny > 0;
}

void copy_frame(const frame_copy& c, const output::base_subrect& src) {
    const texture_level& tl = c.tl;
    bind_for_edit(*c.t);
    switch (tl.target) {
    case GL_TEXTURE_1D: glCopyTexSubImage1D(tl.target, tl.level, c.tx, src.x(), src.y(), c.nx); break;
    case GL_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_2D:
        glCopyTexSubImage2D(tl.target, tl.level, c.tx, c.ty, src.x(), src.y(), c.nx, c.ny);
        break;
    case GL_TEXTURE_CUBE_MAP:
        glCopyTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + unsigned(c.tz), tl.level, c.tx, c.ty, src.x(), src.y(),
                            c.nx, c.ny);
        break;
    default: glCopyTexSubImage3D(tl.target, tl.level, c.tx, c.ty, c.tz, src.x(), src.y(), c.nx, c.ny); break;
    }
}

}  // namespace

void array_all::download_all(memory::pool* pool, const texture_common& source, int id) {
    const int zres = source.zres() > 1 || source.zres() == -6 ? source.zres() : 1;
    const int levels = source.no_mipmap_levels();
    visit_pixel_type(id, [&](auto tag) {
        using T = typename decltype(tag)::type;
        const int x = std::max(1, source.xres()), y = std::max(1, source.yres());
        m_image = pool ? new array<T>(*pool, x, y, zres, levels, 0) : new array<T>(x, y, zres, levels, 0);
        m_format_id = id;
    });
    for (int l = 0; l < no_mipmap_levels(); ++l) {
        const array_all_subrect box = mipmap_level(l);
        if (!download(source, id, l, 0, 6, box)) zero_level(*this, l);
    }
}

void array_all_subrect::operator=(const texture_all_subrect& source) {
    const texture_all* t = source.parent();
    if (!t || !t->holds()) return;
    download(common_of(*t), t->format(), source.mipmap_level(), source.zoffset(), source.zres(), *this);
}

void array_all_subrect::operator=(const texture_all& source) { *this = source.subrect(); }

void array_all::operator=(const texture_all_subrect& source) { subrect() = source; }

void array_all::operator=(const texture_all& source) { subrect() = source.subrect(); }

void texture_all_subrect::operator=(const array_all_subrect& source) { upload(*this, source); }

texture_all::texture_all(const array_all& image) {
    const int id = image.format();
    visit_pixel_type(id, [&](auto tag) {
        using T = typename decltype(tag)::type;
        const int zres = image.is_cube_map() ? -6 : image.zres(0);
        m_held = new texture<T>(image.xres(0), image.yres(0), zres, image.no_mipmap_levels(), texture_flags_none);
        m_format = id;
    });
    if (m_held) *this = image;
}

void texture_all::operator=(const array_all& image) {
    if (!m_held || !image.holds()) return;
    // Boxes as large as anything: the clipping leaves what both levels hold,
    // every layer of an array texture included.
    constexpr int all = 1 << 30;
    const int levels = std::min(no_mipmap_levels(), image.no_mipmap_levels());
    for (int l = 0; l < levels; ++l) subrect(0, 0, 0, all, all, all, l) = image.subrect(0, 0, 0, all, all, all, l);
}

void texture_all::operator=(const array_all_subrect& box) {
    if (!m_held) return;
    const bool whole = box.xres() == std::max(1, m_held->xres()) && box.yres() == std::max(1, m_held->yres()) &&
                       box.zres() == (m_held->zres() == -6 ? 6 : std::max(1, m_held->zres()));
    subrect(0, 0, 0, box.xres(), box.yres(), box.zres(), whole ? 0 : box.mipmap_level()) = box;
}

}  // namespace Kelvo::OpenGL

namespace Kelvo::OpenGL {

void output::base_subrect::copy_to(const array_all_subrect& target) const {
    destination_span s;
    if (!span_of(*this, target, s)) return;
    m_parent->read_buffer();
    read_back(*this, s);
}

void array_all_subrect::operator=(const output::base_subrect& source) { source.copy_to(*this); }
void array_all_subrect::operator=(const output::base& source) { source.subrect().copy_to(*this); }
void array_all::operator=(const output::base_subrect& source) { source.copy_to(subrect()); }
void array_all::operator=(const output::base& source) { source.subrect().copy_to(subrect()); }

void output::base_subrect::copy_to(const texture_all_subrect& target) const {
    frame_copy c;
    if (!frame_copy_of(target, *this, c)) return;
    m_parent->read_buffer();
    copy_frame(c, *this);
}

void texture_all_subrect::operator=(const output::base_subrect& source) { source.copy_to(*this); }
void texture_all_subrect::operator=(const output::base& source) { source.subrect().copy_to(*this); }
void texture_all::operator=(const output::base_subrect& source) { source.copy_to(subrect()); }
void texture_all::operator=(const output::base& source) { source.subrect().copy_to(subrect()); }

void output::base_subrect::operator=(const array_all& source) { write_out(*this, source.subrect()); }
void output::base_subrect::operator=(const array_all_subrect& source) { write_out(*this, source); }
void output::base::operator=(const array_all& source) { write_out(subrect(), source.subrect()); }
void output::base::operator=(const array_all_subrect& source) { write_out(subrect(), source); }

}  // namespace Kelvo::OpenGL
