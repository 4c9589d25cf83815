/*
 * Joins the case lists of the kernel families into one, calling the family functions in the order
 * listed and moving their cases, with their std::function members, instead of copying them.
 */
#include "codec/fxlib/tests/kernel_cases.h"

namespace fxlib_test {

std::vector<kernel_case> all_cases()
{
    std::vector<kernel_case> all;
    for (auto family : {rgb_to_uyvy_cases, bgr24_to_uyvy_cases, expand_cases, plane_copy_cases, chroma_relayout_cases, plane_difference_cases, planar16_cases, uyvy_to_bgr24_cases, uyvy_to_rgbp_cases, yuva_repack_cases, p216_from_planes_cases, pa16_cases, yuy2p10_cases, p216_to_rgba_cases})
        for (kernel_case& c : family()) all.push_back(std::move(c));
    return all;
}

}  // namespace fxlib_test
