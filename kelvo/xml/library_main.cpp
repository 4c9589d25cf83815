// Load-time entry of the XML library: it keeps no per-thread state, so
// nothing runs when it loads.
#include "kelvo/xml/export.h"

namespace Kelvo::xml {

// An exported function that does nothing; linking against it pins the library.
KELVO_XML_API void _do_something() {}

}  // namespace Kelvo::xml
