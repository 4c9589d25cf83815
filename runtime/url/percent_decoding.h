#pragma once
// Percent decoding of a URI component.
#include <string>
#include <string_view>

namespace Zurudezave::ZAV::Plugins::Lib::URL::detail {

struct decoded_component {
    std::string text;
    bool has_nul = false;    // an escape gave the byte 0
    bool has_slash = false;  // an escape gave "/"
};

// "%" and two hexadecimal digits become that byte; with plus_is_space a "+"
// becomes a space. A "%" without two hexadecimal digits throws the
// parse_error "Invalid percent encoding".
decoded_component percent_decode(std::string_view raw, bool plus_is_space);

}  // namespace Zurudezave::ZAV::Plugins::Lib::URL::detail
