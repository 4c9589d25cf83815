// The SSE4.1 row functions and the choice between the instruction sets.
#include "codec/fxlib/yuv_to_rgb/rgb_rows_sse41.h"

#include "codec/fxlib/frame/cpu_flags.h"
#include "codec/fxlib/yuv_to_rgb/rgb_rows_table.h"

namespace fxlib {
namespace {

template <detail::chroma_layout C, rgb_matrix M, rgb_order O, detail::alpha_source A, bool S>
struct sse41_rows {
    static void convert(const detail::row_set& r) { rgb_sse41::convert_rows<C, M, O, A, S>(r); }
};

constexpr auto sse41_table =
    rgb_rows_table<sse41_rows>(std::make_integer_sequence<int, detail::rgb_rows_count>());

}  // namespace

namespace detail {

row_fn rgb_rows_sse41(const rgb_rows_key& key) { return sse41_table[size_t(rgb_rows_index(key))]; }

row_fn rgb_rows_for(const rgb_rows_key& key)
{
    return active_isa() == isa::avx2 ? rgb_rows_avx2(key) : rgb_rows_sse41(key);
}

}  // namespace detail
}  // namespace fxlib
