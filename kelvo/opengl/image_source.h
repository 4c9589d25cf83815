#pragma once
// A CPU image as the pixel transfers see it, whatever its element type: the
// pixel-type id, the size of level 0 (zres -6 for a cube map), the level
// count, one storage entry per level (a CPU address, or an offset in the
// pool) and the pool. Typed images and array_all both reduce to it, so one
// body per direction serves every pixel type.
#include <cstdint>

namespace Kelvo::OpenGL {

namespace memory {
class pool;
}

namespace transfer {

struct image_source {
    int id = 0;
    int xres = 0, yres = 0, zres = 0;
    int levels = 0;
    const std::uint64_t* entries = nullptr;
    memory::pool* pool = nullptr;
};

// A box of one level: origin and size in pixels (block types too).
struct box {
    int x = 0, y = 0, z = 0;
    int xres = 0, yres = 0, zres = 0;
};

}  // namespace transfer
}  // namespace Kelvo::OpenGL
