#pragma once
// The library's way to open a protected value, on the
// platform/protect stand-in for DPAPI.
#include "platform/protect/protect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

// Opens blob with the entropy text's bytes (without its terminating zero) as
// optional entropy: machine scope when user_scope is false. Empty on failure.
// The key files are those of the validation context in force.
std::vector<uint8_t> dpapi_unprotect(const std::vector<uint8_t>& blob, const char* entropy, bool user_scope);

// The same with the key files given; `error`, when given, says why a blob
// did not open (a key file that cannot be read, the wrong key, ...).
std::vector<uint8_t> dpapi_unprotect(const std::vector<uint8_t>& blob, const char* entropy, bool user_scope,
                                     const platform::protect::key_files& keys, std::string* error = nullptr);

}  // namespace Zurudezave::ZAV::Zivurav
