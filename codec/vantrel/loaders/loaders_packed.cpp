// The loaders of the one-plane YCbCr formats: AYUV and packed 4:2:2 (YUY2, UYVY, UYVY with an alpha plane).
#include "codec/vantrel/loaders/loader_core.h"

namespace vantrel {
namespace loader_detail {

VANTREL_PACKED_LOADERS(VANTREL_INSTANTIATE)
VANTREL_AYUV_LOADERS(VANTREL_INSTANTIATE)
#undef VANTREL_INSTANTIATE

}  // namespace loader_detail

namespace loader_core {

const mb_loader_set& packed_set(loader_format f, coded_chroma c, alpha_form a) {
    switch (f) {
    case loader_format::yuy2: return pick<loader_format::yuy2, rgb_matrix::bt601>(c, a);
    case loader_format::uyvy: return pick<loader_format::uyvy, rgb_matrix::bt601>(c, a);
    case loader_format::uyva: return pick<loader_format::uyva, rgb_matrix::bt601>(c, a);
    default: return pick<loader_format::ayuv, rgb_matrix::bt601>(c, a);
    }
}

}  // namespace loader_core
}  // namespace vantrel
