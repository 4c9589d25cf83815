#pragma once
// The typed texture of one pixel type, and its typed region. Every typed
// texture shares texture_common's layout and code; T only fixes the GL
// formats its storage gets and the unit its counts use.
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
};

template <class T>
struct texture_subrect {
    texture<T>* parent;
    int xres, yres, zres;
    int xoffset, yoffset, zoffset;
    int mipmap_level;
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
