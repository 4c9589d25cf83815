#pragma once
// The table of harness cases shared by the family tests and the kernel
// benchmark: each family's entries with their scalar references.
#include "codec/fxlib/tests/kernel_harness.h"

#include <vector>

namespace fxlib_test {

std::vector<kernel_case> rgb_to_uyvy_cases();
std::vector<kernel_case> bgr24_to_uyvy_cases();
std::vector<kernel_case> expand_cases();
std::vector<kernel_case> plane_copy_cases();
std::vector<kernel_case> chroma_relayout_cases();
std::vector<kernel_case> plane_difference_cases();
std::vector<kernel_case> planar16_cases();
std::vector<kernel_case> uyvy_to_bgr24_cases();
std::vector<kernel_case> uyvy_to_rgbp_cases();
std::vector<kernel_case> yuva_repack_cases();
std::vector<kernel_case> p216_from_planes_cases();
std::vector<kernel_case> pa16_cases();
std::vector<kernel_case> yuy2p10_cases();
std::vector<kernel_case> p216_to_rgba_cases();
// Every case above, in that order.
std::vector<kernel_case> all_cases();

// The video-range to full-range alpha rule, for tests of the kernels.
int full_range_alpha(int a);

}  // namespace fxlib_test
