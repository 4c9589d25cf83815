// Load-time entry of the OpenGL library: its windows register their messages
// through static initialisation, so nothing else runs when it loads.
#include "kelvo/opengl/export.h"

namespace Kelvo::OpenGL {

// An exported function that does nothing; linking against it pins the library.
KELVO_OPENGL_API void _do_something() {}

}  // namespace Kelvo::OpenGL
