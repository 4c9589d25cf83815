#include "runtime/url/percent_decoding.h"

#include "runtime/url/character_classes.h"
#include "runtime/url/parser.h"

namespace Zurudezave::ZAV::Plugins::Lib::URL::detail {

decoded_component percent_decode(std::string_view raw, bool plus_is_space)
{
    decoded_component out;
    out.text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '%') {
            if (i + 2 >= raw.size() || !is_hex(raw[i + 1]) || !is_hex(raw[i + 2]))
                throw parser::parse_error("Invalid percent encoding");
            const char byte = char(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2]));
            out.has_nul |= byte == '\0';
            out.has_slash |= byte == '/';
            out.text.push_back(byte);
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out.text.push_back(' ');
        } else {
            out.text.push_back(c);
        }
    }
    return out;
}

}  // namespace Zurudezave::ZAV::Plugins::Lib::URL::detail
