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

// Replaces a GLEW entry point for the guard's life: null takes the path of
// a GL without it, a function of the test stands in for one this GL lacks.
template <class P>
class replaced_entry_point {
public:
    replaced_entry_point(P& pointer, P value) : m_pointer(pointer), m_saved(pointer) { pointer = value; }
    ~replaced_entry_point() { m_pointer = m_saved; }
    replaced_entry_point(const replaced_entry_point&) = delete;
    replaced_entry_point& operator=(const replaced_entry_point&) = delete;
    P saved() const { return m_saved; }

private:
    P& m_pointer;
    P m_saved;
};

template <class P>
class without_entry_point : public replaced_entry_point<P> {
public:
    explicit without_entry_point(P& pointer) : replaced_entry_point<P>(pointer, nullptr) {}
};

}  // namespace Kelvo::OpenGL::testing
