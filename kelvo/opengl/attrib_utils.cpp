/*
 * Turns one attribute location into the matching vertex-array call, so that callers can treat
 * built-in and generic attributes alike. Each method tries the texture coordinate range first,
 * then the other fixed-function arrays, and last the generic arrays. Nothing is stored here: the
 * effect lies wholly in the state of the current GL context, which must therefore exist before a
 * call.
 */
#include "kelvo/opengl/attrib_utils.h"

#include "kelvo/opengl/gl.h"

namespace Kelvo::OpenGL {

namespace {
// Maps -254 to -247 onto texture units 0 to 7, so -250 gives k = 4. On false, k is left unset and
// must not be read.
bool texture_unit(int location, int& k) {
    if (location < -254 || location > -247) return false;
    k = location + 254;
    return true;
}
// 0 stands for no client array; none of the array enums has that value, so callers can test the
// result as a condition.
GLenum client_array(int location) {
    switch (location) {
    case -256: return GL_COLOR_ARRAY;
    case -255: return GL_FOG_COORD_ARRAY;
    case -246: return GL_NORMAL_ARRAY;
    case -245: return GL_SECONDARY_COLOR_ARRAY;
    case -244: return GL_VERTEX_ARRAY;
    default: return 0;
    }
}
bool generic(int location) { return location >= 0; }
}  // namespace

void attrib_utils::set_pointer(int location, int size, unsigned int type, unsigned char normalized,
                               const void* pointer) const {
    int k;
    if (texture_unit(location, k)) {
        // The EXT entry point names its unit directly; without it the unit has to be selected
        // first, which leaves that client unit active afterwards.
        if (glMultiTexCoordPointerEXT) {
            glMultiTexCoordPointerEXT(GL_TEXTURE0 + k, size, type, 0, pointer);
        } else {
            glClientActiveTexture(GL_TEXTURE0 + k);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(size, type, 0, pointer);
        }
        return;
    }
    switch (location) {
    case -256: glColorPointer(size, type, 0, pointer); return;
    case -255: glFogCoordPointer(type, 0, pointer); return;
    case -246: glNormalPointer(type, 0, pointer); return;
    case -245: glSecondaryColorPointer(size, type, 0, pointer); return;
    case -244: glVertexPointer(size, type, 0, pointer); return;
    default: break;
    }
    // The sign test comes before the cast, because -1 as a GLuint would be index 4294967295.
    // Stride 0 means tightly packed elements.
    if (generic(location)) glVertexAttribPointer(GLuint(location), size, type, normalized, 0, pointer);
}

void attrib_utils::enable_state(int location) const {
    int k;
    if (texture_unit(location, k)) {
        if (glEnableClientStateiEXT) {
            glEnableClientStateiEXT(GL_TEXTURE_COORD_ARRAY, GLuint(k));
        } else {
            glClientActiveTexture(GL_TEXTURE0 + k);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    } else if (GLenum a = client_array(location)) {
        glEnableClientState(a);
    } else if (generic(location)) {
        glEnableVertexAttribArray(GLuint(location));
    }
}

void attrib_utils::disable_state(int location) const {
    int k;
    if (texture_unit(location, k)) {
        if (glDisableClientStateiEXT) {
            glDisableClientStateiEXT(GL_TEXTURE_COORD_ARRAY, GLuint(k));
        } else {
            glClientActiveTexture(GL_TEXTURE0 + k);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    } else if (GLenum a = client_array(location)) {
        glDisableClientState(a);
    } else if (generic(location)) {
        glDisableVertexAttribArray(GLuint(location));
    }
}

}  // namespace Kelvo::OpenGL
