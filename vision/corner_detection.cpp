// Constants of the corner detector and its threshold steering.
#include "vision/corner_detection.h"

namespace Zurudezave::Optic::corner {

const int detection::edge_size = 8;
const bool detection::use_alternative_strength = true;
const bool detection::enable_non_maxima_suppression = true;

bool threshold::operator++()
{
    const int n = detector->no_features;
    int t = detector->intensity_threshold;
    bool moved = false;
    // Counts equal to either limit leave the threshold alone.
    if (n < minimum) {
        --t;
        moved = true;
    } else if (n > maximum) {
        ++t;
        moved = true;
    }
    // Clamping follows the step: at 2 with too few corners, t drops to 1 and returns to 2, yet the
    // result is true.
    detector->intensity_threshold = t < 2 ? 2 : (t > 200 ? 200 : t);
    return moved;
}

}  // namespace Zurudezave::Optic::corner
