#pragma once
#include "kelvo/bitmaps/export.h"

namespace Kelvo::Bitmaps {

// An exported function that does nothing; linking against it pins the library.
KELVO_BITMAPS_API void _do_something();

}  // namespace Kelvo::Bitmaps
