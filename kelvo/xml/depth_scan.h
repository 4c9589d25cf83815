#pragma once
// The element nesting of a text, measured the way rapidxml walks it, before
// rapidxml (which recurses once per level) is let near it.
#include <string_view>

namespace Kelvo::xml::detail {

// False when some element would open deeper than bound. Never reports less
// than rapidxml would reach before it stops; the text ends at its first NUL.
bool nesting_within(std::string_view text, int bound);

}  // namespace Kelvo::xml::detail
