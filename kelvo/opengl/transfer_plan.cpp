/*
 * Turns an image level, a texture level and the positions within them into offsets, strides and
 * call counts. describe comes first: it fills the image_level both planners read, in pixels for
 * bounds and in elements for addresses. plan_download insists that the image takes the texture
 * level whole, while plan_upload trims its box to fit. Both refuse by returning with ok still
 * false, when other fields may already be filled, so ok must be read first.
 */
#include "kelvo/opengl/transfer_plan.h"

#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/memory_pool.h"
#include "kelvo/opengl/pixel_types.h"

#include <algorithm>

namespace Kelvo::OpenGL::transfer {

namespace {

constexpr std::uint64_t no_memory = ~std::uint64_t(0);

// Rounds up, since a partly covered block is stored whole: 5 pixels need (5 + 3) / 4 = 2 blocks.
int units(int pixels, bool blocks) { return blocks ? (pixels + 3) / 4 : pixels; }
int level_res(int res, int level) {
    // The clamp keeps the shift below the width of a 32-bit int, past which C++ leaves it
    // undefined.
    const int r = res >> std::clamp(level, 0, 31);
    return r > 1 ? r : 1;
}

}  // namespace

bool describe(const image_source& image, int level, image_level& out) {
    if (!image.entries || !pixel_types::is_assigned(image.id)) return false;
    if (level < 0 || level >= image.levels) return false;
    out.entry = image.entries[level];
    if (out.entry == no_memory) return false;
    out.id = image.id;
    out.blocks = pixel_types::is_compressed_format(image.id);
    out.bytes = pixel_types::element_bytes(image.id);
    out.w = level_res(image.xres, level);
    out.h = level_res(image.yres, level);
    out.d = image.zres == -6 ? 6 : level_res(image.zres, level);
    out.ux = units(out.w, out.blocks);
    out.uy = units(out.h, out.blocks);
    out.pool = image.pool;
    // A 10 x 6 level of one slice in 8-byte blocks holds 3 * 2 * 1 * 8 = 48 bytes.
    out.level_bytes = std::uint64_t(out.ux) * std::uint64_t(out.uy) * std::uint64_t(out.d) * std::uint64_t(out.bytes);
    return true;
}

memory_path memory_path_of(const image_level& image, unsigned int target) {
    if (!image.pool) return memory_path::heap;
    return image.pool->bindable(target) ? memory_path::pool_buffer : memory_path::pool_mapping;
}

download_plan plan_download(int texture_id, const image_level& il, const texture_level& tl, int ox, int oy, int oz,
                            int first_face, int face_count) {
    download_plan p;
    if (!pixel_types::is_assigned(texture_id)) return p;
    if (ox < 0 || oy < 0 || oz < 0 || ox >= il.w || oy >= il.h || oz >= il.d) return p;

    const bool cube = tl.target == GL_TEXTURE_CUBE_MAP;
    int faces = 1, depth = tl.d, face0 = 0;
    if (cube) {
        face0 = std::max(0, first_face);
        // Summed in 64 bits so that a huge count cannot overflow; first face 4 with count 6 ends
        // at 6, leaving 2 faces.
        const int end = int(std::min<long long>(6, (long long)first_face + face_count));
        faces = end - face0;
        depth = 1;
        if (faces <= 0) return p;
    }
    p.blocks = pixel_types::is_compressed_format(texture_id);
    p.reads = faces;
    p.first_target = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + unsigned(face0) : tl.target;
    p.offset = il.offset_of(ox, oy, oz);
    p.stride = std::uint64_t(il.ux) * std::uint64_t(il.uy) * std::uint64_t(il.bytes);
    std::uint64_t span = 0;
    if (p.blocks) {
        // The compressed bytes land unchanged, one run per read.
        if (tl.target == GL_TEXTURE_1D) return p;
        const int tbytes = pixel_types::element_bytes(texture_id);
        if (il.blocks && il.bytes != tbytes) return p;
        span = std::uint64_t(units(tl.w, true)) * std::uint64_t(units(tl.h, true)) * std::uint64_t(depth) *
               std::uint64_t(tbytes);
        for (int i = 0; i < faces; ++i) {
            if (oz + i >= il.d) return p;
            if (il.offset_of(ox, oy, oz + i) + span > il.level_bytes) return p;
        }
    } else {
        if (il.blocks) return p;
        if (ox + tl.w > il.w || oy + tl.h > il.h || oz + depth * faces > il.d) return p;
        p.row_length = tl.w == il.w ? 0 : il.w;
        p.image_height = tl.h == il.h ? 0 : il.h;
        // Ends at the last pixel written, not at the end of its row: a 4 x 2 level in a 10 wide
        // image of 4-byte elements spans (10 + 4) * 4 = 56 bytes.
        span = ((std::uint64_t(depth - 1) * std::uint64_t(il.h) + std::uint64_t(tl.h - 1)) * std::uint64_t(il.w) +
                std::uint64_t(tl.w)) *
               std::uint64_t(il.bytes);
    }
    p.end = il.offset_of(ox, oy, oz + faces - 1) + span;
    p.ok = true;
    return p;
}

upload_plan plan_upload(int tid, const image_level& il, const texture_level& tl, const box& to, const box& from) {
    upload_plan p;
    if (!pixel_types::is_assigned(tid)) return p;
    const int tx = to.x, ty = to.y, tz = to.z, ox = from.x, oy = from.y, oz = from.z;
    if (tx < 0 || ty < 0 || tz < 0 || ox < 0 || oy < 0 || oz < 0) return p;
    // The inner min turns an origin past the edge into zero room, which is refused below. Boxes 16
    // wide at x 60 of a 64 wide level are cut to 4.
    const int nx = std::min({to.xres, from.xres, tl.w - std::min(tx, tl.w), il.w - std::min(ox, il.w)});
    const int ny = std::min({to.yres, from.yres, tl.h - std::min(ty, tl.h), il.h - std::min(oy, il.h)});
    const int nz = std::min({to.zres, from.zres, tl.d - std::min(tz, tl.d), il.d - std::min(oz, il.d)});
    if (nx <= 0 || ny <= 0 || nz <= 0) return p;

    const bool cube = tl.target == GL_TEXTURE_CUBE_MAP;  // faces: one call each
    p.nx = nx, p.ny = ny, p.nz = nz;
    p.calls = cube ? nz : 1;
    p.depth = cube ? 1 : nz;
    p.blocks = pixel_types::is_compressed_format(tid);
    p.first_target = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + unsigned(tz) : tl.target;
    p.z = cube ? 0 : tz;
    p.offset = il.offset_of(ox, oy, oz);
    p.stride = std::uint64_t(il.ux) * std::uint64_t(il.uy) * std::uint64_t(il.bytes);
    if (p.blocks) {
        // Whole blocks only, read as one run of the image's storage per call.
        if (!il.blocks || il.bytes != pixel_types::element_bytes(tid) || tl.target == GL_TEXTURE_1D) return p;
        // One test for four origins: a low bit set in any of them survives the or, so a single x
        // of 6 refuses the plan.
        if ((tx | ty | ox | oy) & 3) return p;
        // A partial block may only end at the texture's edge: 2 pixels at x 8 of a 10 wide level
        // pass, 2 at x 0 do not.
        if ((nx & 3) && tx + nx != tl.w) return p;
        if ((ny & 3) && ty + ny != tl.h) return p;
        const int bx = units(nx, true), by = units(ny, true);
        // Each call reads one unbroken run, so several block rows must fill the image's rows, and
        // several slices must fill its slices; a single block row may be narrower.
        if (by > 1 && bx != il.ux) return p;
        if (p.depth > 1 && (bx != il.ux || by != il.uy)) return p;
        p.image_size = std::uint64_t(bx) * std::uint64_t(by) * std::uint64_t(p.depth) * std::uint64_t(il.bytes);
        for (int i = 0; i < p.calls; ++i)
            if (il.offset_of(ox, oy, oz + i) + p.image_size > il.level_bytes) return p;
    } else {
        if (il.blocks) return p;
        p.row_length = nx == il.w ? 0 : il.w;
        p.image_height = ny == il.h ? 0 : il.h;
    }
    p.ok = true;
    return p;
}

}  // namespace Kelvo::OpenGL::transfer
