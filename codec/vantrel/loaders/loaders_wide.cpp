// The loaders of the 16-bit two-plane formats: P216, and P216 with its alpha plane.
#include "codec/vantrel/loaders/loader_core.h"

namespace vantrel {
namespace loader_detail {

VANTREL_WIDE_LOADERS(VANTREL_INSTANTIATE)
#undef VANTREL_INSTANTIATE

}  // namespace loader_detail

namespace loader_core {

const mb_loader_set& wide_set(loader_format f, coded_chroma c, alpha_form a) {
    if (f == loader_format::p216a) return pick<loader_format::p216a, rgb_matrix::bt601>(c, a);
    return pick<loader_format::p216, rgb_matrix::bt601>(c, a);
}

}  // namespace loader_core
}  // namespace vantrel
