/*
 * Checks dotted IPv4 text and rewrites IPv6 literals into one canonical spelling. For IPv6 the
 * text is cut at the colons, an IPv4 tail is set aside, the remaining segments become 16-bit
 * groups, and the gap left by "::" is filled with zeros. The groups are then printed afresh, so
 * different spellings of one address come out alike apart from the tail, which is copied as
 * written.
 */
#include "runtime/url/ip_literals.h"

#include "runtime/url/character_classes.h"
#include "runtime/url/parser.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Zurudezave::ZAV::Plugins::Lib::URL::detail {

bool is_dotted_ipv4(std::string_view s)
{
    int numbers = 0;
    size_t start = 0;
    while (true) {
        const size_t dot = s.find('.', start);
        const std::string_view n = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // The empty case covers an empty text, a dot at either end and two dots in a row. The
        // limit of three digits keeps value within 999.
        if (n.empty() || n.size() > 3 || (n.size() > 1 && n[0] == '0')) return false;
        int value = 0;
        for (char c : n) {
            if (!is_digit(c)) return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255 || ++numbers > 4) return false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return numbers == 4;
}

std::string canonical_ipv6(std::string_view literal)
{
    if (literal == "::") return std::string(literal);
    const auto invalid = [&] { return parser::parse_error("IPv6 [" + std::string(literal) + "] is invalid"); };
    if (std::count(literal.begin(), literal.end(), ':') >= 10) throw invalid();

    std::string_view s = literal;
    // Drops one colon of a "::" at either end, so that it yields a single empty segment: "::1"
    // becomes ":1" and then "" and "1".
    if (!s.empty() && s.front() == ':') s.remove_prefix(1);
    if (!s.empty() && s.back() == ':') s.remove_suffix(1);
    std::vector<std::string_view> segments;
    for (size_t start = 0;;) {
        const size_t colon = s.find(':', start);
        segments.push_back(s.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }

    std::string_view ipv4_tail;
    // A hexadecimal group has at most 4 characters and the shortest dotted address has 7, so a
    // last segment this long can only be an IPv4 tail. It stands for 32 bits, hence two groups
    // fewer below.
    if (segments.back().size() >= 6) {
        ipv4_tail = segments.back();
        segments.pop_back();
        if (!is_dotted_ipv4(ipv4_tail)) throw invalid();
    }
    const size_t expected = ipv4_tail.empty() ? 8 : 6;

    std::vector<uint16_t> groups;
    ptrdiff_t gap = -1;
    for (std::string_view seg : segments) {
        if (seg.empty()) {
            if (gap >= 0) throw invalid();  // a second "::"
            // Remembers where the missing zeros belong; the count is known once the other groups
            // have been read.
            gap = ptrdiff_t(groups.size());
            continue;
        }
        if (seg.size() > 4) throw invalid();
        unsigned value = 0;
        for (char c : seg) {
            if (!is_hex(c)) throw invalid();
            value = value * 16 + unsigned(hex_value(c));
        }
        groups.push_back(uint16_t(value));
    }
    // For "2001:db8::1" there are 3 groups and gap is 2, so 5 zeros go in before the last group.
    // Without a gap the count has to match exactly.
    if (groups.size() > expected || (gap < 0 && groups.size() < expected)) throw invalid();
    if (gap >= 0) groups.insert(groups.begin() + gap, expected - groups.size(), 0);

    // The longest run of two or more zero groups; the first of equal runs.
    size_t run_start = groups.size(), run_length = 1;
    // With no run of at least two zeros, run_start stays at groups.size(), which the printing loop
    // does not reach, so a lone zero group is printed as 0.
    for (size_t i = 0; i < groups.size();) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < groups.size() && groups[j] == 0) ++j;
        if (j - i > run_length) run_start = i, run_length = j - i;
        i = j;
    }

    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (i == run_start) {
            out += "::";
            // The loop's own ++i takes the last step past the run.
            i += run_length - 1;
            continue;
        }
        if (!out.empty() && out.back() != ':') out += ':';
        bool leading = true;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned nibble = (groups[i] >> shift) & 15;
            // The last digit is printed even when it is 0, so 0x0db8 gives "db8" and 0 gives "0".
            if (leading && nibble == 0 && shift > 0) continue;
            leading = false;
            out += digits[nibble];
        }
    }
    if (!ipv4_tail.empty()) {
        if (out.empty() || out.back() != ':') out += ':';
        out += ipv4_tail;
    }
    return out;
}

}  // namespace Zurudezave::ZAV::Plugins::Lib::URL::detail
