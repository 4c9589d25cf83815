#pragma once
// Motion between two grey pictures as a similarity transform: pixel (x, y) of
// A lies at (e x - s y + tx, s x + e y + ty) in B. Gauss-Newton on the
// intensity differences; the lowest-energy parameters are kept.
#include "kelvo/bitmaps/bitmap.h"
#include "vision/export.h"

namespace Zurudezave::Optic::motion {

struct ZURUDEZAVE_OPTIC_API estimation {
    // Iteration stops when a step moves no picture point by more than this
    // many pixels, or after max_iterations steps.
    static const float min_motion;
    static const int max_iterations;

    estimation() = default;
    estimation(const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>& a,
               const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>& b)
    {
        (*this)(a, b);
    }

    // A is the reference, B the moved picture (at least as large as A). With
    // ZAV_OPTIC_DEBUG_DIR set, each iteration writes its difference picture
    // there (motion_NN.png) and its energy to standard output.
    void operator()(const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>& a,
                    const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>& b);

    float e() const { return m_e; }
    float s() const { return m_s; }
    float tx() const { return m_tx; }
    float ty() const { return m_ty; }
    // Half the sum of squared differences at the kept parameters.
    float energy() const { return m_energy; }
    int iterations() const { return m_iterations; }

private:
    float m_e = 1.0f, m_s = 0.0f, m_tx = 0.0f, m_ty = 0.0f;
    float m_energy = 0.0f;
    int m_iterations = 0;
};

}  // namespace Zurudezave::Optic::motion
