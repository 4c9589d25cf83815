#pragma once
// Places rectangles inside a fixed area, greedily next to those already
// placed, at the spot that keeps the occupied bounding box fullest, and takes
// them back by their corner. Pure bookkeeping: no GL call.
#include "kelvo/opengl/export.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

namespace Kelvo::OpenGL::memory {

class KELVO_OPENGL_API alloc_2d {
public:
    explicit alloc_2d(glm::ivec2 maximum);
    alloc_2d(const alloc_2d&) = default;
    alloc_2d& operator=(const alloc_2d&) = default;
    ~alloc_2d() = default;

    // The corner of a rectangle of at least `size`, its corner and size on
    // the `alignment` grid (powers of two), or fail() when none fits.
    const glm::ivec2 alloc(glm::ivec2 size, glm::ivec2 alignment);
    // Removes the rectangle whose corner is `position`; none: nothing.
    void free(glm::ivec2 position);
    static const glm::ivec2 fail() { return {0x0FFFFFFF, 0x0FFFFFFF}; }
    const glm::ivec2 size() const { return m_extent; }
    // Placed area over the bounding box; NaN while nothing is placed.
    float usage_ratio() const;
    float waste_ratio() const { return 1.0f - usage_ratio(); }

private:
    bool is_possible(glm::ivec4 rect) const;

    glm::ivec2 m_maximum;
    glm::ivec2 m_extent{0};
    std::uint32_t m_used_area = 0;
    // Element 0 is an empty rectangle at the origin: it seeds the first
    // placement's candidates and is never handed out or removed.
    std::vector<glm::ivec4> m_rects;
};

}  // namespace Kelvo::OpenGL::memory
