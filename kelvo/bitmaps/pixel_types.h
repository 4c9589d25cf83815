#pragma once
// The pixel types of the bitmap library: plain structures of channels in
// memory order, without gaps. `alignment` is what allocating operations
// respect when a caller asks for a smaller row alignment.
#include <cstdint>
#include <type_traits>

#include "kelvo/bitmaps/export.h"

namespace Kelvo::Bitmaps {

struct KELVO_BITMAPS_API pixel_y_u8 { std::uint8_t y; static constexpr int alignment = 1; };
struct KELVO_BITMAPS_API pixel_y_u16 { std::uint16_t y; static constexpr int alignment = 2; };
struct KELVO_BITMAPS_API pixel_y_f32 { float y; static constexpr int alignment = 4; };
struct KELVO_BITMAPS_API pixel_a_u8 { std::uint8_t a; static constexpr int alignment = 1; };
struct KELVO_BITMAPS_API pixel_a_u16 { std::uint16_t a; static constexpr int alignment = 2; };
struct KELVO_BITMAPS_API pixel_cb_u8 { std::uint8_t cb; static constexpr int alignment = 1; };
struct KELVO_BITMAPS_API pixel_cr_u8 { std::uint8_t cr; static constexpr int alignment = 1; };
struct KELVO_BITMAPS_API pixel_cbcr_u8 { std::uint8_t cb, cr; static constexpr int alignment = 2; };
struct KELVO_BITMAPS_API pixel_cbcr_u16 { std::uint16_t cb, cr; static constexpr int alignment = 2; };
struct KELVO_BITMAPS_API pixel_ya_u8 { std::uint8_t y, a; static constexpr int alignment = 2; };
struct KELVO_BITMAPS_API pixel_bgr_u8 { std::uint8_t b, g, r; static constexpr int alignment = 1; };
struct KELVO_BITMAPS_API pixel_bgr_u16 { std::uint16_t b, g, r; static constexpr int alignment = 2; };
struct KELVO_BITMAPS_API pixel_bgr_f32 { float b, g, r; static constexpr int alignment = 4; };
struct KELVO_BITMAPS_API pixel_bgra_u8 { std::uint8_t b, g, r, a; static constexpr int alignment = 4; };
struct KELVO_BITMAPS_API pixel_bgra_u16 { std::uint16_t b, g, r, a; static constexpr int alignment = 2; };
struct KELVO_BITMAPS_API pixel_bgra_f32 { float b, g, r, a; static constexpr int alignment = 4; };
// Two pixels of packed 4:2:2 video sharing one chroma sample (UYVY order).
// As a drawing colour, byte 0 is Cb, byte 1 is Y and byte 2 is Cr.
struct KELVO_BITMAPS_API pixel_ycbcr_u8 { std::uint8_t cb, y0, cr, y1; static constexpr int alignment = 4; };
struct KELVO_BITMAPS_API pixel_ycbcra_u8 { std::uint8_t y, cb, cr, a; static constexpr int alignment = 4; };
struct KELVO_BITMAPS_API pixel_ycbcra_f32 { float y, cb, cr, a; static constexpr int alignment = 4; };
struct KELVO_BITMAPS_API pixel_crcby_u8 { std::uint8_t cr, cb, y; static constexpr int alignment = 1; };
struct KELVO_BITMAPS_API pixel_crcbya_u8 { std::uint8_t cr, cb, y, a; static constexpr int alignment = 4; };

}  // namespace Kelvo::Bitmaps

namespace Kelvo::Bitmaps::detail {

template <typename T, typename = void>
struct KELVO_BITMAPS_API pixel_alignment : std::integral_constant<int, static_cast<int>(alignof(T))> {};
template <typename T>
struct KELVO_BITMAPS_API pixel_alignment<T, std::void_t<decltype(T::alignment)>> : std::integral_constant<int, T::alignment> {};

}  // namespace Kelvo::Bitmaps::detail

namespace Kelvo::Bitmaps {

// The row alignment a bitmap of T uses at least (plain element types: their own).
template <typename T>
inline constexpr int pixel_alignment_v = detail::pixel_alignment<T>::value;

#define KELVO_PIXEL_SIZE(type, bytes) static_assert(sizeof(type) == (bytes) && std::is_standard_layout_v<type>, #type)
KELVO_PIXEL_SIZE(pixel_y_u8, 1);
KELVO_PIXEL_SIZE(pixel_y_u16, 2);
KELVO_PIXEL_SIZE(pixel_y_f32, 4);
KELVO_PIXEL_SIZE(pixel_a_u8, 1);
KELVO_PIXEL_SIZE(pixel_a_u16, 2);
KELVO_PIXEL_SIZE(pixel_cb_u8, 1);
KELVO_PIXEL_SIZE(pixel_cr_u8, 1);
KELVO_PIXEL_SIZE(pixel_cbcr_u8, 2);
KELVO_PIXEL_SIZE(pixel_cbcr_u16, 4);
KELVO_PIXEL_SIZE(pixel_ya_u8, 2);
KELVO_PIXEL_SIZE(pixel_bgr_u8, 3);
KELVO_PIXEL_SIZE(pixel_bgr_u16, 6);
KELVO_PIXEL_SIZE(pixel_bgr_f32, 12);
KELVO_PIXEL_SIZE(pixel_bgra_u8, 4);
KELVO_PIXEL_SIZE(pixel_bgra_u16, 8);
KELVO_PIXEL_SIZE(pixel_bgra_f32, 16);
KELVO_PIXEL_SIZE(pixel_ycbcr_u8, 4);
KELVO_PIXEL_SIZE(pixel_ycbcra_u8, 4);
KELVO_PIXEL_SIZE(pixel_ycbcra_f32, 16);
KELVO_PIXEL_SIZE(pixel_crcby_u8, 3);
KELVO_PIXEL_SIZE(pixel_crcbya_u8, 4);
#undef KELVO_PIXEL_SIZE
static_assert(pixel_alignment_v<pixel_y_u8> == 1 && pixel_alignment_v<pixel_bgra_u8> == 4);
static_assert(pixel_alignment_v<unsigned char> == 1);

}  // namespace Kelvo::Bitmaps
