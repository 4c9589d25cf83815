// Every writer of a 4:2:0 semi-planar picture (NV12, and P016 at 16 bits)
// fits a buffer laid out as the decoders' callers lay it out: height luma
// rows, then height / 2 chroma rows at the same stride, the chroma plane
// right after the luma. Odd heights are where the writers used to disagree.
#include "codec/fxlib/frame/cpu_flags.h"
#include "codec/fxlib/i010/i010_kernels.h"
#include "codec/fxlib/p016/p016_kernels.h"
#include "codec/fxlib/p216/p216_to_p016.h"
#include "codec/fxlib/planes/plane_copy.h"
#include "codec/fxlib/repack/uyvy_to_semiplanar.h"
#include "codec/fxlib/tests/kernel_harness.h"
#include "codec/fxlib/unpack/i420_to_nv12.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace fxlib;

constexpr size_t guard_bytes = 64;
constexpr uint8_t guard_value = 0xA5, untouched_value = 0x5A;

// Source planes big enough for any of the layouts below (whole rows of full
// height, 16-bit samples), so only the destination can be overrun.
struct sources {
    std::vector<uint8_t> planes[3];
    sources(int w, int h)
    {
        for (int i = 0; i < 3; ++i) {
            planes[i].resize(size_t(w) * 4 * size_t(h) + 64);
            fxlib_test::fill_random(planes[i].data(), planes[i].size(), uint32_t(i + 1));
        }
    }
};

struct writer {
    const char* name;
    int bytes_per_sample;  // 1 for NV12, 2 for P016
    // s: sources; y, c: destination planes; stride: their shared stride.
    void (*run)(const sources& s, uint8_t* y, uint8_t* c, int32_t stride, int32_t w, int32_t h);
};

const writer writers[] = {
    {"i420_to_nv12", 1,
     [](const sources& s, uint8_t* y, uint8_t* c, int32_t stride, int32_t w, int32_t h) {
         i420_to_nv12(s.planes[0].data(), w, s.planes[1].data(), w / 2, s.planes[2].data(), w / 2, y, stride, c, stride,
                      w, h);
     }},
    {"uyvy_to_nv12", 1,
     [](const sources& s, uint8_t* y, uint8_t* c, int32_t stride, int32_t w, int32_t h) {
         uyvy_to_nv12(s.planes[0].data(), 2 * w, y, stride, c, stride, w, h);
     }},
    {"copy_nv12", 1,
     [](const sources& s, uint8_t* y, uint8_t* c, int32_t stride, int32_t w, int32_t h) {
         copy_nv12(s.planes[0].data(), w, s.planes[1].data(), w, y, stride, c, stride, w, h);
     }},
    {"i010_to_nv12", 1,
     [](const sources& s, uint8_t* y, uint8_t* c, int32_t stride, int32_t w, int32_t h) {
         i010_to_nv12(s.planes[0].data(), 2 * w, s.planes[1].data(), w, s.planes[2].data(), w, y, c, stride, w, h);
     }},
    {"p016_to_nv12", 1,
     [](const sources& s, uint8_t* y, uint8_t* c, int32_t stride, int32_t w, int32_t h) {
         p016_to_nv12(s.planes[0].data(), 2 * w, s.planes[1].data(), 2 * w, y, c, stride, w, h);
     }},
    {"p216_to_p016", 2,
     [](const sources& s, uint8_t* y, uint8_t* c, int32_t stride, int32_t w, int32_t h) {
         p216_to_p016(s.planes[0].data(), 2 * w, s.planes[1].data(), 2 * w, y, stride, c, stride, w, h);
     }},
};

TEST(semi_planar_420_layout, odd_heights_fit_height_over_two_chroma_rows)
{
    std::vector<isa> sets{isa::sse41};
    if (best_isa() == isa::avx2) sets.push_back(isa::avx2);
    for (isa set : sets) {
        ASSERT_TRUE(force_isa(set));
        for (const writer& k : writers)
            for (int w : {2, 7, 8, 33, 64})
                for (int h : {1, 3, 5, 2, 4})
                    for (int padding : {0, 16}) {
                        const int32_t stride = w * k.bytes_per_sample + padding;
                        // Exactly the layout, then guard bytes: a write past the
                        // chroma plane changes a guard byte, a write past those
                        // is caught by the address checker.
                        const size_t picture = size_t(stride) * size_t(h + h / 2);
                        std::vector<uint8_t> buffer(picture + guard_bytes, guard_value);
                        std::fill(buffer.begin(), buffer.begin() + long(picture), untouched_value);
                        const sources s(w, h);
                        uint8_t* y = buffer.data();
                        k.run(s, y, y + size_t(stride) * size_t(h), stride, w, h);
                        const auto trace = [&] {
                            return std::string(k.name) + " " + std::to_string(w) + " x " + std::to_string(h) +
                                   ", stride " + std::to_string(stride) + (set == isa::avx2 ? ", avx2" : ", sse4.1");
                        };
                        for (size_t b = picture; b < buffer.size(); ++b)
                            ASSERT_EQ(buffer[b], guard_value) << trace() << ": byte " << b - picture
                                                              << " past the picture written";
                        // The last row the layout holds is written: the last
                        // chroma row, or for a single row the luma row.
                        const size_t last_row = size_t(stride) * size_t(h + h / 2 - 1);
                        EXPECT_NE(std::count(buffer.begin() + long(last_row),
                                             buffer.begin() + long(last_row) + w * k.bytes_per_sample,
                                             untouched_value),
                                  w * k.bytes_per_sample)
                            << trace() << ": last row of the layout not written";
                    }
    }
    force_isa(best_isa());
}

}  // namespace
