#pragma once
// Bounds on what one document may cost. Readers and trees walk elements
// recursively, so nesting is bounded well inside a thread's stack; files and
// inflated text are bounded in bytes.
#include <cstddef>

namespace Kelvo::xml {

// Deepest element nesting any reader accepts (the document element is level 1).
inline constexpr int max_depth = 1000;
// Largest file the compact tree reads, and the most bytes a gzip file may inflate to.
inline constexpr std::size_t max_file_bytes = 64u << 20;
inline constexpr std::size_t max_inflated_bytes = 64u << 20;

}  // namespace Kelvo::xml
