#pragma once
// Draw requests: a program, the variable set it draws with, the name of the
// var that counts the vertices (or holds the indices), and a GL primitive
// mode. Assigning one to a destination draws it. The name is not copied and
// must outlive the primitive.
#include "kelvo/opengl/export.h"
#include "kelvo/opengl/gl.h"

namespace Kelvo::OpenGL {

namespace program {
class routine;
class variables;
}  // namespace program

namespace output {

class KELVO_OPENGL_API primitive {
public:
    // The mode is the input primitive of the program's geometry stage.
    primitive(const program::routine& routine, const program::variables& variables, const char* name);

    class KELVO_OPENGL_API indexed {
    public:
        indexed(const program::routine& routine, const program::variables& variables, const char* name);
        const program::routine* routine() const { return m_routine; }
        const program::variables* variables() const { return m_variables; }
        const char* name() const { return m_name; }
        unsigned int mode() const { return m_mode; }

    protected:
        indexed(const program::routine& routine, const program::variables& variables, const char* name,
                unsigned int mode)
            : m_routine(&routine), m_variables(&variables), m_name(name), m_mode(mode) {}

    private:
        const program::routine* m_routine;
        const program::variables* m_variables;
        const char* m_name;
        unsigned int m_mode;
    };

    const program::routine* routine() const { return m_routine; }
    const program::variables* variables() const { return m_variables; }
    const char* name() const { return m_name; }
    unsigned int mode() const { return m_mode; }

protected:
    primitive(const program::routine& routine, const program::variables& variables, const char* name,
              unsigned int mode)
        : m_routine(&routine), m_variables(&variables), m_name(name), m_mode(mode) {}

private:
    const program::routine* m_routine;
    const program::variables* m_variables;
    const char* m_name;
    unsigned int m_mode;
};

// One kind per GL mode, plain and indexed.
template <unsigned int Mode>
class primitive_kind : public primitive {
public:
    primitive_kind(const program::routine& r, const program::variables& v, const char* name)
        : primitive(r, v, name, Mode) {}
    class indexed : public primitive::indexed {
    public:
        indexed(const program::routine& r, const program::variables& v, const char* name)
            : primitive::indexed(r, v, name, Mode) {}
    };
};

using points = primitive_kind<GL_POINTS>;
using lines = primitive_kind<GL_LINES>;
using line_loop = primitive_kind<GL_LINE_LOOP>;
using line_strip = primitive_kind<GL_LINE_STRIP>;
using line_strip_adjacency = primitive_kind<GL_LINE_STRIP_ADJACENCY>;
using triangles = primitive_kind<GL_TRIANGLES>;
using triangle_strip = primitive_kind<GL_TRIANGLE_STRIP>;
using triangle_fan = primitive_kind<GL_TRIANGLE_FAN>;
using triangles_adjacency = primitive_kind<GL_TRIANGLES_ADJACENCY>;
using triangle_strip_adjacency = primitive_kind<GL_TRIANGLE_STRIP_ADJACENCY>;
using quads = primitive_kind<GL_QUADS>;
using quad_strip = primitive_kind<GL_QUAD_STRIP>;
using polygon = primitive_kind<GL_POLYGON>;

}  // namespace output
}  // namespace Kelvo::OpenGL
