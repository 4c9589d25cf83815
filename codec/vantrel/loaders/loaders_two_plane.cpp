// The loaders of the two-plane formats: NV12, NV16, NV24, YA20, YA22, YA44.
#include "codec/vantrel/loaders/loader_core.h"

namespace vantrel {
namespace loader_detail {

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
