#pragma once
// Attribute locations to vertex-array calls: generic locations go to the
// generic arrays, the fixed negative default locations of the built-in
// attributes to the fixed-function client arrays.
#include "kelvo/opengl/export.h"

namespace Kelvo::OpenGL {

class KELVO_OPENGL_API attrib_utils {
public:
    static constexpr int default_location_gl_Color = -256;
    static constexpr int default_location_gl_FogCoord = -255;
    static constexpr int default_location_gl_MultiTexCoord0 = -254;
    static constexpr int default_location_gl_MultiTexCoord1 = -253;
    static constexpr int default_location_gl_MultiTexCoord2 = -252;
    static constexpr int default_location_gl_MultiTexCoord3 = -251;
    static constexpr int default_location_gl_MultiTexCoord4 = -250;
    static constexpr int default_location_gl_MultiTexCoord5 = -249;
    static constexpr int default_location_gl_MultiTexCoord6 = -248;
    static constexpr int default_location_gl_MultiTexCoord7 = -247;
    static constexpr int default_location_gl_Normal = -246;
    static constexpr int default_location_gl_SecondaryColor = -245;
    static constexpr int default_location_gl_Vertex = -244;
    static constexpr int default_location_gl_Index = -243;

    // Locations the GL refuses as generic indices (-1: not located, and
    // gl_Index, which has no array here) are skipped.
    void set_pointer(int location, int size, unsigned int type, unsigned char normalized, const void* pointer) const;
    void enable_state(int location) const;
    void disable_state(int location) const;
};

}  // namespace Kelvo::OpenGL
