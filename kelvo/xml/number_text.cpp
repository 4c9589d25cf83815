#include "kelvo/xml/number_text.h"

#include <charconv>
#include <cmath>
#include <cwchar>
#include <limits>
#include <string>
#include <string_view>

namespace Kelvo::xml::detail {

double read_number(const wchar_t* text, const wchar_t** end)
{
    *end = text;
    const wchar_t* p = text;
    while (*p == L' ' || (*p >= L'\t' && *p <= L'\r')) ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-') {
        negative = *p == L'-';
        ++p;
    }
    // The run of characters a number can hold, narrowed; from_chars decides how much of it is one.
    std::string narrow;
    for (const wchar_t* q = p; *q && *q < 0x80 && narrow.size() < 400; ++q) {
        const char c = static_cast<char>(*q);
        if ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-' ||
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            narrow.push_back(c);
        else
            break;
    }
    if (!narrow.empty() && (narrow[0] == '+' || narrow[0] == '-')) return 0.0;
    double value = 0.0;
    const auto r = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) return 0.0;
    // Out of range still consumed the digits: the C library gives ±HUGE_VAL or a tiny value.
    if (r.ec == std::errc::result_out_of_range) {
        // The C library gives infinity for a huge magnitude and 0 for a tiny one.
        const std::string_view read(narrow.data(), static_cast<std::size_t>(r.ptr - narrow.data()));
        const auto e = read.find_first_of("eE");
        value = e != std::string_view::npos && e + 1 < read.size() && read[e + 1] != '-'
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
    }
    *end = p + (r.ptr - narrow.data());
    return negative ? -value : value;
}

std::pair<float, float> read_ratio(const wchar_t* value)
{
    auto floor = [](double v) {
        if (std::isnan(v)) return 1e-5f;
        return static_cast<float>(std::fmax(v, 1e-5));
    };
    const wchar_t* end = nullptr;
    const double a = read_number(value, &end);
    if (const wchar_t* colon = std::wcschr(value, L':')) return {floor(a), floor(read_number(colon + 1, &end))};
    return {floor(a), 1.0f};
}

}  // namespace Kelvo::xml::detail
