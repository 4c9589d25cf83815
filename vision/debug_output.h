#pragma once
// Where the toolbox's diagnostic pictures and lines go: nowhere unless
// ZAV_OPTIC_DEBUG_DIR names a folder.
#include <string>

namespace Zurudezave::Optic::detail {

// The path of file_name in the debug folder, or empty when none is set.
std::wstring debug_path(const char* file_name);
bool debug_enabled();

}  // namespace Zurudezave::Optic::detail
