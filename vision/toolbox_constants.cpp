// Constant vectors of the hot-spot test and the second tracker, set when the
// library loads; the matrix and the chroma weights are the object tracker's own.
#include "vision/hot_spots.h"
#include "vision/object_tracking_2.h"
#include "vision/rgb_to_ycbcr_matrix.h"

namespace Zurudezave::Optic {

const glm::mat4 hot_spots::g_rgb_to_ycbcr = detail::rgb_to_ycbcr_matrix();
const std::int16_t hot_spots::g_rgb_cbcr[2][8] = {{112, -87, -26, 129, 112, -87, -26, 129},
                                                  {-10, -102, 112, 129, -10, -102, 112, 129}};
const std::uint16_t hot_spots::g16_255[8] = {255, 255, 255, 255, 255, 255, 255, 255};
const std::uint16_t hot_spots::g16_1[8] = {1, 1, 1, 1, 1, 1, 1, 1};
const std::int32_t hot_spots::g32_M1[4] = {-1, 0, 0, 0};
const std::uint32_t hot_spots::g_0_0_0_255[4] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
const std::uint8_t hot_spots::g_shuffle_ycbcra[16] = {1, 2, 5, 6, 9, 10, 13, 14, 0, 0, 0, 0, 0, 0, 0, 0};

const glm::mat4 object_tracking_2::g_rgb_to_ycbcr = detail::rgb_to_ycbcr_matrix();
const std::uint16_t object_tracking_2::g_255[8] = {255, 255, 255, 255, 255, 255, 255, 255};
std::int32_t object_tracking_2::g_directions[no_directions][2] = {};

}  // namespace Zurudezave::Optic
