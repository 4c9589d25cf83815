#pragma once
// Decibels and ratios of sample values.
#include "kelvo/audio/export.h"

namespace Kelvo::Zivid2::utils {

struct KELVO_ZIVID2_API db {
    static double ratio(double db);  // 10^(db / 20)
    // 1 for NaN and +inf, -1 for -inf, 0 otherwise.
    static int inf(double x);
};

struct KELVO_ZIVID2_API ratio {
    static double db(double ratio);  // 20 log10(ratio)
    static int inf(double x);
};

}  // namespace Kelvo::Zivid2::utils
