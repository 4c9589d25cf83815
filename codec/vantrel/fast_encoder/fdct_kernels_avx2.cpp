// The transform kernels compiled for one instruction set (see CMakeLists.txt).
#include "codec/vantrel/fast_encoder/fdct_kernels_vector.h"

namespace vantrel {

const fdct_kernel_set fdct_kernels_avx2 = {fdct_vector::plain, fdct_vector::keep_ref, fdct_vector::ref_delta};

}  // namespace vantrel
