#pragma once
// The OCR helpers' records: the filter's and the normaliser's square luma
// frames, and the scoreboard's corners, output frame and unwarping matrix.
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/sample.h"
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
    // The box of one standard deviation around the centroid of the pixels
    // brighter than the mean, resampled into the square frame, white on black.
    const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>& operator()(
        const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_bgra_u8>& input);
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
    // Refits the unwarping and refills the frame when the corners changed;
    // otherwise the frame keeps its picture. The input is at least 2 x 2.
    void new_frame(const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_bgra_u8>& input);

private:
    void unwarp(const Kelvo::Bitmaps::sample::bilinear_bgra_u8& sampler, glm::ivec4 rect);
};

// Every file that matches a folder pattern ("folder/*.png"), loaded through
// the bitmap library's reader in parallel and normalised; entries keep the
// folder's listing order, and a file that does not load gives zeros.
struct ZURUDEZAVE_OPTIC_API image_set {
    std::vector<Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>*> m_images;

    image_set(const wchar_t* pattern, int size);
    image_set(const image_set& other);
    image_set& operator=(const image_set& other);
    ~image_set();
    int size() const { return static_cast<int>(m_images.size()); }
    const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>* operator[](int index) const { return m_images[static_cast<std::size_t>(index)]; }
};

}  // namespace Zurudezave::Optic::ocr
