// 16-bit planes copied or stretched from video range to full range.
#include "codec/fxlib/alpha/expand_plane_u16.h"

#include "codec/fxlib/tests/kernel_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

using namespace fxlib_test;

namespace {

// Restates the range formula apart from the kernel's own code, so the two can disagree. The span
// of 56064 is scaled by 1197 / 1024 and truncated: 32768 gives 28672 x 1197 >> 10 = 33516.
uint16_t stretch(uint16_t v)
{
    if (v <= 4096) return 0;
    // Without this guard 60161 would give 65536, which wraps to 0 in 16 bits.
    if (v >= 60160) return 65535;
    return uint16_t(((v - 4096) * 1197) >> 10);
}

// Samples are read and written as bytes: the harness also places planes on
// odd addresses.
uint16_t get16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

kernel_case expand_case(bool flag)
{
    kernel_case c;
    c.name = flag ? "expand_plane_u16 stretched" : "expand_plane_u16";
    const plane_shape samples = custom([](int w) { return 2 * w; }, [](int h) { return h; }, 2);
    c.sources = {samples};
    c.destinations = {samples};
    c.run = [flag](const planes& s, const planes& d, int w, int h) {
        fxlib::expand_plane_u16(reinterpret_cast<const uint16_t*>(s[0].data), s[0].stride,
                                reinterpret_cast<uint16_t*>(d[0].data), d[0].stride, w, h, flag);
    };
    c.reference = [flag](const planes& s, const planes& d, int w, int h) {
        for (int r = 0; r < h; ++r)
            for (int i = 0; i < w; ++i) {
                const uint16_t v = get16(s[0].row(r) + 2 * i);
                const uint16_t out = flag ? stretch(v) : v;
                // Written through memcpy because d may start on an odd address, where a uint16_t
                // store would be undefined.
                std::memcpy(d[0].row(r) + 2 * i, &out, 2);
            }
    };
    return c;
}

}  // namespace

TEST(expand_plane_u16, matches_the_reference_everywhere)
{
    run_kernel_case(expand_case(false));
    run_kernel_case(expand_case(true));
}

TEST(expand_plane_u16, stretches_video_range_to_full_range)
{
    struct {
        uint16_t in, out;
    } const table[] = {{0, 0},         {4096, 0},         {4097, 1},          {32768, 33516},
                       {60159, 65534}, {60160, 65535},    {65535, 65535},     {4100, 4}};
    // Eight samples fill one vector group; the same eight again are the tail.
    std::vector<uint16_t> src;
    for (int pass = 0; pass < 2; ++pass)
        for (auto t : table) src.push_back(t.in);
    // A 17th sample makes the width odd. Its index modulo 8 would point at table[0], so the check
    // below names its result, 33516, outright.
    src.push_back(32768);
    const int w = int(src.size());
    std::vector<uint16_t> dst(static_cast<size_t>(w));
    fxlib::expand_plane_u16(src.data(), 2 * w, dst.data(), 2 * w, w, 1, true);
    for (size_t i = 0; i < src.size(); ++i)
        EXPECT_EQ(dst[i], i < 16 ? table[i % 8].out : 33516) << "sample " << i << " value " << src[i];
}

TEST(expand_plane_u16, nothing_is_written_for_an_empty_or_negative_size)
{
    uint16_t src[16] = {}, dst[16];
    // One dimension at a time is 0 or negative while the other is usable, so each check has to
    // stop the call by itself.
    for (auto [w, h] : {std::pair{0, 2}, {4, 0}, {4, -3}, {-4, 1}}) {
        // The source is all zeros and 0 stretches to 0, so a sample written by mistake would show
        // up against 0xEEEE.
        std::memset(dst, 0xEE, sizeof dst);
        fxlib::expand_plane_u16(src, 8, dst, 8, w, h, true);
        for (uint16_t v : dst) ASSERT_EQ(v, 0xEEEE) << w << " x " << h;
    }
}
