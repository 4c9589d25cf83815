// The loaders of the RGB formats, for both conversion matrices.
#include "codec/vantrel/loaders/loader_core.h"

namespace vantrel {
namespace loader_core {

// Turns the run-time matrix into a template argument, so each format has one set per matrix and
// the choice is made once here, not per pixel. The default branch serves rgb24 and would also take
// a format that is not RGB, so the caller must route formats correctly.
const mb_loader_set& rgb_set(loader_format f, coded_chroma c, alpha_form a, rgb_matrix m) {
    const bool bt709 = m == rgb_matrix::bt709;
    switch (f) {
    case loader_format::bgr24:
        return bt709 ? pick<loader_format::bgr24, rgb_matrix::bt709>(c, a) : pick<loader_format::bgr24, rgb_matrix::bt601>(c, a);
    case loader_format::rgb32:
        return bt709 ? pick<loader_format::rgb32, rgb_matrix::bt709>(c, a) : pick<loader_format::rgb32, rgb_matrix::bt601>(c, a);
    case loader_format::bgr32:
        return bt709 ? pick<loader_format::bgr32, rgb_matrix::bt709>(c, a) : pick<loader_format::bgr32, rgb_matrix::bt601>(c, a);
    default:
        return bt709 ? pick<loader_format::rgb24, rgb_matrix::bt709>(c, a) : pick<loader_format::rgb24, rgb_matrix::bt601>(c, a);
    }
}

}  // namespace loader_core
}  // namespace vantrel
