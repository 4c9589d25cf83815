#pragma once
// The corner detector's record and the threshold steering that keeps its
// corner count per frame between two targets.
#include <cstdint>
#include <vector>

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

    operator int() const { return no_features; }
    int& threshold() { return intensity_threshold; }
    int threshold() const { return intensity_threshold; }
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
