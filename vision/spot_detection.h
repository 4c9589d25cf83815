#pragma once
// The bright-spot detector's record: its thresholds, the spot size and the
// spots found.
#include <vector>

#include <Eigen/Core>
#include <Eigen/StdVector>

#include "kelvo/bitmaps/bitmap.h"
#include "vision/export.h"
#include "vision/record_fields.h"

namespace Zurudezave::Optic {

struct ZURUDEZAVE_OPTIC_API spot_detection {
    static constexpr int threshold_low_default = 32;
    static constexpr int threshold_high_default = 128;
    static constexpr int spotsize_default = 2048;

    int m_threshold_low = threshold_low_default;
    int m_threshold_high = threshold_high_default;
    int m_spotsize = spotsize_default;
    std::vector<Eigen::Vector2f> m_spot_positions;

    spot_detection() = default;
    explicit spot_detection(Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>& image) { (*this)(image); }
    spot_detection(const spot_detection&) = default;
    spot_detection& operator=(const spot_detection&) = default;
    // A move takes over the list and leaves the source's empty.
    spot_detection(spot_detection&& other) noexcept
        : m_threshold_low(other.m_threshold_low),
          m_threshold_high(other.m_threshold_high),
          m_spotsize(other.m_spotsize),
          m_spot_positions(std::move(other.m_spot_positions))
    {
        other.m_spot_positions.clear();
    }
    spot_detection& operator=(spot_detection&& other) noexcept
    {
        m_threshold_low = other.m_threshold_low;
        m_threshold_high = other.m_threshold_high;
        m_spotsize = other.m_spotsize;
        m_spot_positions = std::move(other.m_spot_positions);
        other.m_spot_positions.clear();
        return *this;
    }

    ZAV_OPTIC_RECORD_FIELD(int, threshold_low)
    ZAV_OPTIC_RECORD_FIELD(int, threshold_high)
    ZAV_OPTIC_RECORD_FIELD(int, spotsize)
    const std::vector<Eigen::Vector2f>& spot_positions() const { return m_spot_positions; }

    // Finds the spots and replaces the list; clears the image's border and
    // every pixel of every spot it finds, reported or not.
    void operator()(Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>& image);
};

}  // namespace Zurudezave::Optic
