// The entry to the loader family: the set of a format, chroma and alpha form.
#include "codec/vantrel/loaders/macroblock_loaders.h"

#include "codec/vantrel/loaders/loader_core.h"

namespace vantrel {

// Routes each format to the function that picks its set. The matrix is passed on for the RGB
// formats alone; the other groups name bt601 as a fixed template argument, so their result does
// not depend on it.
const mb_loader_set& loaders_for(loader_format format, coded_chroma chroma, alpha_form alpha, rgb_matrix matrix) {
    switch (format) {
    case loader_format::nv12: case loader_format::nv16: case loader_format::nv24:
    case loader_format::ya20: case loader_format::ya22: case loader_format::ya44:
        return loader_core::two_plane_set(format, chroma, alpha);
    case loader_format::ayuv: case loader_format::yuy2: case loader_format::uyvy: case loader_format::uyva:
        return loader_core::packed_set(format, chroma, alpha);
    case loader_format::rgb24: case loader_format::bgr24: case loader_format::rgb32: case loader_format::bgr32:
        return loader_core::rgb_set(format, chroma, alpha, matrix);
    case loader_format::p216: case loader_format::p216a:
        return loader_core::wide_set(format, chroma, alpha);
    }
    // The cases above name all 16 enumerators, so this is reached just for a value cast from
    // outside the enumeration, which gets the nv12 set.
    return loader_core::two_plane_set(loader_format::nv12, chroma, alpha);
}

}  // namespace vantrel
