/*
 * Maps each four-character blend key to a blend mode and to the name descriptors use for the same
 * mode. One constant table serves lookups in either direction, by key, by mode or by name, and no
 * key, mode or name occurs twice in it.
 */
#pragma once
// The blend mode keys of layer records and effects, with the names that
// descriptors give them.
#include <cstdint>

#include "kelvo/bitmaps/layered/blend_mode.h"
#include "kelvo/bitmaps/layered/block_cursor.h"

namespace Kelvo::Bitmaps::io::layered_format {

struct blend_key {
    std::uint32_t key;
    layered::e_blend_mode mode;
    // Short names are padded with spaces to four characters, as in "H   " and "Clr ", so a
    // comparison has to include the padding; longer names such as "linearBurn" stand in full.
    const char* descriptor_name;
};
// Not every mode has a row: blend_average, blend_glow and blend_replace, for example, have no key,
// so a search by mode must allow for finding nothing. Note that "div " is colour dodge, while
// divide is "fdiv".
inline constexpr blend_key blend_keys[] = {
    {fourcc("norm"), layered::blend_normal, "Nrml"},      {fourcc("diss"), layered::blend_dissolve, "Dslv"},
    {fourcc("dark"), layered::blend_darken, "Drkn"},      {fourcc("lite"), layered::blend_lighten, "Lghn"},
    {fourcc("hue "), layered::blend_hue, "H   "},         {fourcc("sat "), layered::blend_saturation, "Strt"},
    {fourcc("colr"), layered::blend_color, "Clr "},       {fourcc("lum "), layered::blend_luminosity, "Lmns"},
    {fourcc("mul "), layered::blend_multiply, "Mltp"},    {fourcc("scrn"), layered::blend_screen, "Scrn"},
    {fourcc("over"), layered::blend_overlay, "Ovrl"},     {fourcc("hLit"), layered::blend_hard_light, "HrdL"},
    {fourcc("sLit"), layered::blend_soft_light, "SftL"},  {fourcc("diff"), layered::blend_difference, "Dfrn"},
    {fourcc("smud"), layered::blend_exclusion, "Xclu"},   {fourcc("div "), layered::blend_color_dodge, "CDdg"},
    {fourcc("idiv"), layered::blend_color_burn, "CBrn"},  {fourcc("lbrn"), layered::blend_linear_burn, "linearBurn"},
    {fourcc("lddg"), layered::blend_linear_dodge, "linearDodge"}, {fourcc("vLit"), layered::blend_vivid_light, "vividLight"},
    {fourcc("lLit"), layered::blend_linear_light, "linearLight"}, {fourcc("pLit"), layered::blend_pin_light, "pinLight"},
    {fourcc("hMix"), layered::blend_hard_mix, "hardMix"},    {fourcc("pass"), layered::blend_pass_through, "passThrough"},
    {fourcc("dkCl"), layered::blend_darker_color, "darkerColor"}, {fourcc("lgCl"), layered::blend_lighter_color, "lighterColor"},
    {fourcc("fsub"), layered::blend_subtract, "blendSubtraction"},    {fourcc("fdiv"), layered::blend_divide, "blendDivide"},
};

}  // namespace Kelvo::Bitmaps::io::layered_format
