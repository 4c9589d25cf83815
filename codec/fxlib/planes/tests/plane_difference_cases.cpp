// The plane difference as a harness case: the sum is written as 8
// little-endian bytes, so that the harness compares it like any destination.
#include "codec/fxlib/planes/plane_difference.h"
#include "codec/fxlib/tests/kernel_cases.h"

#include <cstdlib>
#include <cstring>

namespace fxlib_test {

std::vector<kernel_case> plane_difference_cases()
{
    kernel_case c;
    c.name = "sum_abs_diff_plane_u8";
    c.sources = {full_plane(1), full_plane(1)};
    c.destinations = {custom([](int) { return 8; }, [](int) { return 1; })};
    c.run = [](const planes& s, const planes& d, int w, int h) {
        const int64_t sum = fxlib::sum_abs_diff_plane_u8(s[0].data, s[0].stride, s[1].data, s[1].stride, w, h);
        std::memcpy(d[0].data, &sum, 8);
    };
    c.reference = [](const planes& s, const planes& d, int w, int h) {
        int64_t sum = 0;
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) sum += std::abs(int(s[0].row(r)[x]) - int(s[1].row(r)[x]));
        std::memcpy(d[0].data, &sum, 8);
    };
    c.widths = {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 300, 1920};
    return {c};
}

}  // namespace fxlib_test
