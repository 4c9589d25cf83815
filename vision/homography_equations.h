#pragma once
// The homography fitter's normal equations from weighted point pairs.
#include <algorithm>
#include <utility>

#include "vision/export.h"

namespace Zurudezave::Optic {

struct ZURUDEZAVE_OPTIC_API perspective {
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
};

}  // namespace Zurudezave::Optic
