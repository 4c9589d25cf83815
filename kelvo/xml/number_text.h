#pragma once
// Numbers read from wide text the same way whatever the process locale.
#include <utility>

namespace Kelvo::xml::detail {

// Reads a decimal number at text as the C library's string-to-double does in
// the "C" locale: leading white space, sign, digits, point, exponent, inf and
// nan. end receives the first character not read (text when there is no
// number, which reads as 0).
double read_number(const wchar_t* text, const wchar_t** end);

// A ratio "a:b" as (max(a, 1e-5), max(b, 1e-5)), a single number a as
// (max(a, 1e-5), 1); a NaN becomes 1e-5.
std::pair<float, float> read_ratio(const wchar_t* value);

}  // namespace Kelvo::xml::detail
