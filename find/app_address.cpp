#include "find/app_address.h"

#include "runtime/url/character_classes.h"

#include <cstdint>

namespace Zurudezave::ZAV::Find {

std::string app_address(std::string_view name)
{
    namespace url = Plugins::Lib::URL::detail;
    static constexpr char hex[] = "0123456789ABCDEF";
    // A "/" is encoded too: the path is normalised when parsed, which would
    // change a name holding "." or ".." segments.
    constexpr uint8_t kept = url::class_u | url::class_at | url::class_colon;
    std::string out = "zav-app:";
    for (const char c : name) {
        const uint8_t b = uint8_t(c);
        if (url::byte_classes[b] & kept) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 15]);
        }
    }
    return out;
}

}  // namespace Zurudezave::ZAV::Find
