#pragma once
// The bytes of a file, inflated when it is gzip-wrapped, within byte bounds.
#include <cstddef>
#include <string>

namespace Kelvo::xml::detail {

enum class file_result { ok, unreadable, refused };

// Reads the file at the UTF-8 path. A file larger than max_file bytes, a gzip
// member that inflates past max_inflated bytes or whose trailer states
// another size is refused; a gzip stream that does not inflate is returned
// raw, as text to be parsed (and refused there).
file_result read_text_file(const std::string& path, std::size_t max_file, std::size_t max_inflated,
                           std::string& out);

// Inflates gzip bytes in steps: damaged when zlib refuses the stream or it is
// cut short; refused when it inflates past max_inflated or to another size
// than its trailer states.
enum class inflate_result { ok, damaged, refused };
inflate_result inflate_gzip(const unsigned char* data, std::size_t size, std::size_t max_inflated, std::string& out);

}  // namespace Kelvo::xml::detail
