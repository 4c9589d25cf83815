// The texture requests of the frame-buffer cache.
#include "kelvo/opengl/memory_target.h"

#include "kelvo/opengl/texture_all.h"

#include <array>
#include <vector>

namespace Kelvo::OpenGL::memory {

// Turns each region into a surface record, has the textures validated, then leaves placement to
// assign. Only the first region decides the size and format looked for; the others are not
// compared with it.
std::uint64_t target::alloc(const texture_all_subrect* regions, int count) {
    // A region of no texture attaches the empty texture's GL object, which
    // has no shape to attach: its slot is claimed without a GL call.
    static const texture_all empty;
    std::vector<surface> s(std::size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) {
        const texture_all* parent = regions[i].parent();
        // The static's address is the same in each call, so find recognises it: two regions of no
        // texture with the same z offset share one slot.
        const texture_base& t = parent ? static_cast<const texture_base&>(*parent) : static_cast<const texture_base&>(empty);
        s[std::size_t(i)] = {&t, nullptr, t.texture_info().target, t.texture_info().texture_name, regions[i].zoffset()};
    }
    for (const surface& one : s) one.texture->validate_texture(false);
    if (count <= 0) return assign(nullptr, 0, 0, 0, 0);
    // Reached only with at least one region, so regions[0] exists. If it has no texture, its own
    // size is still used, with 0 as the format.
    const texture_all* first = regions[0].parent();
    return assign(s.data(), count, regions[0].xres(), regions[0].yres(), first ? first->pixel_internal_format() : 0u);
}

#define KELVO_R texture_all_subrect
std::uint64_t target::alloc(KELVO_R r1) { return alloc(&r1, 1); }
// The temporary array lives until the end of the full expression, so data() stays valid during the
// call. Nothing keeps a pointer to the regions afterwards, only to their textures.
std::uint64_t target::alloc(KELVO_R r1, KELVO_R r2) { return alloc(std::array<KELVO_R, 2>{r1, r2}.data(), 2); }
std::uint64_t target::alloc(KELVO_R r1, KELVO_R r2, KELVO_R r3) {
    return alloc(std::array<KELVO_R, 3>{r1, r2, r3}.data(), 3);
}
std::uint64_t target::alloc(KELVO_R r1, KELVO_R r2, KELVO_R r3, KELVO_R r4) {
    return alloc(std::array<KELVO_R, 4>{r1, r2, r3, r4}.data(), 4);
}
std::uint64_t target::alloc(KELVO_R r1, KELVO_R r2, KELVO_R r3, KELVO_R r4, KELVO_R r5) {
    return alloc(std::array<KELVO_R, 5>{r1, r2, r3, r4, r5}.data(), 5);
}
std::uint64_t target::alloc(KELVO_R r1, KELVO_R r2, KELVO_R r3, KELVO_R r4, KELVO_R r5, KELVO_R r6) {
    return alloc(std::array<KELVO_R, 6>{r1, r2, r3, r4, r5, r6}.data(), 6);
}
std::uint64_t target::alloc(KELVO_R r1, KELVO_R r2, KELVO_R r3, KELVO_R r4, KELVO_R r5, KELVO_R r6, KELVO_R r7) {
    return alloc(std::array<KELVO_R, 7>{r1, r2, r3, r4, r5, r6, r7}.data(), 7);
}
std::uint64_t target::alloc(KELVO_R r1, KELVO_R r2, KELVO_R r3, KELVO_R r4, KELVO_R r5, KELVO_R r6, KELVO_R r7,
                            KELVO_R r8) {
    return alloc(std::array<KELVO_R, 8>{r1, r2, r3, r4, r5, r6, r7, r8}.data(), 8);
}
#undef KELVO_R

}  // namespace Kelvo::OpenGL::memory
