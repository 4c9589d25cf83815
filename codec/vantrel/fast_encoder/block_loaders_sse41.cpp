// The block loaders compiled for one instruction set (see CMakeLists.txt).
#include "codec/vantrel/fast_encoder/block_loaders_vector.h"

namespace vantrel {

const block_loader_table block_loaders_sse41 = loader_vector::make_table();

}  // namespace vantrel
