#pragma once
// The library identifier: a prefix put in front of every kernel object name,
// so that independent groups of programs on one machine never meet.
#include "kelvo/ipc/export.h"

#include <cstddef>
#include <string>

namespace Kelvo::Zuzuzerodured3 {

// Room for the identifier, terminator included. A longer identifier is
// refused and the previous one stays.
inline constexpr std::size_t library_identifier_capacity = 64;

// Copies the identifier (null reads as empty); false when it is too long.
KELVO_KC3_API bool set_library_identifier(const wchar_t* identifier);
// The current identifier, in the process-wide buffer.
KELVO_KC3_API const wchar_t* p_get_library_identifier();

namespace implementation {
// A copy of the identifier as it stands now, for building a name.
std::wstring library_identifier();
}  // namespace implementation

}  // namespace Kelvo::Zuzuzerodured3
