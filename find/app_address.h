#pragma once
// The address of a configured source application: "zav-app:" followed by its
// name as a URL path, percent-encoded so that the URL parser gives the name
// back unchanged.
#include <string>
#include <string_view>

namespace Zurudezave::ZAV::Find {

std::string app_address(std::string_view name);

}  // namespace Zurudezave::ZAV::Find
