#pragma once
// The corner detector's record and the threshold steering that keeps its
// corner count per frame between two targets.
#include <cstdint>
#include <utility>
#include <vector>

#include "kelvo/bitmaps/bitmap_422.h"
#include "vision/export.h"

namespace Zurudezave::Optic::corner {

struct ZURUDEZAVE_OPTIC_API feature_point {
    std::uint16_t x = 0;
    std::uint16_t y = 0;  // 0xFFFF is reserved as the end marker of suppression
    std::uint16_t strength = 0;
};

struct ZURUDEZAVE_OPTIC_API detection {
    static const int edge_size;
    static const bool use_alternative_strength;
    static const bool enable_non_maxima_suppression;

    std::vector<feature_point> candidates;
    std::vector<feature_point> features;
    int no_features = 0;
    int intensity_threshold = 70;

    detection() = default;
    // Each detector keeps lists of its own.
    detection& operator=(const detection& other) = default;

    using frame_type = Kelvo::Bitmaps::bitmap_422<Kelvo::Bitmaps::pixel_ycbcr_u8>;

    // Detects the corners of the frame's luma: segment test (9 of 16) on
    // half-luma, strength, suppression of the weaker of 8-neighbours.
    void operator=(const frame_type& frame);

    operator int() const { return no_features; }
    int& threshold() { return intensity_threshold; }
    int threshold() const { return intensity_threshold; }

    // A diagonal cross per feature of the last detection.
    void viz(frame_type& frame) const;
    // The two frames side by side (16 black columns between) with one line
    // per match ((x1, y1) in left, (x2, y2) in right).
    void viz(frame_type& out, const frame_type& left, const frame_type& right,
             const std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>>& matches) const;

private:
    int non_maxima_suppresion(int xres, int yres);
    void features_extract(const frame_type& frame);
};

struct ZURUDEZAVE_OPTIC_API threshold {
    detection* detector;
    int minimum = 400;
    int maximum = 600;

    explicit threshold(detection& d) : detector(&d) {}
    // One steering step; true when the threshold was moved (before the limits
    // 2 .. 200 are applied). Prefix and postfix behave alike.
    bool operator++();
    bool operator++(int) { return ++*this; }
};

}  // namespace Zurudezave::Optic::corner
