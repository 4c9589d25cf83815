#pragma once
// One GL context for the whole texture test program, made current before the
// first test and released after the last.
#include "kelvo/opengl/gl.h"

namespace Kelvo::OpenGL::testing {

// Reads and clears the GL error flag.
inline GLenum take_error() {
    const GLenum e = glGetError();
    while (glGetError() != GL_NO_ERROR) {
    }
    return e;
}

// Sets a GLEW entry point to null for the guard's life, so that the library
// takes the path of a GL without it.
template <class P>
class without_entry_point {
public:
    explicit without_entry_point(P& pointer) : m_pointer(pointer), m_saved(pointer) { pointer = nullptr; }
    ~without_entry_point() { m_pointer = m_saved; }
    without_entry_point(const without_entry_point&) = delete;
    without_entry_point& operator=(const without_entry_point&) = delete;

private:
    P& m_pointer;
    P m_saved;
};

}  // namespace Kelvo::OpenGL::testing
