#include "runtime/url/path_normalisation.h"

#include <vector>

namespace Zurudezave::ZAV::Plugins::Lib::URL::detail {

std::string normalise_path(std::string_view path)
{
    if (path.empty()) return {};
    std::vector<std::string_view> kept;
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        const bool last = slash == std::string_view::npos;
        const std::string_view seg = path.substr(start, last ? std::string_view::npos : slash - start);
        if (seg == "..") {
            if (!kept.empty()) kept.pop_back();
        } else if (seg == ".") {
            // A final "." keeps the trailing "/".
            if (last) kept.emplace_back();
        } else if (!seg.empty() || last) {
            kept.push_back(seg);
        }
        if (last) break;
        start = slash + 1;
    }

    std::string out = path.front() == '/' ? "/" : "";
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i) out += '/';
        out += kept[i];
    }
    return out;
}

}  // namespace Zurudezave::ZAV::Plugins::Lib::URL::detail
