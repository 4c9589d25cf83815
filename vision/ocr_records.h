#pragma once
// The OCR helpers' records: the filter's and the normaliser's square luma
// frames, and the scoreboard's corners, output frame and unwarping matrix.
#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>

#include "kelvo/bitmaps/bitmap.h"
#include "vision/export.h"

namespace Zurudezave::Optic::ocr {

struct ZURUDEZAVE_OPTIC_API ocr_filter {
    Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8> m_frame;
    // The three floats have no effect.
    ocr_filter(float, float, float, int size) : m_frame(size, size, 16) {}
};

struct ZURUDEZAVE_OPTIC_API normalize {
    Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8> m_frame;
    Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8> m_scratch;
    explicit normalize(int size = 64) : m_frame(size, size, 16) {}
    const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>& frame() const { return m_frame; }
};

struct ZURUDEZAVE_OPTIC_API scoreboard {
    glm::vec2 corners[4] = {{0.0f, 0.0f}, {640.0f, 0.0f}, {0.0f, 480.0f}, {640.0f, 480.0f}};
    Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_bgra_u8> m_frame;
    glm::mat3 m_unwarp{1.0f};
    int m_corners_changed = 1;

    explicit scoreboard(int width = 1280, int height = 720) : m_frame(width, height, 16)
    {
        m_frame = Kelvo::Bitmaps::pixel_bgra_u8{0, 0, 0, 255};
    }
    const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_bgra_u8>& frame() const { return m_frame; }
    void corners_changed() { m_corners_changed = 1; }
};

}  // namespace Zurudezave::Optic::ocr
