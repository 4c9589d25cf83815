#pragma once
// Row kernels through the picture harness: a picture of one row whose width
// is the pixel count. Each variant runs wherever the planes meet its
// alignment (the harness's aligned offset); elsewhere its unaligned sibling
// runs, so every variant meets every count.
#include "codec/fxlib/tests/kernel_harness.h"

#include <cstdint>
#include <vector>

namespace fxlib_test {

// 0 .. 40 pixels and a long run.
inline const std::vector<int>& row_kernel_counts()
{
    static const std::vector<int> counts = [] {
        std::vector<int> c;
        for (int i = 0; i <= 40; ++i) c.push_back(i);
        c.push_back(1001);
        return c;
    }();
    return counts;
}

inline const char* const variant_suffixes[4] = {"_aa", "_au", "_ua", "_uu"};

inline bool all_aligned16(const planes& ps)
{
    for (const plane& p : ps)
        if ((reinterpret_cast<uintptr_t>(p.data) & 15) != 0) return false;
    return true;
}

// Variant index 0 .. 3 (aa, au, ua, uu) that may run on these planes.
inline int runnable_variant(int v, const planes& src, const planes& dst)
{
    const bool needs_src = v == 0 || v == 1, needs_dst = v == 0 || v == 2;
    if ((needs_src && !all_aligned16(src)) || (needs_dst && !all_aligned16(dst))) return 3;
    return v;
}

// A one-row case for variant v of a row kernel set; run(v, src, dst, count)
// calls the variant given.
template <class Run>
kernel_case row_variant_case(kernel_case base, int v, Run run)
{
    base.name += variant_suffixes[v];
    base.widths = row_kernel_counts();
    base.heights = {1};
    base.run = [v, run](const planes& s, const planes& d, int w, int) { run(runnable_variant(v, s, d), s, d, w); };
    return base;
}

}  // namespace fxlib_test
