#pragma once
// The typed texture of one pixel type, and its typed region. Every typed
// texture shares texture_common's layout and code; T only fixes the GL
// formats its storage gets and the unit its counts use. Uploads from typed
// images (array.h must be included to use them) are those of texture_all
// and texture_all_subrect, with T's transfer formats.
#include "kelvo/opengl/image_transfer.h"
#include "kelvo/opengl/texture_all.h"

namespace Kelvo::OpenGL {

template <class T>
class texture : public texture_common {
public:
    using pixel = T;
    static constexpr int id = T::id;

    // levels 0 or less: the full chain; texture_flags_external_storage in the
    // flags leaves the storage to the caller.
    texture(int xres, int yres, int zres, int levels, unsigned long flags)
        : texture_common(T::id, xres, yres, zres, levels, flags) {}

    int size(int level) const { return count(level, T::compressed); }

    // Every level from the image level of the same number, cut to what both
    // hold.
    void operator=(const array<T>& image) { transfer::upload_levels(*this, T::id, transfer::source_of(image)); }
    // A region into level 0 when it has the size of level 0, else into the
    // level of the region's number.
    void operator=(const array_subrect<T>& region) {
        if (region.parent)
            transfer::upload_box(*this, T::id, transfer::source_of(*region.parent), transfer::box_of(region),
                                 region.mipmap_level);
    }
};

template <class T>
struct texture_subrect {
    texture<T>* parent;
    int xres, yres, zres;
    int xoffset, yoffset, zoffset;
    int mipmap_level;

    // The image region into this region, cut to both and to what both levels
    // hold.
    void operator=(const array_subrect<T>& region) {
        if (parent && region.parent)
            transfer::upload(*parent, T::id, as_box(), mipmap_level, transfer::source_of(*region.parent),
                             transfer::box_of(region), region.mipmap_level);
    }
    // One whole level of the image into this region: level 0 when the
    // image's width or height is this region's, else the image level of this
    // region's number.
    void operator=(const array<T>& image) {
        if (parent) transfer::upload_image(*parent, T::id, as_box(), mipmap_level, transfer::source_of(image));
    }

private:
    transfer::box as_box() const { return {xoffset, yoffset, zoffset, xres, yres, zres}; }
};

template <class T>
texture_all::operator texture<T>&() {
    return static_cast<texture<T>&>(*m_held);
}

template <class T>
texture_all::operator const texture<T>&() const {
    return static_cast<const texture<T>&>(*m_held);
}

}  // namespace Kelvo::OpenGL
