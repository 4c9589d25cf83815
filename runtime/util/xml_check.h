#pragma once
// A form check of XML text before the receiver sends it.

namespace Zurudezave::ZAV::Zivurav {

// True when the whole text parses as XML: an optional UTF-8 byte-order mark,
// then any number of top-level nodes (several elements are accepted) with
// white space between them. The form alone is checked: a closing tag's name
// is not compared with its element, entities are not resolved, and the text
// is not modified. Empty or white-space-only text is well formed; null is not.
// Elements nested deeper than xml_nesting_limit are refused.
bool is_well_formed_xml(const char* text);

// Far deeper than any message of the system, and shallow enough for the
// parser to run on a thread with a small stack.
constexpr unsigned xml_nesting_limit = 256;

}  // namespace Zurudezave::ZAV::Zivurav
