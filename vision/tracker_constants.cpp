// The tracker's constant vectors and its RGB to Y'CbCr matrix (BT.709, studio
// range, components 0..1), set when the library loads.
#include "vision/object_tracking.h"
#include "vision/rgb_to_ycbcr_matrix.h"

namespace Zurudezave::Optic {

// Multiplied by (r, g, b, 1), so the fourth column adds the offsets; GL_set_shader_values takes Cb
// and Cr from y and z of the result.
const glm::mat4 object_tracking::g_rgb_to_ycbcr = detail::rgb_to_ycbcr_matrix();
// Row 0 gives Cb, row 1 Cr, for two pixels in B, G, R, A order. The sum is shifted right by 8, and
// 129 needs an alpha of 255 to become the offset: black gives 129 * 255 >> 8 = 128.
const std::int16_t object_tracking::g_rgb_cbcr[2][8] = {{112, -87, -26, 129, 112, -87, -26, 129},
                                                        {-10, -102, 112, 129, -10, -102, 112, 129}};
const float object_tracking::g_fp_8[4] = {8, 0, 0, 0};
const float object_tracking::g_fp_16[4] = {16, 0, 0, 0};
const std::uint16_t object_tracking::g_1[8] = {1, 1, 1, 1, 1, 1, 1, 1};
const std::uint16_t object_tracking::g_128[8] = {128, 128, 128, 128, 128, 128, 128, 128};
const std::uint16_t object_tracking::g_255[8] = {255, 255, 255, 255, 255, 255, 255, 255};
// Mask for the top byte of each pixel, which is alpha in little-endian BGRA.
const std::uint32_t object_tracking::g_0_0_0_255[4] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
// Offsets of eight samples two apart; g_sum16_xx holds their squares, so both must change together
// (14 * 14 = 196).
const std::uint16_t object_tracking::g_sum16_x[8] = {0, 2, 4, 6, 8, 10, 12, 14};
const std::uint16_t object_tracking::g_sum16_xx[8] = {0, 4, 16, 36, 64, 100, 144, 196};
const std::uint16_t object_tracking::g_sum16_y[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},         {2, 2, 2, 2, 2, 2, 2, 2},         {4, 4, 4, 4, 4, 4, 4, 4},
    {6, 6, 6, 6, 6, 6, 6, 6},         {8, 8, 8, 8, 8, 8, 8, 8},         {10, 10, 10, 10, 10, 10, 10, 10},
    {12, 12, 12, 12, 12, 12, 12, 12}, {14, 14, 14, 14, 14, 14, 14, 14},
};
const std::uint16_t object_tracking::g_sum8_x[8] = {0, 1, 2, 3, 4, 5, 6, 7};
const std::uint16_t object_tracking::g_sum8_xx[8] = {0, 1, 4, 9, 16, 25, 36, 49};
const std::uint16_t object_tracking::g_sum8_y[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3, 3, 3},
    {4, 4, 4, 4, 4, 4, 4, 4}, {5, 5, 5, 5, 5, 5, 5, 5}, {6, 6, 6, 6, 6, 6, 6, 6}, {7, 7, 7, 7, 7, 7, 7, 7},
};
// Each value sits in the high byte of its lane, chroma before luma.
const std::uint16_t object_tracking::g_black_ycbcr[8] = {128 * 256, 16 * 256, 128 * 256, 16 * 256,
                                                         128 * 256, 16 * 256, 128 * 256, 16 * 256};
const std::uint16_t object_tracking::g_black_ycbcra[8] = {0, 128, 128, 255, 0, 128, 128, 255};
// Gathers Cb and Cr of four pixels into the low eight bytes; index 0 repeats byte 0, so the upper
// half is not zeroed.
const std::uint8_t object_tracking::g_shuffle_ycbcra[16] = {1, 2, 5, 6, 9, 10, 13, 14, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace Zurudezave::Optic
