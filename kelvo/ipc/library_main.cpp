// Entry of the messaging library as a shared object; its load and unload
// work lives in library_state.cpp.
#include "kelvo/ipc/export.h"

namespace Kelvo::Zuzuzerodured3 {

// An exported function that does nothing; linking against it pins the library.
KELVO_KC3_API void _do_something() {}

}  // namespace Kelvo::Zuzuzerodured3
