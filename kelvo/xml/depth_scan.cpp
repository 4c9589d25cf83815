/*
 * Walks a text once, without recursion, to tell whether its elements nest deeper than a bound.
 * Each '<' is sorted by the character after it: instructions, comments, CDATA and declarations are
 * skipped whole, closing tags lower the depth and opening tags raise it. The position `i` only
 * moves forward, so the work is bounded by the length of the text.
 */
#include "kelvo/xml/depth_scan.h"

#include <algorithm>

namespace Kelvo::xml::detail {

namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
}  // namespace

bool nesting_within(std::string_view s, int bound)
{
    s = s.substr(0, s.find('\0'));
    const std::size_t n = s.size();
    int depth = 0;
    std::size_t i = 0;
    // Whatever is left unterminated fails to parse where it starts, so the scan may stop there.
    auto skip_past = [&](std::string_view end_mark, std::size_t from) {
        const std::size_t e = s.find(end_mark, from);
        i = e == std::string_view::npos ? n : e + end_mark.size();
    };
    while (i < n) {
        const std::size_t lt = s.find('<', i);
        if (lt == std::string_view::npos) break;
        i = lt + 1;
        if (i >= n) break;
        const std::string_view rest = s.substr(i);
        if (rest[0] == '?') {
            // Searching starts after the opening '?', so "<?>" does not close itself.
            skip_past("?>", i + 1);
        } else if (rest[0] == '!') {
            if (rest.starts_with("!--")) {
                skip_past("-->", i + 3);
            } else if (rest.starts_with("![CDATA[")) {
                skip_past("]]>", i + 8);
            } else if (rest.starts_with("!DOCTYPE") && rest.size() > 8 && is_space(rest[8])) {
                // To the first '>' outside bracketed parts, as rapidxml skips a DOCTYPE.
                std::size_t j = i + 9;
                while (j < n && s[j] != '>') {
                    if (s[j] == '[') {
                        // Brackets nest, and a '>' inside them does not end the DOCTYPE, so
                        // declarations in an internal subset are passed over.
                        int brackets = 1;
                        ++j;
                        while (j < n && brackets > 0) {
                            if (s[j] == '[') ++brackets;
                            if (s[j] == ']') --brackets;
                            ++j;
                        }
                    } else {
                        ++j;
                    }
                }
                i = j < n ? j + 1 : n;
            } else {
                skip_past(">", i + 1);
            }
        } else if (rest[0] == '/') {
            // Clamped at 0 so that stray closing tags cannot earn credit for later levels:
            // "</x></x><a>" still reaches depth 1.
            depth = std::max(0, depth - 1);
            skip_past(">", i + 1);
        } else {
            // A '>' inside a quoted attribute value does not end the tag.
            char quote = 0;
            std::size_t j = i;
            for (; j < n; ++j) {
                const char c = s[j];
                if (quote != 0) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            // For "<a/>" `i` is 1 and `j` is 3, with '/' at 2, so no level is added. With bound 1,
            // "<a><b/></a>" passes while "<a><b></b></a>" reaches 2 and fails. A tag cut off by
            // the end of the text counts as opened.
            const bool empty_element = j < n && s[j - 1] == '/' && j - 1 > i;
            if (!empty_element && ++depth > bound) return false;
            i = j < n ? j + 1 : n;
        }
    }
    return true;
}

}  // namespace Kelvo::xml::detail
