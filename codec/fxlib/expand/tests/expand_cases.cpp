// The grey and alpha-range expansion entries as harness cases, each against
// a per-pixel reference.
#include "codec/fxlib/expand/alpha_range.h"
#include "codec/fxlib/expand/gray_to_bgra.h"
#include "codec/fxlib/tests/kernel_cases.h"

namespace fxlib_test {

int full_range_alpha(int a)
{
    const int v = (a - 17) * 301;
    const int q = v >= 0 ? v / 256 : -((-v + 255) / 256);
    return q < 0 ? 0 : q > 255 ? 255 : q;
}

namespace {

// Each picture as one run when it has one row or tight strides, else row by
// row; the per-pixel rules make both walks give the same bytes, so the
// reference goes row by row.
void gray_reference(const planes& s, const planes& d, int w, int h)
{
    if (w <= 0 || h <= 0) return;
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = d[0].row(r) + 4 * x;
            q[0] = q[1] = q[2] = s[0].row(r)[x];
            q[3] = 255;
        }
}

void alpha_reference(const planes& s, const planes& d, int w, int h)
{
    if (w <= 0 || h <= 0) return;
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = s[0].row(r) + 4 * x;
            uint8_t* q = d[0].row(r) + 4 * x;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            q[3] = uint8_t(full_range_alpha(p[3]));
        }
}

}  // namespace

std::vector<kernel_case> expand_cases()
{
    kernel_case gray;
    gray.name = "gray8_to_bgra";
    gray.sources = {full_plane(1)};
    gray.destinations = {full_plane(4)};
    gray.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::gray8_to_bgra(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
    };
    gray.reference = gray_reference;

    kernel_case alpha;
    alpha.name = "alpha_video_to_full_range";
    alpha.sources = {full_plane(4)};
    alpha.destinations = {full_plane(4)};
    alpha.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::alpha_video_to_full_range(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
    };
    alpha.reference = alpha_reference;
    return {gray, alpha};
}

}  // namespace fxlib_test
