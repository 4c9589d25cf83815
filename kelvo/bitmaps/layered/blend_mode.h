#pragma once
// The blend modes of a layered picture, in the order files and trees store
// them as 32-bit values.
namespace Kelvo::Bitmaps::layered {

enum e_blend_mode : int {
    blend_normal = 0,
    blend_dissolve,
    blend_darken,
    blend_lighten,
    blend_hue,
    blend_saturation,
    blend_color,
    blend_luminosity,
    blend_multiply,
    blend_screen,
    blend_overlay,
    blend_hard_light,
    blend_soft_light,
    blend_difference,
    blend_exclusion,
    blend_color_dodge,
    blend_color_burn,
    blend_linear_burn,
    blend_linear_dodge,
    blend_vivid_light,
    blend_linear_light,
    blend_pin_light,
    blend_hard_mix,
    blend_pass_through,
    blend_darker_color,
    blend_lighter_color,
    blend_subtract,
    blend_add,
    blend_average,
    blend_glow,
    blend_reflect,
    blend_freeze,
    blend_heat,
    blend_geometric_mean,
    blend_negation,
    blend_divide,
    blend_replace,
    blend_mode_count
};

}  // namespace Kelvo::Bitmaps::layered
