#pragma once
// Removes ".", ".." and empty segments from a decoded path.
#include <string>
#include <string_view>

namespace Zurudezave::ZAV::Plugins::Lib::URL::detail {

// /a/./b/../c gives /a/c, /a//b gives /a/b, a/b/ stays a/b/, /a/b/.. gives /a.
std::string normalise_path(std::string_view path);

}  // namespace Zurudezave::ZAV::Plugins::Lib::URL::detail
