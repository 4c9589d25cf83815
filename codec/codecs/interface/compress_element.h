#pragma once
// The `compress` element an encoder's settings arrive in, inside a frame's
// metadata text: a top-level element whose child elements each carry one
// setting as text. Element names compare exactly.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zurudezave::ZAV::Codecs {

class compress_element {
public:
    // Nothing when the text is null, is not well-formed XML (which includes
    // nesting too deep to parse safely) or has no top-level `compress`.
    static std::optional<compress_element> read(const char* text);

    // The text of the first child of that name; empty when there is no such
    // child or it holds no text.
    std::string_view child(std::string_view name) const;

private:
    std::vector<std::pair<std::string, std::string>> children_;
};

bool equals_ignoring_case(std::string_view a, std::string_view b);

}  // namespace Zurudezave::ZAV::Codecs
