/*
 * Fills in the primitive mode from the routine when the caller names none, for both plain and
 * indexed draw requests.
 */
#include "kelvo/opengl/primitive.h"

#include "kelvo/opengl/program.h"

namespace Kelvo::OpenGL::output {

primitive::primitive(const program::routine& r, const program::variables& v, const char* name)
    : primitive(r, v, name, r.get_render_primitive_type()) {}

primitive::indexed::indexed(const program::routine& r, const program::variables& v, const char* name)
    : indexed(r, v, name, r.get_render_primitive_type()) {}

}  // namespace Kelvo::OpenGL::output
