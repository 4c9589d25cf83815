#pragma once
// The first element of a receiver's XML message: its name and the attributes
// of its start tag. The receiver's messages are single elements (children
// such as the preferred GPUs of a codec request are not needed here), so a
// flat reader of one tag does, with no recursion a hostile text could deepen.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zurudezave::ZAV::TestSource {

// The text as element content or an attribute value between double quotes:
// & < > " ' as entities.
std::string xml_escaped(std::string_view text);

struct xml_element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;  // values with entities resolved

    // The value of the first attribute of that name (exact), or nothing.
    std::optional<std::string> attribute(std::string_view key) const;
};

// Skips a byte-order mark, white space, declarations, processing
// instructions and comments, then reads one start tag. Nothing when the text
// has no well-formed start tag there.
std::optional<xml_element> read_first_element(std::string_view text);

// The receiver's reading of a boolean attribute: true when the value is,
// ignoring case, a prefix of "true" or of "1" (the empty value included).
bool attribute_is_true(std::string_view value);
// True when `value` is, ignoring case, a prefix of `word`.
bool is_prefix_of(std::string_view value, std::string_view word);

}  // namespace Zurudezave::ZAV::TestSource
