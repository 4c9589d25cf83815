// The SSE4.1 NV12 to UYVY and YUVA row functions and the choice between the
// instruction sets.
#include "codec/fxlib/nv12/packed_rows_sse41.h"

#include "codec/fxlib/frame/cpu_flags.h"

namespace fxlib {
namespace {

template <detail::nv12_packed Output, bool AS, bool AD>
void convert(const detail::row_set& rows)
{
    // A local copy: the stores could otherwise alias the caller's row set and
    // force its pointers to be reloaded on every step.
    const detail::row_set r = rows;
    if constexpr (Output == detail::nv12_packed::uyvy) {
        if (r.rows == 2) nv12_sse41::uyvy_rest<AS, AD, 2>(r, 0);
        else nv12_sse41::uyvy_rest<AS, AD, 1>(r, 0);
    } else {
        if (r.rows == 2) nv12_sse41::yuva_rest<AS, AD, 2>(r, 0);
        else nv12_sse41::yuva_rest<AS, AD, 1>(r, 0);
    }
}

template <detail::nv12_packed Output>
detail::row_fn pick(bool aligned_source, bool aligned_destination)
{
    if (aligned_source) return aligned_destination ? &convert<Output, true, true> : &convert<Output, true, false>;
    return aligned_destination ? &convert<Output, false, true> : &convert<Output, false, false>;
}

}  // namespace

namespace detail {

row_fn nv12_packed_rows_sse41(nv12_packed output, bool aligned_source, bool aligned_destination)
{
    return output == nv12_packed::uyvy ? pick<nv12_packed::uyvy>(aligned_source, aligned_destination)
                                       : pick<nv12_packed::yuva>(aligned_source, aligned_destination);
}

row_fn nv12_packed_rows_for(nv12_packed output, bool aligned_source, bool aligned_destination)
{
    return active_isa() == isa::avx2 ? nv12_packed_rows_avx2(output, aligned_source, aligned_destination)
                                     : nv12_packed_rows_sse41(output, aligned_source, aligned_destination);
}

}  // namespace detail
}  // namespace fxlib
