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
#include "kelvo/opengl/image_transfer.h"

#include "kelvo/opengl/array_all.h"
#include "kelvo/opengl/device.h"
#include "kelvo/opengl/device_state.h"
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/output.h"
#include "kelvo/opengl/pixel_formats.h"
#include "kelvo/opengl/texture.h"
#include "kelvo/opengl/transfer_plan.h"

#include <algorithm>
#include <cstring>

namespace Kelvo::OpenGL {

namespace {

using box_of = transfer::box;
using transfer::download_plan;
using transfer::image_level;
using transfer::image_source;
using transfer::memory_path;
using transfer::texture_level;
using transfer::upload_plan;

image_source source_of(const array_all& image) {
    image_source s;
    if (!image.holds()) return s;
    visit_pixel_type(image.format(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        const array<T>& a = image;
        s = {T::id, a.xres(), a.yres(), a.zres(), a.no_mipmap_levels(), a.level_entries(), a.pool()};
    });
    return s;
}

// The data pointer of the next GL call on `target`: a CPU address with no
// buffer bound there, or the pool's offset with its buffer bound. False when
// a pool that cannot be bound there has no mapping to hand out.
bool transfer_address(unsigned int target, const image_level& l, std::uint64_t offset, void*& out) {
    if (glBindBuffer) glBindBuffer(target, 0);
    switch (transfer::memory_path_of(l, target)) {
    case memory_path::heap: out = reinterpret_cast<void*>(std::uintptr_t(l.entry + offset)); return true;
    case memory_path::pool_buffer: out = l.pool->bind(target, l.entry + offset); return true;
    case memory_path::pool_mapping: out = l.pool->bind(target, l.entry + offset); return out != nullptr;
    }
    return false;
}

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
// - 1) into the image's level `image_level_number` from pixel (x, y, z).
// False, with no GL call, when the image level cannot hold it or the types
// cannot meet.
bool download(const texture_common& t, int texture_id, int level, int first_face, int face_count,
              const image_source& image, int image_level_number, int x, int y, int z) {
    image_level il;
    texture_level tl;
    if (!transfer::describe(image, image_level_number, il) || !describe(t, level, tl)) return false;
    const download_plan plan = transfer::plan_download(texture_id, il, tl, x, y, z, first_face, face_count);
    if (!plan.ok) return false;
    if (!plan.blocks) {
        glPixelStorei(GL_PACK_ROW_LENGTH, plan.row_length);
        glPixelStorei(GL_PACK_IMAGE_HEIGHT, plan.image_height);
    }
    // The direct calls of this GL refuse face targets: faces go through the
    // bound texture.
    const bool cube = tl.target == GL_TEXTURE_CUBE_MAP;
    const pixel_types::gl_triple fmt = pixel_types::transfer_formats_of(il.id);
    bool bound = false;
    for (int i = 0; i < plan.reads; ++i) {
        const unsigned int target = plan.first_target + unsigned(cube ? i : 0);
        void* p = nullptr;
        if (!transfer_address(GL_PIXEL_PACK_BUFFER, il, plan.offset + std::uint64_t(i) * plan.stride, p)) break;
        if (!cube && (plan.blocks ? glGetCompressedTextureImageEXT != nullptr : glGetTextureImageEXT != nullptr)) {
            if (plan.blocks)
                glGetCompressedTextureImageEXT(tl.name, target, level, p);
            else
                glGetTextureImageEXT(tl.name, target, level, fmt.data_format, fmt.data_type, p);
            continue;
        }
        if (!bound) bind_for_edit(t);
        bound = true;
        if (plan.blocks)
            glGetCompressedTexImage(target, level, p);
        else
            glGetTexImage(target, level, fmt.data_format, fmt.data_type, p);
    }
    return true;
}

// Zeroes a level the GL could not fill, so that no heap garbage is handed out.
void zero_level(const image_source& image, int level) {
    image_level il;
    if (!transfer::describe(image, level, il) || il.level_bytes == 0) return;
    void* p = il.pool ? il.pool->map(il.entry) : reinterpret_cast<void*>(std::uintptr_t(il.entry));
    if (p) std::memset(p, 0, std::size_t(il.level_bytes));
}

// The image box of level `level` into the texture box, clipped to both levels.
void upload_to(const texture_common& t, int tid, const box_of& to, int to_level, const image_source& src,
               const box_of& from, int level) {
    image_level il;
    texture_level tl;
    if (!transfer::describe(src, level, il) || !describe(t, to_level, tl)) return;
    const upload_plan plan = transfer::plan_upload(tid, il, tl, to, from);
    if (!plan.ok) return;
    glPixelStorei(GL_UNPACK_ROW_LENGTH, plan.row_length);
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, plan.image_height);

