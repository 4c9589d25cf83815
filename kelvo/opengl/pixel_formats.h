#pragma once
// The GL enums of each pixel type, from the one table of pixel_types.h, and
// the pairings that transfers hand to GL.
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/pixel_types.h"

namespace Kelvo::OpenGL::pixel_types {

struct gl_triple {
    unsigned int internal_format = 0;
    unsigned int data_format = 0;
    unsigned int data_type = 0;
};

namespace detail {
struct format_table {
    gl_triple entries[max_id];
    constexpr format_table() : entries{} {
#define KELVO_OPENGL_FORMATS(ID, LAYOUT, ELEMENT, NAME, IF, DF, DT, BYTES, BLOCK, INTEGER) \
    entries[ID - 1] = gl_triple{IF, DF, DT};
        KELVO_OPENGL_PIXEL_TYPES(KELVO_OPENGL_FORMATS)
#undef KELVO_OPENGL_FORMATS
    }
};
inline constexpr format_table g_formats{};

constexpr unsigned int integer_twin(unsigned int format) {
    switch (format) {
    case GL_RED: return GL_RED_INTEGER;
    case GL_RG: return GL_RG_INTEGER;
    case GL_RGB: return GL_RGB_INTEGER;
    case GL_BGR: return GL_BGR_INTEGER;
    case GL_RGBA: return GL_RGBA_INTEGER;
    case GL_BGRA: return GL_BGRA_INTEGER;
    default: return format;
    }
}
}  // namespace detail

// The table's values (0 for identifiers outside the table).
constexpr gl_triple formats_of(int id) {
    return id >= 1 && id <= max_id ? detail::g_formats.entries[id - 1] : gl_triple{};
}
constexpr unsigned int internal_format(int id) { return formats_of(id).internal_format; }
constexpr unsigned int data_format(int id) { return formats_of(id).data_format; }
constexpr unsigned int data_type(int id) { return formats_of(id).data_type; }

// What a pixel transfer hands to GL: the integer twin of the data format
// where the internal format is an integer one, a four-component format for
// the 5-5-5-1 type of rgb555, and a transfer format for the sRGB BC7 type
// (the table's own pairings are not accepted by GL for transfers).
constexpr gl_triple transfer_formats_of(int id) {
    gl_triple t = formats_of(id);
    if (geometry_of(id).integer) t.data_format = detail::integer_twin(t.data_format);
    if (id == 82) t.data_format = GL_RGBA;
    if (id == 94) t.data_format = GL_RGBA;
    return t;
}

}  // namespace Kelvo::OpenGL::pixel_types
