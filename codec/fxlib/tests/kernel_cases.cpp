#include "codec/fxlib/tests/kernel_cases.h"

namespace fxlib_test {

std::vector<kernel_case> all_cases()
{
    std::vector<kernel_case> all;
    for (auto family : {rgb_to_uyvy_cases, expand_cases, plane_copy_cases})
        for (kernel_case& c : family()) all.push_back(std::move(c));
    return all;
}

}  // namespace fxlib_test
