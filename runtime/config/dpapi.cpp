#include "runtime/config/dpapi.h"

#include "runtime/config/validation_context.h"

#include <cstring>

namespace Zurudezave::ZAV::Zivurav {

std::vector<uint8_t> dpapi_unprotect(const std::vector<uint8_t>& blob, const char* entropy, bool user_scope,
                                     const platform::protect::key_files& keys, std::string* error)
{
    const std::string_view entropy_text(entropy ? entropy : "", entropy ? std::strlen(entropy) : 0);
    std::optional<std::vector<uint8_t>> plain =
        platform::protect::unprotect(blob, entropy_text, !user_scope, keys, error);
    if (!plain) return {};
    return std::move(*plain);
}

std::vector<uint8_t> dpapi_unprotect(const std::vector<uint8_t>& blob, const char* entropy, bool user_scope)
{
    return dpapi_unprotect(blob, entropy, user_scope, Config::current_validation_context().key_files);
}

}  // namespace Zurudezave::ZAV::Zivurav
