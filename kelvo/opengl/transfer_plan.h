#pragma once
// What a pixel transfer between one level of a CPU image and one level of a
// texture will do, worked out before any GL call: whether it may run at all,
// how many texels it moves, the pixel-store values it sets, the byte offset
// in the image level where each GL call reads or writes, and where the bytes
// come from. image_transfer.cpp carries these plans out; they are pure, so
// every shape can be checked without GL.
//
// Offsets and sizes count pixels, also for block types; a block image
// addresses its storage in 4 x 4 blocks, so pixel offsets are divided by 4
// there.
#include "kelvo/opengl/image_source.h"

#include <cstdint>

namespace Kelvo::OpenGL::transfer {

// One level of a CPU image as a transfer sees it.
struct image_level {
    int id = 0;
    bool blocks = false;
    int bytes = 0;            // per element, or per 4 x 4 block
    int w = 0, h = 0, d = 0;  // pixels and slices (6 faces for a cube map)
    int ux = 0, uy = 0;       // elements per row, rows per slice
    std::uint64_t entry = 0;
    memory::pool* pool = nullptr;
    std::uint64_t level_bytes = 0;

    // Byte offset of pixel (x, y, z) in the level.
    std::uint64_t offset_of(int x, int y, int z) const {
        const std::uint64_t bx = std::uint64_t(blocks ? x / 4 : x), by = std::uint64_t(blocks ? y / 4 : y);
        return ((std::uint64_t(z) * std::uint64_t(uy) + by) * std::uint64_t(ux) + bx) * std::uint64_t(bytes);
    }
};

// False for an image without a pixel type, a level it lacks or one without
// memory.
bool describe(const image_source& image, int level, image_level& out);

// One level of a texture as GL holds it: layers of array textures do not
// shrink with the level; a cube map has six faces of one slice.
struct texture_level {
    unsigned int target = 0, name = 0;
    int level = 0;
    int w = 0, h = 0, d = 0;
};

// Where the bytes of a transfer on `target` (GL_PIXEL_PACK_BUFFER or
// GL_PIXEL_UNPACK_BUFFER) live: CPU memory, the pool's buffer bound to that
// target (the GL call takes an offset), or the pool's mapping, for pools
// that cannot be bound there (the GL call takes a CPU address, with no
// buffer bound).
enum class memory_path { heap, pool_buffer, pool_mapping };
memory_path memory_path_of(const image_level& image, unsigned int target);

// A whole texture level (for a cube map the faces first .. first + count - 1)
// into an image level from pixel (x, y, z). GL writes whole levels, so a
// level the image cannot take from there is refused (ok false). Pixels set
// the pack row length and image height to the image level's pitch (0 where
// the texture level is as wide or as high), every time; the origin is in the
// offset, never in skip values, and the alignment stays 1.
struct download_plan {
    bool ok = false;
    bool blocks = false;  // the texture's compressed blocks, as stored
    int row_length = 0, image_height = 0;
    int reads = 0;                // one per cube face, else one
    unsigned int first_target = 0;  // faces follow it
    std::uint64_t offset = 0;     // where the first read starts
    std::uint64_t stride = 0;     // from one read's start to the next
    std::uint64_t end = 0;        // one past the last byte the last read writes
};
download_plan plan_download(int texture_id, const image_level& image, const texture_level& texture, int x, int y,
                            int z, int first_face, int face_count);

// An image box into a texture box, cut to both boxes and to what both levels
// hold from their origins. Block types move whole blocks from one run of the
// image's storage per call and need offsets on block edges.
struct upload_plan {
    bool ok = false;
    bool blocks = false;
    int nx = 0, ny = 0, nz = 0;  // texels written
    int calls = 0, depth = 0;    // one call per cube face; slices per call
    int row_length = 0, image_height = 0;
    unsigned int first_target = 0;  // faces follow it
    int z = 0;                      // the z offset the calls pass (0 for faces)
    std::uint64_t offset = 0;       // where the first call reads
    std::uint64_t stride = 0;       // from one call's start to the next
    std::uint64_t image_size = 0;   // bytes of one call's blocks
};
upload_plan plan_upload(int texture_id, const image_level& image, const texture_level& texture, const box& to,
                        const box& from);

}  // namespace Kelvo::OpenGL::transfer
