#pragma once
// Bytes that a library embeds in itself, found by module, integer identifier
// and type, as the system's resource lookup finds them. A library registers
// what it carries when it loads; readers ask by the same three keys.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zav::platform {

// Registers (or replaces) the bytes for the key. The bytes are not copied and
// must outlive the registration. Only the low 16 bits of id count.
void register_module_resource(const void* module, unsigned long id, const wchar_t* type, const void* data,
                              std::size_t size);
void unregister_module_resource(const void* module, unsigned long id, const wchar_t* type);

// The registered bytes, or an empty span when the key is unknown or type is null.
std::span<const std::byte> find_module_resource(const void* module, unsigned long id, const wchar_t* type);

}  // namespace zav::platform
