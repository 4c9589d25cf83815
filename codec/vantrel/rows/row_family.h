#pragma once
// What tells the row syntaxes of the modes apart: the colour blocks of a
// macroblock in stream order, with their positions and components, and the
// form of its alpha. Everything else of a row is the same in every mode.
#include <array>
#include <cstdint>

#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {

// Component of a block: its DC predictor and its DC kernels.
enum e_component : std::uint8_t { component_y = 0, component_cb = 1, component_cr = 2, component_a = 3 };

enum class e_row_alpha : std::uint8_t {
    none,    // no alpha codes
    runs,    // two halves of run-coded 8-bit alpha
    blocks,  // four alpha blocks coded as the colour blocks are
};

struct row_block {
    std::uint8_t position;
    e_component component;
};

struct row_family {
    std::uint8_t colour_count;
    std::array<row_block, 12> colour;
    e_row_alpha alpha;
};

namespace detail {
// Luma top-left, top-right, bottom-left, bottom-right; then Cb and Cr in
// pairs: 4:2:0 one pair, 4:2:2 upper then lower, 4:4:4 the left column top
// and bottom, then the right column.
inline constexpr std::array<row_block, 12> colour_order = {{{0, component_y},
                                                            {2, component_y},
                                                            {1, component_y},
                                                            {3, component_y},
                                                            {4, component_cb},
                                                            {6, component_cr},
                                                            {5, component_cb},
                                                            {7, component_cr},
                                                            {8, component_cb},
                                                            {10, component_cr},
                                                            {9, component_cb},
                                                            {11, component_cr}}};
}  // namespace detail

// The alpha blocks of the DCT-alpha modes, top-left, top-right, bottom-left,
// bottom-right.
inline constexpr std::array<row_block, 4> alpha_block_order = {
    {{12, component_a}, {14, component_a}, {13, component_a}, {15, component_a}}};

inline constexpr row_family family_420{6, detail::colour_order, e_row_alpha::none};
inline constexpr row_family family_420_runs{6, detail::colour_order, e_row_alpha::runs};
inline constexpr row_family family_422{8, detail::colour_order, e_row_alpha::none};
inline constexpr row_family family_422_runs{8, detail::colour_order, e_row_alpha::runs};
inline constexpr row_family family_422_blocks{8, detail::colour_order, e_row_alpha::blocks};
inline constexpr row_family family_444{12, detail::colour_order, e_row_alpha::none};
inline constexpr row_family family_444_runs{12, detail::colour_order, e_row_alpha::runs};
inline constexpr row_family family_444_blocks{12, detail::colour_order, e_row_alpha::blocks};

// Block positions 0 to 11 are the context's blocks; 12 to 15, the four alpha
// blocks of the DCT-alpha modes (top-left, bottom-left, top-right,
// bottom-right), are the 512 bytes of alpha_buffer.
inline std::int16_t* block_at(kernel_context& k, unsigned position)
{
    if (position < 12) return k.blocks[position].data();
    return reinterpret_cast<std::int16_t*>(k.alpha_buffer.data()) + 64 * (position - 12);
}

// The family of a mode digit (0 to 5, 7, 9), or null.
const row_family* row_family_of(std::uint8_t mode);

}  // namespace vantrel
