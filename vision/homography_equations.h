#pragma once
// The homography fitter: normal equations of weighted point pairs, solved
// into a 3 x 3 matrix whose last entry is 1 whenever it is converted.
#include <algorithm>
#include <utility>

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>

#include "vision/export.h"

namespace Zurudezave::Optic {

struct ZURUDEZAVE_OPTIC_API perspective {
    // Column-major (m_a[c][r] is row r of column c); only the lower triangle
    // is summed and read.
    double m_a[8][8];
    double m_b[8];

    perspective() { reset(); }
    perspective(const perspective&) = default;
    perspective(perspective&&) = default;
    perspective& operator=(const perspective&) = default;
    // A move exchanges the two systems.
    perspective& operator=(perspective&& other) noexcept
    {
        std::swap(m_a, other.m_a);
        std::swap(m_b, other.m_b);
        return *this;
    }
    void reset()
    {
        std::fill(&m_a[0][0], &m_a[0][0] + 64, 0.0);
        std::fill(m_b, m_b + 8, 0.0);
    }
    // pair.first is the point, pair.second its image.
    void add(float weight, const std::pair<glm::vec2, glm::vec2>& pair);
    void operator+=(const std::pair<glm::vec2, glm::vec2>& pair) { add(1.0f, pair); }
    // Row form [[h0, h1, h2], [h3, h4, h5], [h6, h7, 1]]; pivots at or below the
    // smallest normal double give zero components.
    operator glm::mat3() const;
};

}  // namespace Zurudezave::Optic
