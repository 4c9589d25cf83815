// The RGB loaders compiled for one instruction set (see CMakeLists.txt).
#include "codec/vantrel/fast_encoder/rgb_loaders_vector.h"

namespace vantrel {

namespace {

constexpr auto& line32 = rgb_loader_forms::convert_line_vector<4>;
constexpr auto& line24 = rgb_loader_forms::convert_line_vector<3>;

}  // namespace

const rgb_loader_table rgb_loaders_avx2 = rgb_loader_forms::loader_table<line32, line24>;

}  // namespace vantrel
