// The harness itself: a correct kernel passes everywhere, and kernels that
// write a byte too many or miss one are caught.
#include "codec/fxlib/tests/kernel_harness.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace fxlib_test;

namespace {

void copy_rows(const planes& src, const planes& dst, int w, int h, int extra)
{
    for (int r = 0; r < h; ++r) std::memcpy(dst[0].row(r), src[0].row(r), size_t(w + extra));
}

kernel_case copy_case(kernel_fn run)
{
    kernel_case c;
    c.name = "copy";
    c.sources = {full_plane(1)};
    c.destinations = {full_plane(1)};
    c.run = std::move(run);
    c.reference = [](const planes& s, const planes& d, int w, int h) { copy_rows(s, d, w, h, 0); };
    // EXPECT_NONFATAL_FAILURE accepts exactly one failure, so the harness has to stop at its first
    // report in the tests of broken kernels.
    c.max_reports = 1;
    return c;
}

}  // namespace

TEST(kernel_harness, passes_a_correct_kernel)
{
    run_kernel_case(copy_case([](const planes& s, const planes& d, int w, int h) { copy_rows(s, d, w, h, 0); }));
}

TEST(kernel_harness, catches_a_byte_written_past_the_row)
{
    EXPECT_NONFATAL_FAILURE(run_kernel_case(copy_case([](const planes& s, const planes& d, int w, int h) {
                                for (int r = 0; r < h; ++r) {
                                    std::memcpy(d[0].row(r), s[0].row(r), size_t(w));
                                    // The byte is first caught at width 0, height 1: the plane has
                                    // no body, so the write lands on the first trailing guard byte
                                    // and turns 0xA5 into 0.
                                    d[0].row(r)[w] = 0;
                                }
                            })),
                            "destination 0");
}

TEST(kernel_harness, catches_a_missed_last_row)
{
    EXPECT_NONFATAL_FAILURE(run_kernel_case(copy_case([](const planes& s, const planes& d, int w, int h) {
                                // At height 1 this copies no row, so the destination keeps its
                                // 0x5A filler where the reference holds source bytes. Width 0
                                // shows no difference, as there is nothing to miss.
                                copy_rows(s, d, w, h - 1 > 0 ? h - 1 : 0, 0);
                            })),
                            "destination 0");
}
