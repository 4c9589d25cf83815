/*
 * Compile-time lookup from a C++ type to the GL constants that describe it, built from macros that
 * stamp out full template specialisations. There are two separate tables because one type can play
 * two parts: a glm::vec3 assigned by value needs one tag for the whole vector, GL_FLOAT_VEC3,
 * while an array of glm::vec3 needs the component type GL_FLOAT and the count 3. The primary
 * templates are empty, so membership in a table is itself the test of whether a type is supported.
 * A third trait singles out pixel types by their own constants instead of by a list. The helper
 * macros are undefined after use and do not leak into including files.
 */
#pragma once
// What a var makes of each type assigned to it: the GL tag of a value type,
// and the component type, count and normalisation of an element of bound
// data. The assignment overloads are generated from these two tables.
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/pixel_types.h"

#include <glm/glm.hpp>
#include <glm/gtc/type_precision.hpp>

#include <type_traits>

namespace Kelvo::OpenGL::program::detail {

// Left empty on purpose: for a type without a specialisation, naming tag fails to compile, or
// drops the overload where it is named in a template signature. Giving it a default tag would let
// unsupported types through silently.
template <class T>
struct value_traits {};
// TYPE must be a single macro argument, so a type spelled with a comma in its template arguments
// needs an alias first. The glm names used below are such aliases. Listing one type twice is a
// redefinition error.
#define KELVO_OPENGL_VALUE(TYPE, TAG)                \
    template <>                                      \
    struct value_traits<TYPE> {                      \
        static constexpr unsigned int tag = TAG;     \
    };
// Takes a scalar and its three vectors as type and tag pairs, in the order one, two, three, four
// components. A swapped pair still compiles, and the value would then be read with the wrong
// component count.
#define KELVO_OPENGL_VALUE_VECTORS(SCALAR, TAG, V2, TAG2, V3, TAG3, V4, TAG4) \
    KELVO_OPENGL_VALUE(SCALAR, TAG)                                         \
    KELVO_OPENGL_VALUE(V2, TAG2) KELVO_OPENGL_VALUE(V3, TAG3) KELVO_OPENGL_VALUE(V4, TAG4)
// The match is by exact type. Plain char and long have no row, so where std::int64_t is long it
// has no tag although long long does. The scalar rows of the 8-bit and 16-bit integers use the
// ordinary component enums such as GL_SHORT, while their vectors use the vendor enums such as
// GL_INT16_VEC2_NV. A tag added here also needs a case in info_of if the value is to be readable
// through the getters in program_variables.cpp.
KELVO_OPENGL_VALUE_VECTORS(float, GL_FLOAT, glm::vec2, GL_FLOAT_VEC2, glm::vec3, GL_FLOAT_VEC3, glm::vec4, GL_FLOAT_VEC4)
KELVO_OPENGL_VALUE_VECTORS(double, GL_DOUBLE, glm::dvec2, GL_DOUBLE_VEC2, glm::dvec3, GL_DOUBLE_VEC3, glm::dvec4, GL_DOUBLE_VEC4)
KELVO_OPENGL_VALUE_VECTORS(long long, GL_INT64_NV, glm::i64vec2, GL_INT64_VEC2_NV, glm::i64vec3, GL_INT64_VEC3_NV,
                           glm::i64vec4, GL_INT64_VEC4_NV)
KELVO_OPENGL_VALUE_VECTORS(unsigned long long, GL_UNSIGNED_INT64_NV, glm::u64vec2, GL_UNSIGNED_INT64_VEC2_NV,
                           glm::u64vec3, GL_UNSIGNED_INT64_VEC3_NV, glm::u64vec4, GL_UNSIGNED_INT64_VEC4_NV)
KELVO_OPENGL_VALUE_VECTORS(int, GL_INT, glm::ivec2, GL_INT_VEC2, glm::ivec3, GL_INT_VEC3, glm::ivec4, GL_INT_VEC4)
KELVO_OPENGL_VALUE_VECTORS(unsigned int, GL_UNSIGNED_INT, glm::uvec2, GL_UNSIGNED_INT_VEC2, glm::uvec3,
                           GL_UNSIGNED_INT_VEC3, glm::uvec4, GL_UNSIGNED_INT_VEC4)
KELVO_OPENGL_VALUE_VECTORS(short, GL_SHORT, glm::i16vec2, GL_INT16_VEC2_NV, glm::i16vec3, GL_INT16_VEC3_NV,
                           glm::i16vec4, GL_INT16_VEC4_NV)
KELVO_OPENGL_VALUE_VECTORS(unsigned short, GL_UNSIGNED_SHORT, glm::u16vec2, GL_UNSIGNED_INT16_VEC2_NV, glm::u16vec3,
                           GL_UNSIGNED_INT16_VEC3_NV, glm::u16vec4, GL_UNSIGNED_INT16_VEC4_NV)
KELVO_OPENGL_VALUE_VECTORS(signed char, GL_BYTE, glm::i8vec2, GL_INT8_VEC2_NV, glm::i8vec3, GL_INT8_VEC3_NV,
                           glm::i8vec4, GL_INT8_VEC4_NV)
KELVO_OPENGL_VALUE_VECTORS(unsigned char, GL_UNSIGNED_BYTE, glm::u8vec2, GL_UNSIGNED_INT8_VEC2_NV, glm::u8vec3,
                           GL_UNSIGNED_INT8_VEC3_NV, glm::u8vec4, GL_UNSIGNED_INT8_VEC4_NV)
KELVO_OPENGL_VALUE_VECTORS(bool, GL_BOOL, glm::bvec2, GL_BOOL_VEC2, glm::bvec3, GL_BOOL_VEC3, glm::bvec4, GL_BOOL_VEC4)
KELVO_OPENGL_VALUE(glm::mat2, GL_FLOAT_MAT2)
KELVO_OPENGL_VALUE(glm::mat3, GL_FLOAT_MAT3)
KELVO_OPENGL_VALUE(glm::mat4, GL_FLOAT_MAT4)
KELVO_OPENGL_VALUE(glm::mat2x3, GL_FLOAT_MAT2x3)
KELVO_OPENGL_VALUE(glm::mat2x4, GL_FLOAT_MAT2x4)
KELVO_OPENGL_VALUE(glm::mat3x2, GL_FLOAT_MAT3x2)
KELVO_OPENGL_VALUE(glm::mat3x4, GL_FLOAT_MAT3x4)
KELVO_OPENGL_VALUE(glm::mat4x2, GL_FLOAT_MAT4x2)
KELVO_OPENGL_VALUE(glm::mat4x3, GL_FLOAT_MAT4x3)
KELVO_OPENGL_VALUE(glm::dmat2, GL_DOUBLE_MAT2)
KELVO_OPENGL_VALUE(glm::dmat3, GL_DOUBLE_MAT3)
KELVO_OPENGL_VALUE(glm::dmat4, GL_DOUBLE_MAT4)
KELVO_OPENGL_VALUE(glm::dmat2x3, GL_DOUBLE_MAT2x3)
KELVO_OPENGL_VALUE(glm::dmat2x4, GL_DOUBLE_MAT2x4)
KELVO_OPENGL_VALUE(glm::dmat3x2, GL_DOUBLE_MAT3x2)
KELVO_OPENGL_VALUE(glm::dmat3x4, GL_DOUBLE_MAT3x4)
KELVO_OPENGL_VALUE(glm::dmat4x2, GL_DOUBLE_MAT4x2)
KELVO_OPENGL_VALUE(glm::dmat4x3, GL_DOUBLE_MAT4x3)
#undef KELVO_OPENGL_VALUE_VECTORS
#undef KELVO_OPENGL_VALUE

template <class T>
struct data_traits {};
#define KELVO_OPENGL_DATA(TYPE, GLTYPE, COMPONENTS, NORMALIZED, BYTES)   \
    template <>                                                          \
    struct data_traits<TYPE> {                                           \
        static constexpr unsigned int type = GLTYPE;                     \
        static constexpr int components = COMPONENTS;                    \
        static constexpr bool normalized = NORMALIZED;                   \
        static constexpr int bytes = BYTES;                              \
    };
// Numeric types: not normalised, one element is the type itself.
#define KELVO_OPENGL_NUMERIC(SCALAR, GLTYPE, V2, V3, V4)                                   \
    KELVO_OPENGL_DATA(SCALAR, GLTYPE, 1, false, int(sizeof(SCALAR)))                       \
    KELVO_OPENGL_DATA(V2, GLTYPE, 2, false, int(sizeof(V2)))                               \
    KELVO_OPENGL_DATA(V3, GLTYPE, 3, false, int(sizeof(V3)))                               \
    KELVO_OPENGL_DATA(V4, GLTYPE, 4, false, int(sizeof(V4)))
// This table is narrower than the value table: bool, the 64-bit integers and the matrices have no
// row and so no data_traits members.
KELVO_OPENGL_NUMERIC(float, GL_FLOAT, glm::vec2, glm::vec3, glm::vec4)
KELVO_OPENGL_NUMERIC(double, GL_DOUBLE, glm::dvec2, glm::dvec3, glm::dvec4)
KELVO_OPENGL_NUMERIC(int, GL_INT, glm::ivec2, glm::ivec3, glm::ivec4)
KELVO_OPENGL_NUMERIC(unsigned int, GL_UNSIGNED_INT, glm::uvec2, glm::uvec3, glm::uvec4)
KELVO_OPENGL_NUMERIC(short, GL_SHORT, glm::i16vec2, glm::i16vec3, glm::i16vec4)
KELVO_OPENGL_NUMERIC(unsigned short, GL_UNSIGNED_SHORT, glm::u16vec2, glm::u16vec3, glm::u16vec4)
KELVO_OPENGL_NUMERIC(unsigned char, GL_UNSIGNED_BYTE, glm::u8vec2, glm::u8vec3, glm::u8vec4)
KELVO_OPENGL_NUMERIC(signed char, GL_BYTE, glm::i8vec2, glm::i8vec3, glm::i8vec4)
// Pixel types whose channels share one width: normalised, components by layout.
#define KELVO_OPENGL_PIXEL_ELEMENT(LAYOUT, N, ELEMENT, GLTYPE) \
    KELVO_OPENGL_DATA(pixel_type::LAYOUT::ELEMENT, GLTYPE, N, true, pixel_type::LAYOUT::ELEMENT::bytes)
#define KELVO_OPENGL_PIXEL_FIVE(LAYOUT, N)                              \
    KELVO_OPENGL_PIXEL_ELEMENT(LAYOUT, N, ui8, GL_UNSIGNED_BYTE)        \
    KELVO_OPENGL_PIXEL_ELEMENT(LAYOUT, N, i8, GL_BYTE)                  \
    KELVO_OPENGL_PIXEL_ELEMENT(LAYOUT, N, ui16, GL_UNSIGNED_SHORT)      \
    KELVO_OPENGL_PIXEL_ELEMENT(LAYOUT, N, f16, GL_HALF_FLOAT)           \
    KELVO_OPENGL_PIXEL_ELEMENT(LAYOUT, N, f32, GL_FLOAT)
#define KELVO_OPENGL_PIXEL_EIGHT(LAYOUT, N)                             \
    KELVO_OPENGL_PIXEL_FIVE(LAYOUT, N)                                  \
    KELVO_OPENGL_PIXEL_ELEMENT(LAYOUT, N, i16, GL_SHORT)                \
    KELVO_OPENGL_PIXEL_ELEMENT(LAYOUT, N, ui32, GL_UNSIGNED_INT)        \
    KELVO_OPENGL_PIXEL_ELEMENT(LAYOUT, N, i32, GL_INT)
KELVO_OPENGL_PIXEL_FIVE(alpha, 1)
KELVO_OPENGL_PIXEL_FIVE(luminance, 1)
KELVO_OPENGL_PIXEL_FIVE(intensity, 1)
KELVO_OPENGL_PIXEL_FIVE(luminance_alpha, 2)
KELVO_OPENGL_PIXEL_EIGHT(rgba, 4)
KELVO_OPENGL_PIXEL_EIGHT(bgra, 4)
KELVO_OPENGL_PIXEL_EIGHT(rgb, 3)
KELVO_OPENGL_PIXEL_EIGHT(bgr, 3)
KELVO_OPENGL_PIXEL_EIGHT(r, 1)
// rg has no i32 element.
KELVO_OPENGL_PIXEL_FIVE(rg, 2)
KELVO_OPENGL_PIXEL_ELEMENT(rg, 2, i16, GL_SHORT)
KELVO_OPENGL_PIXEL_ELEMENT(rg, 2, ui32, GL_UNSIGNED_INT)
#undef KELVO_OPENGL_PIXEL_EIGHT
#undef KELVO_OPENGL_PIXEL_FIVE
#undef KELVO_OPENGL_PIXEL_ELEMENT
#undef KELVO_OPENGL_NUMERIC
#undef KELVO_OPENGL_DATA

// The packed and block-compressed pixel types, bound as raw bytes.
template <class T, class = void>
struct is_raw_pixel_type : std::false_type {};
// Chosen only when T has a member id, so float or glm::vec4 falls back to false without an error.
// A type that has id must also have compressed, because the base class expression is evaluated
// outside the substitution check and a lack of it is a hard error. Both must be constant
// expressions. An uncompressed type with id 80 gives true and one with id 79 gives false, so the
// ids here must be kept in step with the pixel types.
template <class T>
struct is_raw_pixel_type<T, std::void_t<decltype(T::id)>>
    : std::bool_constant<T::compressed || T::id == 78 || T::id == 80 || T::id == 81 || T::id == 82> {};

}  // namespace Kelvo::OpenGL::program::detail
