#include "runtime/util/xml_check.h"

#include <rapidxml/rapidxml.hpp>

#include <cstring>
#include <memory>
#include <new>

namespace Zurudezave::ZAV::Zivurav {

namespace {

using tables = rapidxml::internal::lookup_tables<0>;

bool white(char c)
{
    return tables::lookup_whitespace[static_cast<unsigned char>(c)];
}

bool name_char(char c)
{
    return tables::lookup_node_name[static_cast<unsigned char>(c)];
}

bool attribute_name_char(char c)
{
    return tables::lookup_attribute_name[static_cast<unsigned char>(c)];
}

void skip_white(const char*& p)
{
    while (white(*p)) ++p;
}

// Moves p past the next occurrence of end; false when the text ends first.
bool skip_past(const char*& p, const char* end)
{
    const char* found = std::strstr(p, end);
    if (!found) return false;
    p = found + std::strlen(end);
    return true;
}

// The parser descends once for every element it opens, so a text nested
// deeply enough would exhaust the thread's stack. This walks the text by the
// parser's own rules and tells whether the nesting ever passes the limit.
// Where the parser would fail, the walk stops too: the parser descends no
// further than that point.
bool nesting_exceeds(const char* p, unsigned limit)
{
    if (static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
        static_cast<unsigned char>(p[2]) == 0xBF)
        p += 3;
    unsigned depth = 0;
    for (;;) {
        if (depth == 0) {
            skip_white(p);
            if (*p != '<') return false;  // the end, or a parse error
        } else {
            while (*p && *p != '<') ++p;  // character data
            if (!*p) return false;
        }
        ++p;  // '<'
        if (*p == '/' && depth > 0) {
            ++p;
            while (name_char(*p)) ++p;
            skip_white(p);
            if (*p != '>') return false;
            ++p;
            --depth;
            continue;
        }
        if (*p == '?') {
            ++p;  // "<?>" does not end itself
            if (!skip_past(p, "?>")) return false;
            continue;
        }
        if (*p == '!') {
            if (p[1] == '-' && p[2] == '-') {
                p += 3;
                if (!skip_past(p, "-->")) return false;
            } else if (std::strncmp(p + 1, "[CDATA[", 7) == 0) {
                p += 8;
                if (!skip_past(p, "]]>")) return false;
            } else if (std::strncmp(p + 1, "DOCTYPE", 7) == 0 && white(p[8])) {
                p += 9;
                while (*p != '>') {
                    if (!*p) return false;
                    if (*p++ != '[') continue;
                    for (int brackets = 1; brackets > 0; ++p) {
                        if (!*p) return false;
                        if (*p == '[') ++brackets;
                        else if (*p == ']') --brackets;
                    }
                }
                ++p;
            } else {
                ++p;
                while (*p != '>') {
                    if (!*p) return false;
                    ++p;
                }
                ++p;
            }
            continue;
        }

        // An element: its name, its attributes, then '>' or "/>".
        const char* name = p;
        while (name_char(*p)) ++p;
        if (p == name) return false;
        skip_white(p);
        while (attribute_name_char(*p)) {
            while (attribute_name_char(*p)) ++p;
            skip_white(p);
            if (*p != '=') return false;
            ++p;
            skip_white(p);
            const char quote = *p;
            if (quote != '"' && quote != '\'') return false;
            ++p;
            while (*p && *p != quote) ++p;
            if (*p != quote) return false;
            ++p;
            skip_white(p);
        }
        if (*p == '>') {
            ++p;
            if (++depth > limit) return true;
        } else if (p[0] == '/' && p[1] == '>') {
            p += 2;
        } else {
            return false;
        }
    }
}

// Without that many '<' at all, no nesting can pass the limit.
bool few_tags(const char* p, unsigned limit)
{
    unsigned count = 0;
    for (; *p; ++p)
        if (*p == '<' && ++count > limit) return false;
    return true;
}

}  // namespace

bool is_well_formed_xml(const char* text)
{
    if (!text) return false;
    if (!few_tags(text, xml_nesting_limit) && nesting_exceeds(text, xml_nesting_limit)) return false;
    // The document carries a large pool of its own; it lives on the heap so
    // that small thread stacks can check text too.
    auto document = std::make_unique<rapidxml::xml_document<char>>();
    try {
        // In its non-destructive mode the parser writes nothing into the text.
        document->parse<rapidxml::parse_non_destructive>(const_cast<char*>(text));
    } catch (const rapidxml::parse_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace Zurudezave::ZAV::Zivurav
