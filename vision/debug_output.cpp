// The debug folder setting and the UTF-8 path it gives, as wide text for the
// bitmap library's writer.
#include "vision/debug_output.h"

#include <cstdlib>
#include <cstring>

#include "platform/text/code_page.h"

namespace Zurudezave::Optic::detail {

namespace {

const char* folder()
{
    const char* d = std::getenv("ZAV_OPTIC_DEBUG_DIR");
    return d != nullptr && *d != '\0' ? d : nullptr;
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
    return zav::platform::wide_from_utf8(path);
}

}  // namespace Zurudezave::Optic::detail
