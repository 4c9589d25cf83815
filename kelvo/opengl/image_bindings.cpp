// CPU images of a run-time pixel type bound to program variables: one switch
// over the image's pixel type, then the typed binding of that type, which
// binds plain types as typed data and packed and block types as bytes.
#include "kelvo/opengl/array_all.h"
#include "kelvo/opengl/program_variables.h"

namespace Kelvo::OpenGL::program {

void variables::var::operator=(const array_all_subrect& box) {
    const array_all* image = box.parent();
    if (!image || !image->holds()) return;
    const int level = box.mipmap_level();
    if (level < 0 || level >= image->no_mipmap_levels()) return;
    // The typed bindings cut the length to the level; the origin must lie in it.
    const int depth = image->zres(level);  // six for a cube map
    if (box.xoffset() < 0 || box.yoffset() < 0 || box.zoffset() < 0 || box.xoffset() >= image->xres(level) ||
        box.yoffset() >= image->yres(level) || box.zoffset() >= depth)
        return;
    if (box.xres() <= 0 || box.yres() <= 0 || box.zres() <= 0) return;
    visit_pixel_type(image->format(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        const array<T>& typed = *image;
        *this = array_subrect<T>{const_cast<array<T>*>(&typed), box.xres(),    box.yres(),    box.zres(),
                                 box.xoffset(),                 box.yoffset(), box.zoffset(), level};
    });
}

void variables::var::operator=(const array_all& image) { *this = image.subrect(); }

}  // namespace Kelvo::OpenGL::program
