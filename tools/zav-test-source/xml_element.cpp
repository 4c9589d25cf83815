/*
 * Reads the start tag of a text's first XML element and offers helpers for its values. The reader
 * moves one index forward through the text, first past whatever may precede the element, then over
 * the name and the attributes, and gives up with nothing at the first malformed spot. Attribute
 * values pass through the entity resolver on their way into the element; the escaping function
 * does the reverse for text being written.
 */
#include "tools/zav-test-source/xml_element.h"

#include <cctype>

namespace Zurudezave::ZAV::TestSource {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_name_char(char c)
{
    // isalnum is undefined for negative values, hence the unsigned copy. Bytes from 0x80 up are
    // accepted so that UTF-8 names pass.
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == ':' || u >= 0x80;
}

// Resolves the five predefined entities; any other '&' stays as it is.
std::string resolve_entities(std::string_view v)
{
    static const std::pair<std::string_view, char> entities[] = {
        {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string out;
    out.reserve(v.size());
    // One pass that never rereads its output: "&amp;lt;" becomes "&lt;" and not "<". A numeric
    // reference such as "&#65;" is copied unchanged.
    for (std::size_t i = 0; i < v.size();) {
        bool replaced = false;
        if (v[i] == '&') {
            for (const auto& [entity, c] : entities) {
                if (v.substr(i, entity.size()) == entity) {
                    out += c;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += v[i++];
    }
    return out;
}

}  // namespace

std::optional<std::string> xml_element::attribute(std::string_view key) const
{
    for (const auto& [k, v] : attributes)
        if (k == key) return v;
    return std::nullopt;
}

std::optional<xml_element> read_first_element(std::string_view t)
{
    std::size_t i = 0;
    if (t.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    for (;;) {
        while (i < t.size() && is_space(t[i])) ++i;
        if (i >= t.size() || t[i] != '<') return std::nullopt;
        // Tested before "<!", because a comment may contain '>' and ends only at "-->". The search
        // starts after the opening, so "<!-->" does not close itself.
        if (t.substr(i, 4) == "<!--") {
            const std::size_t end = t.find("-->", i + 4);
            if (end == std::string_view::npos) return std::nullopt;
            i = end + 3;
        } else if (t.substr(i, 2) == "<?" || t.substr(i, 2) == "<!") {
            const std::size_t end = t.find('>', i + 2);
            if (end == std::string_view::npos) return std::nullopt;
            i = end + 1;
        } else {
            break;
        }
    }
    ++i;  // '<'
    xml_element e;
    const std::size_t name_start = i;
    while (i < t.size() && is_name_char(t[i])) ++i;
    // Also refuses an end tag, as '/' is no name character.
    if (i == name_start) return std::nullopt;
    e.name = std::string(t.substr(name_start, i - name_start));
    for (;;) {
        const std::size_t before_space = i;
        while (i < t.size() && is_space(t[i])) ++i;
        if (i >= t.size()) return std::nullopt;
        // Tested before the white-space rule, so <a b="1"> is accepted while <a b="1"c="2"> is
        // refused. Nothing after the tag is looked at.
        if (t[i] == '>') return e;
        if (t[i] == '/') return i + 1 < t.size() && t[i + 1] == '>' ? std::optional(e) : std::nullopt;
        if (i == before_space) return std::nullopt;  // attributes are separated by white space
        const std::size_t key_start = i;
        while (i < t.size() && is_name_char(t[i])) ++i;
        if (i == key_start) return std::nullopt;
        std::string key(t.substr(key_start, i - key_start));
        while (i < t.size() && is_space(t[i])) ++i;
        if (i >= t.size() || t[i] != '=') return std::nullopt;
        ++i;
        while (i < t.size() && is_space(t[i])) ++i;
        if (i >= t.size() || (t[i] != '"' && t[i] != '\'')) return std::nullopt;
        const char quote = t[i++];
        // Only the same kind of quote closes the value, so 'say "hi"' keeps its inner quotes.
        const std::size_t end = t.find(quote, i);
        if (end == std::string_view::npos) return std::nullopt;
        // Resolved after the closing quote is found, so a &quot; inside cannot end the value
        // early.
        e.attributes.emplace_back(std::move(key), resolve_entities(t.substr(i, end - i)));
        i = end + 1;
    }
}

// Only `value` is lowered, so `word` must be given in lower case. For "true", "TR" matches and
// "true1" is too long.
bool is_prefix_of(std::string_view value, std::string_view word)
{
    if (value.size() > word.size()) return false;
    for (std::size_t i = 0; i < value.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(value[i])) != word[i]) return false;
    return true;
}

// Thus "", "t", "TRUE" and "1" are true, while "yes" and "10" are not.
bool attribute_is_true(std::string_view value) { return is_prefix_of(value, "true") || is_prefix_of(value, "1"); }

// Each input character is handled once, so the '&' of an added entity is not escaped again: a<b
// gives a&lt;b.
std::string xml_escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace Zurudezave::ZAV::TestSource
