/*
 * Expands one macro table four times, so that a row added there reaches the tag structs, the named
 * constants, the compile-time geometry array and the switch together. Code holding only a runtime
 * identifier reads sizes through geometry_of and its small wrappers, while code that needs a
 * static type goes through visit_pixel_type. Both treat identifiers without a row as harmless: the
 * look-ups give zeros and the visit reports false. The mask in is_compressed_format is the
 * exception, as it is written by hand and does not follow the table.
 */
#pragma once
// The 83 pixel types: one table from which the tag types, their identifiers,
// the identifier constants, element sizes and block geometry all come, and
// visit_pixel_type, the one switch from an identifier to its tag type. The
// GL enums of each type are looked up through pixel_formats.h.
#include <cstdint>
#include <type_traits>

namespace Kelvo::OpenGL {

// X(id, layout, element, constant name, internal format, data format, data type, bytes, block, integer)
// where block is 1 for the 4 x 4 block types and integer 1 where the internal
// format is an integer one. The GL names are only expanded where GL is known.
#define KELVO_OPENGL_PIXEL_TYPES(X) \
    X(1, alpha, ui8, alpha_ui8, GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, 1, 0, 0) \
    X(2, alpha, i8, alpha_i8, GL_SIGNED_ALPHA8_NV, GL_ALPHA, GL_BYTE, 1, 0, 0) \
    X(3, alpha, ui16, alpha_ui16, GL_ALPHA16, GL_ALPHA, GL_UNSIGNED_SHORT, 2, 0, 0) \
    X(4, alpha, f16, alpha_f16, GL_ALPHA16F_ARB, GL_ALPHA, GL_HALF_FLOAT, 2, 0, 0) \
    X(5, alpha, f32, alpha_f32, GL_ALPHA32F_ARB, GL_ALPHA, GL_FLOAT, 4, 0, 0) \
    X(7, bgr, ui8, bgr_ui8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3, 0, 0) \
    X(8, bgr, i8, bgr_i8, GL_RGB8I, GL_BGR, GL_BYTE, 3, 0, 1) \
    X(9, bgr, ui16, bgr_ui16, GL_RGB16, GL_BGR, GL_UNSIGNED_SHORT, 6, 0, 0) \
    X(10, bgr, i16, bgr_i16, GL_RGB16I, GL_BGR, GL_SHORT, 6, 0, 1) \
    X(11, bgr, ui32, bgr_ui32, GL_RGB32UI, GL_BGR, GL_UNSIGNED_INT, 12, 0, 1) \
    X(12, bgr, i32, bgr_i32, GL_RGB32I, GL_BGR, GL_INT, 12, 0, 1) \
    X(13, bgr, f16, bgr_f16, GL_RGB16F, GL_BGR, GL_HALF_FLOAT, 6, 0, 0) \
    X(14, bgr, f32, bgr_f32, GL_RGB32F, GL_BGR, GL_FLOAT, 12, 0, 0) \
    X(16, bgra, ui8, bgra_ui8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0, 0) \
    X(17, bgra, i8, bgra_i8, GL_RGBA8I, GL_BGRA, GL_BYTE, 4, 0, 1) \
    X(18, bgra, ui16, bgra_ui16, GL_RGBA16, GL_BGRA, GL_UNSIGNED_SHORT, 8, 0, 0) \
    X(19, bgra, i16, bgra_i16, GL_RGBA16I, GL_BGRA, GL_SHORT, 8, 0, 1) \
    X(20, bgra, ui32, bgra_ui32, GL_RGBA32UI, GL_BGRA, GL_UNSIGNED_INT, 16, 0, 1) \
    X(21, bgra, i32, bgra_i32, GL_RGBA32I, GL_BGRA, GL_INT, 16, 0, 1) \
    X(22, bgra, f16, bgra_f16, GL_RGBA16F, GL_BGRA, GL_HALF_FLOAT, 8, 0, 0) \
    X(23, bgra, f32, bgra_f32, GL_RGBA32F, GL_BGRA, GL_FLOAT, 16, 0, 0) \
    X(25, intensity, ui8, intensity_ui8, GL_INTENSITY8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, 0, 0) \
    X(26, intensity, i8, intensity_i8, GL_SIGNED_INTENSITY8_NV, GL_LUMINANCE, GL_BYTE, 1, 0, 0) \
    X(27, intensity, ui16, intensity_ui16, GL_INTENSITY16, GL_LUMINANCE, GL_UNSIGNED_SHORT, 2, 0, 0) \
    X(28, intensity, f16, intensity_f16, GL_INTENSITY16F_ARB, GL_LUMINANCE, GL_HALF_FLOAT, 2, 0, 0) \
    X(29, intensity, f32, intensity_f32, GL_INTENSITY32F_ARB, GL_LUMINANCE, GL_FLOAT, 4, 0, 0) \
    X(31, luminance, ui8, luminance_ui8, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, 0, 0) \
    X(32, luminance, i8, luminance_i8, GL_SIGNED_LUMINANCE8_NV, GL_LUMINANCE, GL_BYTE, 1, 0, 0) \
    X(33, luminance, ui16, luminance_ui16, GL_LUMINANCE16, GL_LUMINANCE, GL_UNSIGNED_SHORT, 2, 0, 0) \
    X(34, luminance, f16, luminance_f16, GL_LUMINANCE16F_ARB, GL_LUMINANCE, GL_HALF_FLOAT, 2, 0, 0) \
    X(35, luminance, f32, luminance_f32, GL_LUMINANCE32F_ARB, GL_LUMINANCE, GL_FLOAT, 4, 0, 0) \
    X(37, luminance_alpha, ui8, luminance_alpha_ui8, GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2, 0, 0) \
    X(38, luminance_alpha, i8, luminance_alpha_i8, GL_SIGNED_LUMINANCE8_ALPHA8_NV, GL_LUMINANCE_ALPHA, GL_BYTE, 2, 0, 0) \
    X(39, luminance_alpha, ui16, luminance_alpha_ui16, GL_LUMINANCE16_ALPHA16, GL_LUMINANCE_ALPHA, GL_UNSIGNED_SHORT, 4, 0, 0) \
    X(40, luminance_alpha, f16, luminance_alpha_f16, GL_LUMINANCE_ALPHA16F_ARB, GL_LUMINANCE_ALPHA, GL_HALF_FLOAT, 4, 0, 0) \
    X(41, luminance_alpha, f32, luminance_alpha_f32, GL_LUMINANCE_ALPHA32F_ARB, GL_LUMINANCE_ALPHA, GL_FLOAT, 8, 0, 0) \
    X(43, r, ui8, r_ui8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 0, 0) \
    X(44, r, i8, r_i8, GL_R8I, GL_RED, GL_BYTE, 1, 0, 1) \
    X(45, r, ui16, r_ui16, GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2, 0, 0) \
    X(46, r, i16, r_i16, GL_R16I, GL_RED, GL_SHORT, 2, 0, 1) \
    X(47, r, ui32, r_ui32, GL_R32UI, GL_RED, GL_UNSIGNED_INT, 4, 0, 1) \
    X(48, r, i32, r_i32, GL_R32I, GL_RED, GL_INT, 4, 0, 1) \
    X(49, r, f16, r_f16, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, 0, 0) \
    X(50, r, f32, r_f32, GL_R32F, GL_RED, GL_FLOAT, 4, 0, 0) \
    X(52, rg, ui8, rg_ui8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, 0, 0) \
    X(53, rg, i8, rg_i8, GL_RG8I, GL_RG, GL_BYTE, 2, 0, 1) \
    X(54, rg, ui16, rg_ui16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, 0, 0) \
    X(55, rg, i16, rg_i16, GL_RG16I, GL_RG, GL_SHORT, 4, 0, 1) \
    X(56, rg, ui32, rg_ui32, GL_RG32UI, GL_RG, GL_UNSIGNED_INT, 8, 0, 1) \
    X(57, rg, f16, rg_f16, GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, 0, 0) \
    X(58, rg, f32, rg_f32, GL_RG32F, GL_RG, GL_FLOAT, 8, 0, 0) \
    X(60, rgb, ui8, rgb_ui8, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3, 0, 0) \
    X(61, rgb, i8, rgb_i8, GL_RGB8I, GL_RGB, GL_BYTE, 3, 0, 1) \
    X(62, rgb, ui16, rgb_ui16, GL_RGB16, GL_RGB, GL_UNSIGNED_SHORT, 6, 0, 0) \
    X(63, rgb, i16, rgb_i16, GL_RGB16I, GL_RGB, GL_SHORT, 6, 0, 1) \
    X(64, rgb, ui32, rgb_ui32, GL_RGB32UI, GL_RGB, GL_UNSIGNED_INT, 12, 0, 1) \
    X(65, rgb, i32, rgb_i32, GL_RGB32I, GL_RGB, GL_INT, 12, 0, 1) \
    X(66, rgb, f16, rgb_f16, GL_RGB16F, GL_RGB, GL_HALF_FLOAT, 6, 0, 0) \
    X(67, rgb, f32, rgb_f32, GL_RGB32F, GL_RGB, GL_FLOAT, 12, 0, 0) \
    X(69, rgba, ui8, rgba_ui8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0, 0) \
    X(70, rgba, i8, rgba_i8, GL_RGBA8I, GL_RGBA, GL_BYTE, 4, 0, 1) \
    X(71, rgba, ui16, rgba_ui16, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, 0, 0) \
    X(72, rgba, i16, rgba_i16, GL_RGBA16I, GL_RGBA, GL_SHORT, 8, 0, 1) \
    X(73, rgba, ui32, rgba_ui32, GL_RGBA32UI, GL_RGBA, GL_UNSIGNED_INT, 16, 0, 1) \
    X(74, rgba, i32, rgba_i32, GL_RGBA32I, GL_RGBA, GL_INT, 16, 0, 1) \
    X(75, rgba, f16, rgba_f16, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, 0, 0) \
    X(76, rgba, f32, rgba_f32, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, 0, 0) \
    X(78, rgba, rgb10_a2, rgba_rgb10_a2, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 0, 0) \
    X(80, rgba, rgb555_a1, rgba_rgb555_a1, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2, 0, 0) \
    X(81, rgb, rgb565, rgb_rgb565, GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 0, 0) \
    X(82, rgb, rgb555, rgb_rgb555, GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_5_5_1, 2, 0, 0) \
    X(84, s3tc, dxt1, s3tc_dxt1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_BGR, GL_UNSIGNED_BYTE, 8, 1, 0) \
    X(85, s3tc, dxt1a, s3tc_dxt1a, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_BGRA, GL_UNSIGNED_BYTE, 8, 1, 0) \
    X(86, s3tc, dxt3, s3tc_dxt3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_BGRA, GL_UNSIGNED_BYTE, 16, 1, 0) \
    X(87, s3tc, dxt5, s3tc_dxt5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_BGRA, GL_UNSIGNED_BYTE, 16, 1, 0) \
    X(88, s3tc, rgtc, s3tc_rgtc, GL_COMPRESSED_RG_RGTC2, GL_RG, GL_UNSIGNED_BYTE, 16, 1, 0) \
    X(89, s3tc, rtc, s3tc_rtc, GL_COMPRESSED_RED_RGTC1, GL_RED, GL_UNSIGNED_BYTE, 8, 1, 0) \
    X(90, s3tc, latc, s3tc_latc, GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, 1, 0) \
    X(91, s3tc, ltc, s3tc_ltc, GL_COMPRESSED_LUMINANCE_LATC1_EXT, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, 1, 0) \
    X(93, bptc, bh7u, bptc_bh7u, GL_COMPRESSED_RGBA_BPTC_UNORM, GL_BGRA, GL_UNSIGNED_BYTE, 16, 1, 0) \
    X(94, bptc, bh7u_srgba, bptc_bh7u_srgba, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, GL_SRGB_ALPHA, GL_UNSIGNED_BYTE, 16, 1, 0) \
    X(95, bptc, bh6h, bptc_bh6h, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, GL_RGB, GL_FLOAT, 16, 1, 0) \
    X(96, bptc, bh6h_signed, bptc_bh6h_unsigned, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, GL_RGB, GL_FLOAT, 16, 1, 0)

// Tag types: one element (a pixel, or a 4 x 4 block) of the type, as raw
// bytes of the element's size.
namespace pixel_type {
// Each row reopens the namespace of its layout, so rows sharing a layout need not be adjacent. Two
// rows with the same layout and element would define one struct twice and fail to compile. As the
// only data is a byte array, the struct has alignment 1 and no padding: row 7 becomes
// pixel_type::bgr::ui8 with a size of 3, so arrays of it are tightly packed. The same alignment
// means that a pointer to an element is not necessarily aligned for float or short access.
#define KELVO_OPENGL_DECLARE_TAG(ID, LAYOUT, ELEMENT, NAME, IF, DF, DT, BYTES, BLOCK, INTEGER) \
    namespace LAYOUT {                                                                         \
    struct ELEMENT {                                                                           \
        static constexpr int id = ID;                                                          \
        static constexpr int bytes = BYTES;                                                    \
        static constexpr bool compressed = BLOCK != 0;                                         \
        static constexpr bool integer = INTEGER != 0;                                          \
        std::uint8_t value[BYTES];                                                             \
    };                                                                                         \
    }
KELVO_OPENGL_PIXEL_TYPES(KELVO_OPENGL_DECLARE_TAG)
#undef KELVO_OPENGL_DECLARE_TAG
}  // namespace pixel_type

// The identifier constants, published by the type-erased image classes.
struct pixel_type_constants {
// The constant's name is pasted from the NAME column and not built from layout and element, so row
// 16 yields pixel_type_bgra_ui8 with the value 16. The extra value none is -1, which lies outside
// the table: geometry_of gives zeros for it and visit_pixel_type returns false.
#define KELVO_OPENGL_DECLARE_CONSTANT(ID, LAYOUT, ELEMENT, NAME, IF, DF, DT, BYTES, BLOCK, INTEGER) \
    static constexpr int pixel_type_##NAME = ID;
    KELVO_OPENGL_PIXEL_TYPES(KELVO_OPENGL_DECLARE_CONSTANT)
#undef KELVO_OPENGL_DECLARE_CONSTANT
    static constexpr int none = -1;
};

namespace pixel_types {

// Both the array length and the upper bound of the look-ups. A row with a larger identifier needs
// this raised first; otherwise the constexpr constructor below would write past its array, which
// the compiler rejects.
constexpr int max_id = 96;

// Geometry of every identifier 1 to 96, zero for the unassigned ones.
struct geometry {
    // Size of one element, which is a whole 4 x 4 block for block types. An 8 x 8 image of type 84
    // is 2 x 2 blocks of 8 bytes, 32 bytes in all. Zero marks an identifier without a row.
    int bytes = 0;
    // Pixels per element along each axis: 1, 1, 1 for plain types and 4, 4, 1 for block types.
    // Check that an identifier is assigned before dividing by these, since they are zero
    // otherwise.
    int block_x = 0, block_y = 0, block_z = 0;
    bool compressed = false;
    // Follows the internal format and cannot be told from the element name: r with i8 (44) is an
    // integer type, while alpha with i8 (2) and r with ui8 (43) are not.
    bool integer = false;
};

namespace detail {
// Value-initialising the array first is what leaves the gaps in the numbering, such as 6, 15 and
// 92, at zero; the rows then fill in their own slots.
struct geometry_table {
    geometry entries[max_id];
    constexpr geometry_table() : entries{} {
// Identifiers start at 1 and slots at 0, hence the subtraction. Row 84 stores 8, 4, 4, 1, true,
// false in slot 83, and row 1 stores 1, 1, 1, 1, false, false in slot 0.
#define KELVO_OPENGL_GEOMETRY(ID, LAYOUT, ELEMENT, NAME, IF, DF, DT, BYTES, BLOCK, INTEGER) \
    entries[ID - 1] = geometry{BYTES, BLOCK ? 4 : 1, BLOCK ? 4 : 1, 1, BLOCK != 0, INTEGER != 0};
        KELVO_OPENGL_PIXEL_TYPES(KELVO_OPENGL_GEOMETRY)
#undef KELVO_OPENGL_GEOMETRY
    }
};
// Being constexpr, the table is filled during compilation, so the look-ups have no start-up order
// to respect and can be used in constant expressions.
inline constexpr geometry_table g_geometry{};
}  // namespace detail

// The look-up rule: identifiers outside 1 to 96 and unassigned ones give 0.
constexpr geometry geometry_of(int id) {
    // The range test guards the index: 0 and -1 never reach the array, whereas 6 does and finds
    // the zeros of slot 5.
    return id >= 1 && id <= max_id ? detail::g_geometry.entries[id - 1] : geometry{};
}
// Relies on every row having a byte count above zero.
constexpr bool is_assigned(int id) { return geometry_of(id).bytes != 0; }
// For block types this is bytes per block, not per pixel: 84 gives 8 for sixteen pixels.
constexpr int element_bytes(int id) { return geometry_of(id).bytes; }
constexpr int block_size_x(int id) { return geometry_of(id).block_x; }
constexpr int block_size_y(int id) { return geometry_of(id).block_y; }
// Gives 1 for block types too, so it must not be swapped with block_slice_z, which gives 4 for
// type 84 and 1 for type 16.
constexpr int block_size_z(int id) { return geometry_of(id).block_z; }
// The CPU image groups block types four slices deep; a texture reports 1.
constexpr int block_slice_z(int id) { return geometry_of(id).block_x; }
// A 13-bit mask over 84 to 96 with the bit of 92 clear.
constexpr bool is_compressed_format(int id) {
    // The unsigned conversion lets one comparison reject both sides of the range: 83 would give
    // -1, which wraps to a huge offset.
    const unsigned offset = unsigned(id - 84);
    // The range test has to come first, because it keeps the shift below the width of the mask.
    // For 92 the offset is 8 and the shifted mask is 0x1E, whose low bit is 0, so the answer is
    // false; for 93 it is 0xF, so true. A new block type needs its bit set here as well as a row
    // in the table.
    return offset <= 12 && ((0x1EFFu >> offset) & 1u) != 0;
}

}  // namespace pixel_types

// Calls f(std::type_identity<T>{}) for the tag type of the identifier and
// returns true; returns false (and calls nothing) for any other value.
template <class F>
bool visit_pixel_type(int id, F&& f) {
    // The callable is instantiated for the tag type of every row, so its body must compile for all
    // of them even if only a few occur at run time. At most one call is made, and whatever it
    // returns is dropped.
    switch (id) {
#define KELVO_OPENGL_VISIT(ID, LAYOUT, ELEMENT, NAME, IF, DF, DT, BYTES, BLOCK, INTEGER) \
    case ID:                                                                             \
        f(std::type_identity<pixel_type::LAYOUT::ELEMENT>{});                            \
        return true;
        // Each row becomes one case label, so two rows with the same identifier stop the build
        // here.
        KELVO_OPENGL_PIXEL_TYPES(KELVO_OPENGL_VISIT)
#undef KELVO_OPENGL_VISIT
    default:
        // Reached by the gaps inside the range, such as 92, as well as by 0, by none and by values
        // above 96. Callers need the result to notice that nothing ran.
        return false;
    }
}

}  // namespace Kelvo::OpenGL
