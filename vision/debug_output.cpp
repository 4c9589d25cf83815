// The debug folder setting and the UTF-8 path it gives, as wide text for the
// bitmap library's writer.
#include "vision/debug_output.h"

#include <cstdlib>
#include <cstring>

namespace Zurudezave::Optic::detail {

namespace {

const char* folder()
{
    const char* d = std::getenv("ZAV_OPTIC_DEBUG_DIR");
    return d != nullptr && *d != '\0' ? d : nullptr;
}

// UTF-8 to code points; a malformed byte stands for itself.
std::wstring widen(const std::string& s)
{
    std::wstring out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        char32_t v = extra == 0 ? c : (c & (0x3F >> extra));
        bool ok = i + static_cast<std::size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            ok = (n & 0xC0) == 0x80;
            v = (v << 6) | (n & 0x3F);
        }
        if (!ok) {
            out.push_back(static_cast<wchar_t>(c));
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(v));
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

}  // namespace

bool debug_enabled() { return folder() != nullptr; }

std::wstring debug_path(const char* file_name)
{
    const char* d = folder();
    if (d == nullptr) return {};
    std::string path(d);
    if (path.back() != '/') path.push_back('/');
    path += file_name;
    return widen(path);
}

}  // namespace Zurudezave::Optic::detail
