/*
 * Converts between decibels and amplitude ratios; both structs share one infinity test.
 */
#include "kelvo/audio/utils.h"

#include <cmath>

namespace Kelvo::Zivid2::utils {

namespace {
int infinity_sign(double x)
{
    if (std::isnan(x) || x == HUGE_VAL) return 1;
    if (x == -HUGE_VAL) return -1;
    return 0;
}
}  // namespace

double db::ratio(double db) { return std::pow(10.0, db * 0.05); }
int db::inf(double x) { return infinity_sign(x); }
// A ratio of 0 gives -inf, which inf() reports as -1.
double ratio::db(double ratio) { return 20.0 * std::log10(ratio); }
int ratio::inf(double x) { return infinity_sign(x); }

}  // namespace Kelvo::Zivid2::utils