    const bool cube = tl.target == GL_TEXTURE_CUBE_MAP;  // faces: bound, as for downloads
    const pixel_types::gl_triple fmt = pixel_types::transfer_formats_of(il.id);
    const unsigned int internal = pixel_types::internal_format(tid);
    const GLsizei size = GLsizei(plan.image_size);
    const int tx = to.x, ty = to.y, z = plan.z, nx = plan.nx, ny = plan.ny, depth = plan.depth;
    bool bound = false;
    auto bind = [&] {
        if (!bound) bind_for_edit(t);
        bound = true;
    };
    for (int i = 0; i < plan.calls; ++i) {
        const unsigned int target = plan.first_target + unsigned(cube ? i : 0);
        void* p = nullptr;
        if (!transfer_address(GL_PIXEL_UNPACK_BUFFER, il, plan.offset + std::uint64_t(i) * plan.stride, p)) break;
        const bool three = target == GL_TEXTURE_3D || target == GL_TEXTURE_2D_ARRAY;
        if (plan.blocks) {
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
    // Draws and whole-level uploads take rows and images back to back.
    if (plan.row_length) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (plan.image_height) glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
}

box_of box_of_region(const texture_all_subrect& r) {
    return {r.xoffset(), r.yoffset(), r.zoffset(), r.xres(), r.yres(), r.zres()};
}
box_of box_of_region(const array_all_subrect& r) {
    return {r.xoffset(), r.yoffset(), r.zoffset(), r.xres(), r.yres(), r.zres()};
}

void upload(const texture_all_subrect& dst, const image_source& src, const box_of& from, int level) {
    const texture_all* tex = dst.parent();
    if (!tex || !tex->holds()) return;
    upload_to(common_of(*tex), tex->format(), box_of_region(dst), dst.mipmap_level(), src, from, level);
}

void upload(const texture_all_subrect& dst, const array_all_subrect& src) {
    if (!src.parent()) return;
    upload(dst, source_of(*src.parent()), box_of_region(src), src.mipmap_level());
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

bool span_of(const output::base_subrect& region, const image_source& image, const box_of& box, int level,
             destination_span& out) {
    if (!region.parent()) return false;
    if (!transfer::describe(image, level, out.il) || out.il.blocks) return false;
    const image_level& il = out.il;
    const int ox = box.x, oy = box.y, oz = box.z;
    if (ox < 0 || oy < 0 || oz < 0 || ox >= il.w || oy >= il.h || oz >= il.d) return false;
    out.nx = std::min({region.xres(), box.xres, il.w - ox});
    out.ny = std::min({region.yres(), box.yres, il.h - oy});
    if (out.nx <= 0 || out.ny <= 0) return false;
    out.offset = il.offset_of(ox, oy, oz);
    return true;
}

// One glReadPixels of the region's lower-left part into the box, rows a
// level's width apart.
void read_pixels(const output::base_subrect& region, const destination_span& s) {
    const pixel_types::gl_triple fmt = pixel_types::transfer_formats_of(s.il.id);
    glPixelStorei(GL_PACK_ROW_LENGTH, s.nx == s.il.w ? 0 : s.il.w);
    void* p = nullptr;
    if (!transfer_address(GL_PIXEL_PACK_BUFFER, s.il, s.offset, p)) return;
    glReadPixels(region.x(), region.y(), s.nx, s.ny, fmt.data_format, fmt.data_type, p);
}

// glDrawPixels takes no integer formats: integer pixels go into a texture
// of their own type and from there through a frame-buffer blit, which moves
// them unchanged. The blit leaves nothing bound for reading; the device's
// record of that binding says so.
void write_out_integers(const output::base_subrect& region, const image_source& image, const box_of& box,
                        int level, const destination_span& s) {
    if (!glBlitFramebuffer || !glGenFramebuffers || !glFramebufferTexture) return;
    texture_all staging(s.il.id, s.nx, s.ny, 1, 1, 0);
    if (!staging.holds()) return;
    upload(staging.subrect(), image, box_of{box.x, box.y, box.z, s.nx, s.ny, 1}, level);
    const output::base* to = region.parent();
    if (!to->is_active()) to->begin();
    GLuint frame_buffer = 0;
    glGenFramebuffers(1, &frame_buffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_buffer);
    glFramebufferTexture(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, staging.texture_info().texture_name, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(0, 0, s.nx, s.ny, region.x(), region.y(), region.x() + s.nx, region.y() + s.ny,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &frame_buffer);
    if (device_state* state = device::p_current_state()) state->m_read_frame_buffer = 0;
}

// One glDrawPixels at the region's corner; the row length goes back to 0,
// which every other transfer expects.
void draw(const output::base_subrect& region, const image_source& image, const box_of& box, int level) {
    destination_span s;
    if (!span_of(region, image, box, level, s)) return;
    if (pixel_types::geometry_of(s.il.id).integer) return write_out_integers(region, image, box, level, s);
    if (!glWindowPos2i) return;
    const output::base* to = region.parent();
    if (!to->is_active()) to->begin();
    glWindowPos2i(region.x(), region.y());
    const pixel_types::gl_triple fmt = pixel_types::transfer_formats_of(s.il.id);
    const bool pitched = s.nx != s.il.w;
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitched ? s.il.w : 0);
    void* p = nullptr;
    if (transfer_address(GL_PIXEL_UNPACK_BUFFER, s.il, s.offset, p))
        glDrawPixels(s.nx, s.ny, fmt.data_format, fmt.data_type, p);
    if (pitched) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// The whole rectangle into one slice, layer or face of the box's level from
// the box's origin, cut only to what the level holds from there, on the
// texture's own target; block textures take no copy.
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
    out.nx = std::min(src.xres(), tl.w - out.tx);
    out.ny = std::min(src.yres(), tl.h - out.ty);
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

// Boxes as large as anything: the clipping leaves what both levels hold,
// every layer of an array texture included.
constexpr int all_of_it = 1 << 30;
constexpr box_of everything{0, 0, 0, all_of_it, all_of_it, all_of_it};

void draw_box(const output::base_subrect& region, const array_all_subrect& box) {
    if (box.parent()) draw(region, source_of(*box.parent()), box_of_region(box), box.mipmap_level());
}

}  // namespace

// The engine, on images described by their image_source.

void transfer::download_levels(const texture_common& texture, int texture_id, const image_source& image) {
    for (int l = 0; l < image.levels; ++l)
        if (!download(texture, texture_id, l, 0, 6, image, l, 0, 0, 0)) zero_level(image, l);
}

void transfer::upload(const texture_common& texture, int texture_id, const box& to, int to_level,
                      const image_source& image, const box& from, int level) {
    upload_to(texture, texture_id, to, to_level, image, from, level);
}

void transfer::upload_levels(const texture_common& texture, int texture_id, const image_source& image) {
    const int levels = std::min(texture.no_mipmap_levels(), image.levels);
    for (int l = 0; l < levels; ++l) upload_to(texture, texture_id, everything, l, image, everything, l);
}

void transfer::upload_box(const texture_common& texture, int texture_id, const image_source& image,
                          const box& from, int level) {
    const bool whole = from.xres == std::max(1, texture.xres()) && from.yres == std::max(1, texture.yres()) &&
                       from.zres == (texture.zres() == -6 ? 6 : std::max(1, texture.zres()));
    upload_to(texture, texture_id, box{0, 0, 0, from.xres, from.yres, from.zres}, whole ? 0 : level, image, from,
              level);
}

void transfer::upload_image(const texture_common& texture, int texture_id, const box& to, int to_level,
                            const image_source& image) {
    // One matching side is enough: a row of a 1D texture has the height of
    // every level of a one-row image.
    const bool level_0 = std::max(1, image.xres) == to.xres || std::max(1, image.yres) == to.yres;
    upload_to(texture, texture_id, to, to_level, image, everything, level_0 ? 0 : to_level);
}

void transfer::read_back(const output::base_subrect& region, const image_source& image, const box& to, int level) {
    destination_span s;
    if (!span_of(region, image, to, level, s)) return;
    region.parent()->read_buffer();
    read_pixels(region, s);
}

void transfer::read_back(const output::base& destination, const image_source& image, const box& to, int level) {
    read_back(destination.subrect(), image, to, level);
}

void transfer::write_out(const output::base_subrect& region, const image_source& image, const box& from,
                         int level) {
    draw(region, image, from, level);
}

// Run-time typed images and textures: the same engine, after the gates of
// their pixel-type ids.

void array_all_subrect::operator=(const texture_all_subrect& source) {
    const texture_all* t = source.parent();
    if (!t || !t->holds() || !m_parent) return;
    download(common_of(*t), t->format(), source.mipmap_level(), source.zoffset(), source.zres(),
             source_of(*m_parent), m_mipmap_level, m_xoffset, m_yoffset, m_zoffset);
}

void array_all_subrect::operator=(const texture_all& source) { *this = source.subrect(); }

void array_all::operator=(const texture_all_subrect& source) { subrect() = source; }

void array_all::operator=(const texture_all& source) { subrect() = source.subrect(); }

void texture_all_subrect::operator=(const array_all_subrect& source) { upload(*this, source); }

void texture_all_subrect::operator=(const array_all& source) {
    if (!m_parent || !m_parent->holds() || !source.holds()) return;
    transfer::upload_image(common_of(*m_parent), m_parent->format(), box_of_region(*this), m_mipmap_level,
                           source_of(source));
}

texture_all::texture_all(const array_all& image) { create(source_of(image), texture_flags_none); }

void texture_all::create(const image_source& image, unsigned long flags) {
    if (!image.entries) return;
    visit_pixel_type(image.id, [&](auto tag) {
        using T = typename decltype(tag)::type;
        const int zres = image.zres == -6 ? -6 : std::max(1, image.zres);
        m_held = new texture<T>(std::max(1, image.xres), std::max(1, image.yres), zres, image.levels, flags);
        m_format = image.id;
    });
    if (m_held) transfer::upload_levels(*m_held, m_format, image);
}

void texture_all::create(const image_source& image, const box_of& b, int level, unsigned long flags) {
    // GL has no texture of no texels, and faces of a cube map are square.
    if (!image.entries || b.xres < 1 || b.yres < 1 || b.zres < 1) return;
    visit_pixel_type(image.id, [&](auto tag) {
        using T = typename decltype(tag)::type;
        const bool cube = image.zres == -6 && b.zres == 6 && b.xres == b.yres;
        m_held = new texture<T>(b.xres, b.yres, cube ? -6 : b.zres, 1, flags);
        m_format = image.id;
    });
    if (m_held) upload(subrect(0, 0, 0, b.xres, b.yres, b.zres, 0), image, b, level);
}

void texture_all::operator=(const array_all& image) {
    if (!m_held || !image.holds()) return;
    transfer::upload_levels(*m_held, m_format, source_of(image));
}

void texture_all::operator=(const array_all_subrect& box) {
    if (!m_held || !box.parent()) return;
    transfer::upload_box(*m_held, m_format, source_of(*box.parent()), box_of_region(box), box.mipmap_level());
}

void output::base_subrect::copy_to(const array_all_subrect& target) const {
    if (target.parent())
        transfer::read_back(*this, source_of(*target.parent()), box_of_region(target), target.mipmap_level());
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

void output::base_subrect::operator=(const array_all& source) { draw_box(*this, source.subrect()); }
void output::base_subrect::operator=(const array_all_subrect& source) { draw_box(*this, source); }
void output::base::operator=(const array_all& source) { draw_box(subrect(), source.subrect()); }
void output::base::operator=(const array_all_subrect& source) { draw_box(subrect(), source); }

}  // namespace Kelvo::OpenGL
