// Load-time set-up of the find library: runs when the library is mapped,
// before any export can be called.
#include "recv/library_load.h"

namespace {

__attribute__((constructor)) void on_library_load() { Zurudezave::ZAV::Zivurav::library_load_early(); }

}  // namespace
