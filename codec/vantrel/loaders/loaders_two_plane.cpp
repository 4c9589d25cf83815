// The loaders of the two-plane formats: NV12, NV16, NV24, YA20, YA22, YA44.
#include "codec/vantrel/loaders/loader_core.h"

namespace vantrel {
namespace loader_detail {

template <loader_format F, coded_chroma C, alpha_form A>
void load_region(std::int16_t* blocks, const std::uint8_t* plane1, const std::uint8_t* plane2,
                 const std::uint8_t* alpha, std::int32_t stride, std::int32_t alpha_stride, std::int32_t rows,
                 std::int32_t columns) {
    loader_core::region_entry<F, C, A, rgb_matrix::bt601>(blocks, plane1, plane2, alpha, stride, alpha_stride, rows,
                                                          columns);
}
template <loader_format F, coded_chroma C, alpha_form A>
void load_full(std::int16_t* blocks, const std::uint8_t* plane1, const std::uint8_t* plane2,
               const std::uint8_t* alpha, std::int32_t stride, std::int32_t alpha_stride, std::int32_t rows) {
    loader_core::full_entry<F, C, A, rgb_matrix::bt601>(blocks, plane1, plane2, alpha, stride, alpha_stride, rows);
}

#define VANTREL_INSTANTIATE(fmt, ch, al, stem)                                                                   \
    template void load_region<loader_format::fmt, coded_chroma::ch, alpha_form::al>(                            \
        std::int16_t*, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::int32_t, std::int32_t, \
        std::int32_t, std::int32_t);                                                                             \
    template void load_full<loader_format::fmt, coded_chroma::ch, alpha_form::al>(                              \
        std::int16_t*, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::int32_t, std::int32_t, \
        std::int32_t);
VANTREL_TWO_PLANE_LOADERS(VANTREL_INSTANTIATE)
#undef VANTREL_INSTANTIATE

}  // namespace loader_detail

namespace loader_core {

const mb_loader_set& two_plane_set(loader_format f, coded_chroma c, alpha_form a) {
    switch (f) {
    case loader_format::nv16: return pick<loader_format::nv16, rgb_matrix::bt601>(c, a);
    case loader_format::nv24: return pick<loader_format::nv24, rgb_matrix::bt601>(c, a);
    case loader_format::ya20: return pick<loader_format::ya20, rgb_matrix::bt601>(c, a);
    case loader_format::ya22: return pick<loader_format::ya22, rgb_matrix::bt601>(c, a);
    case loader_format::ya44: return pick<loader_format::ya44, rgb_matrix::bt601>(c, a);
    default: return pick<loader_format::nv12, rgb_matrix::bt601>(c, a);
    }
}

}  // namespace loader_core
}  // namespace vantrel
