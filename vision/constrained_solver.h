#pragma once
// Blend weights 0..255 for a set of BGRA images whose weighted sum comes
// closest to a target over blue, green and red, and optionally the blend drawn
// on a base image. Only whole groups of four pixels of each row take part.
#include "kelvo/bitmaps/bitmap.h"
#include "vision/export.h"

namespace Zurudezave::Optic {

// Throws std::bad_alloc for a negative count or when the working matrix cannot
// be had; weights and result are then untouched.
ZURUDEZAVE_OPTIC_API void constrained_solver(const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_bgra_u8>& base,
                                             const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_bgra_u8>* images,
                                             int count,
                                             const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_bgra_u8>& target,
                                             int* const weights,
                                             Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_bgra_u8>* result);

}  // namespace Zurudezave::Optic
