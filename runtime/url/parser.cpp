/*
 * Turns a URI text into checked, decoded fields. split cuts the text at its delimiters into views
 * and checks most of them against their character classes, handing the authority to
 * split_authority; split_query then cuts and decodes the query pairs. parse decodes the other
 * parts into locals and moves them into the fields only when nothing can fail any more. Cutting
 * comes before decoding throughout, so an escaped delimiter does not split a component. try_parse
 * wraps parse, turning a parse_error into a stored message.
 */
#include "runtime/url/parser.h"

#include "runtime/url/character_classes.h"
#include "runtime/url/ip_literals.h"
#include "runtime/url/path_normalisation.h"
#include "runtime/url/percent_decoding.h"

#include <string_view>

namespace Zurudezave::ZAV::Plugins::Lib::URL {

using namespace detail;

namespace {

constexpr size_t longest_text = 8000;
constexpr auto npos = std::string_view::npos;

// head + part + "' in '" + text + "' is invalid"
std::string quoted(const char* head, std::string_view part, std::string_view text)
{
    std::string m(head);
    m += part;
    m += "' in '";
    m += text;
    m += "' is invalid";
    return m;
}

// For errors that name the component without quoting it by itself, such as "User info in '...' is
// invalid".
std::string in_text(const char* head, std::string_view text)
{
    return std::string(head) + " in '" + std::string(text) + "' is invalid";
}

// A letter first, then letters, digits, "+", "-" or "."; the ranges are spelt out, so the locale
// plays no part.
bool valid_scheme(std::string_view s)
{
    if (s.empty()) return false;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(s[0])) return false;
    for (char c : s)
        if (!letter(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

bool valid_port(std::string_view p)
{
    // "0" passes, but "080" and an empty port do not. Five digits at most keep value within
    // 99,999, so it cannot overflow before the range test.
    if (p.empty() || p.size() > 5 || (p.size() > 1 && p[0] == '0')) return false;
    unsigned value = 0;
    for (char c : p) {
        if (!is_digit(c)) return false;
        value = value * 10 + unsigned(c - '0');
    }
    return value <= 65535;
}

void lower_ascii(std::string& s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
}

// The raw components of one text, cut and checked against their classes.
struct raw_parts {
    // These are views into the text given to split, so that text must stay alive and unchanged
    // while they are in use.
    std::string_view scheme, user_info, host, port, path, query, fragment;
    uint8_t host_kind = parser::host_none;
};

// Cuts the part between "//" and the path into user information, host and port, and sets
// host_kind. The whole text is passed along for the error messages.
void split_authority(std::string_view authority, std::string_view text, raw_parts& r)
{
    std::string_view host_part = authority;
    // The first "@" ends the user information. A second one lands in the host or port, where no
    // check lets it through.
    const size_t at = authority.find('@');
    if (at != npos) {
        r.user_info = authority.substr(0, at);
        if (!all_in(r.user_info, user_info_chars)) throw parser::parse_error(in_text("User info", text));
        host_part = authority.substr(at + 1);
    }
    const auto bad_host = [&] { return parser::parse_error(in_text("Host address", text)); };

    bool has_port = false;
    // A bracketed literal may hold colons of its own, so the port is looked for after the "]" and
    // not at the first colon.
    if (!host_part.empty() && host_part[0] == '[') {
        const size_t close = host_part.find(']');
        if (close == npos) throw parser::parse_error("Missing ] in '" + std::string(text) + "'");
        const std::string_view literal = host_part.substr(1, close - 1);
        if (!literal.empty() && literal[0] == 'v') {
            // The length test comes first because the two tests after it index the literal. One
            // hexadecimal version digit is accepted, as in "v1.abc".
            if (literal.size() < 3 || !is_hex(literal[1]) || literal[2] != '.' ||
                !all_in(literal.substr(3), ipvfuture_chars))
                throw bad_host();
            r.host_kind = uint8_t(hex_value(literal[1]));
        } else {
            // The shortest literal is "::". Here just the length and the characters are checked;
            // the grouping is checked when parse calls canonical_ipv6.
            if (literal.size() < 2 || literal.size() > 254) throw bad_host();
            for (char c : literal)
                if (!is_hex(c) && c != ':' && c != '.') throw bad_host();
            r.host_kind = parser::host_ipv6;
        }
        r.host = literal;
        const std::string_view after = host_part.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') throw bad_host();
            has_port = true;
            r.port = after.substr(1);
        }
    } else {
        const size_t colon = host_part.find(':');
        r.host = host_part.substr(0, colon);
        if (colon != npos) {
            has_port = true;
            r.port = host_part.substr(colon + 1);
        }
        const bool digits_and_dots =
            r.host.find_first_not_of("0123456789.") == npos && r.host.size() >= 7 && r.host.size() <= 254;
        if (digits_and_dots) {
            // Such a host is meant as an address, so it has to be a real one.
            if (!is_dotted_ipv4(r.host)) throw bad_host();
            r.host_kind = parser::host_ipv4;
        } else {
            if (!all_in(r.host, registered_name_chars)) throw bad_host();
            r.host_kind = parser::host_registered_name;
        }
    }
    // has_port tells "host:", whose empty port is refused, from "host", which has no port to
    // check.
    if (has_port && !valid_port(r.port)) throw parser::parse_error(quoted("Port '", r.port, text));
}

// Cuts the whole text. The query comes back unchecked, since split_query checks it key by key and
// value by value.
raw_parts split(std::string_view text)
{
    raw_parts r;
    const auto check_path = [&] {
        if (!all_in(r.path, path_chars)) throw parser::parse_error(quoted("Path '", r.path, text));
    };

    // The first delimiter decides the form: in "a:b/c" the colon ends a scheme, but in "a/b:c" it
    // comes after a slash and belongs to the path.
    const size_t first = text.find_first_of(":/?#");
    if (first == npos) {
        r.path = text;
        check_path();
        return r;
    }

    std::string_view rest = text;
    if (text[first] == ':') {
        r.scheme = text.substr(0, first);
        if (!valid_scheme(r.scheme)) throw parser::parse_error("Scheme in '" + std::string(text) + "' is invalid");
        rest = text.substr(first + 1);
        // Covers forms such as "mailto:a@b", where all that follows the scheme is path.
        if (rest.find_first_of("/?#") == npos) {
            r.path = rest;
            check_path();
            return r;
        }
    }

    size_t pos = 0;
    // substr shortens its count at the end of the text, so a rest of one character is no special
    // case.
    if (rest.substr(0, 2) == "//") {
        size_t end = rest.find_first_of("/?#", 2);
        if (end == npos) end = rest.size();
        split_authority(rest.substr(2, end - 2), text, r);
        pos = end;
    }

    const size_t path_end = rest.find_first_of("?#", pos);
    r.path = rest.substr(pos, path_end == npos ? npos : path_end - pos);
    check_path();
    if (path_end != npos) {
        // For "/p?a=1#f" path_end is 2 and hash moves to 6, giving the query "a=1" and the
        // fragment "f". When the path ends at "#" itself, hash is already right and the query
        // stays empty.
        size_t hash = path_end;
        if (rest[path_end] == '?') {
            hash = rest.find('#', path_end + 1);
            r.query = rest.substr(path_end + 1, hash == npos ? npos : hash - path_end - 1);
        }
        if (hash != npos) {
            r.fragment = rest.substr(hash + 1);
            // "#" is in no class, so a second one makes the fragment invalid.
            if (!all_in(r.fragment, query_fragment_chars))
                throw parser::parse_error(quoted("Fragment '", r.fragment, text));
        }
    }
    return r;
}

std::vector<parser::query_pair> split_query(std::string_view query, std::string_view text)
{
    std::vector<parser::query_pair> pairs;
    // Without this an empty query would give one pair of empty strings.
    if (query.empty()) return pairs;
    for (size_t start = 0;;) {
        const size_t end = query.find_first_of(";&", start);
        const std::string_view pair_text = query.substr(start, end == npos ? npos : end - start);
        // The first "=" separates key and value: "a=b=c" gives "a" and "b=c", while "a" alone gets
        // an empty value.
        const size_t eq = pair_text.find('=');
        const std::string_view key = pair_text.substr(0, eq);
        const std::string_view value = eq == npos ? std::string_view() : pair_text.substr(eq + 1);
        // The raw text is checked, since decoding may bring in characters that are allowed only in
        // escaped form.
        if (!all_in(key, query_fragment_chars)) throw parser::parse_error(quoted("Query key '", key, text));
        if (!all_in(value, query_fragment_chars)) throw parser::parse_error(quoted("Query value '", value, text));
        decoded_component k = percent_decode(key, true);
        if (k.has_nul) throw parser::parse_error(quoted("Query key '", key, text));
        decoded_component v = percent_decode(value, true);
        if (v.has_nul) throw parser::parse_error(quoted("Query value '", value, text));
        pairs.emplace_back(std::move(k.text), std::move(v.text));
        if (end == npos) break;
        // After a separator at the very end start equals query.size(), so "a=1&" gives a second
        // pair with both strings empty.
        start = end + 1;
    }
    return pairs;
}

}  // namespace

// Stores the text without looking at it; errors show up at parse or try_parse.
parser::parser(std::string text_) : text(std::move(text_)) {}

parser::~parser() = default;

// From an unparsed source the old parts stay in place, but the copied flag marks them as not valid
// for the new text. error is not assigned in either case.
parser& parser::operator=(const parser& other)
{
    if (this == &other) return *this;
    parsed = other.parsed;
    empty = other.empty;
    if (other.parsed) {
        scheme = other.scheme;
        user_info = other.user_info;
        host = other.host;
        port = other.port;
        path = other.path;
        fragment = other.fragment;
        host_kind = other.host_kind;
        query = other.query;
    }
    if (!other.parsed || other.empty) text = other.text;
    return *this;
}

parser& parser::operator=(parser&& other) noexcept
{
    if (this == &other) return *this;
    parsed = other.parsed;
    empty = other.empty;
    if (other.parsed) {
        scheme = std::move(other.scheme);
        user_info = std::move(other.user_info);
        host = std::move(other.host);
        port = std::move(other.port);
        path = std::move(other.path);
        fragment = std::move(other.fragment);
        host_kind = other.host_kind;
        query = std::move(other.query);
    }
    if (!other.parsed || other.empty) text = std::move(other.text);
    return *this;
}

// Does not look at parsed, so a direct call reads text again, whereas try_parse skips the work
// once it has succeeded.
void parser::parse()
{
    if (text.empty()) {
        scheme.clear();
        user_info.clear();
        host.clear();
        port.clear();
        path.clear();
        fragment.clear();
        query.clear();
        parsed = 1;
        empty = 1;
        host_kind = host_none;
        return;
    }
    // A text of exactly 8000 characters still passes.
    if (text.size() > longest_text) throw parse_error("URI is longer than 8000 characters");

    const std::string_view t = text;
    // r points into text, which nothing below may change before the last view has been copied out.
    const raw_parts r = split(t);
    std::vector<query_pair> pairs = split_query(r.query, t);

    std::string new_scheme(r.scheme);
    lower_ascii(new_scheme);

    decoded_component user = percent_decode(r.user_info, false);
    if (user.has_nul) throw parse_error(in_text("User info", t));

    // No NUL test is needed here: none of the host checks in split_authority admits "%", so the
    // host holds no escapes.
    std::string new_host = percent_decode(r.host, false).text;
    if (r.host_kind == host_registered_name) lower_ascii(new_host);
    // Works from the raw literal and replaces the decoded copy. It throws when the groups do not
    // add up, so it has to run before the first field is written.
    if (r.host_kind == host_ipv6) new_host = canonical_ipv6(r.host);

    // An escaped "/" would change the segments once decoded, and a NUL would
    // cut the path short wherever it is used as C text.
    decoded_component raw_path = percent_decode(r.path, false);
    if (raw_path.has_nul || raw_path.has_slash) throw parse_error(quoted("Path '", r.path, t));
    std::string new_path = normalise_path(raw_path.text);

    decoded_component frag = percent_decode(r.fragment, false);
    if (frag.has_nul) throw parse_error(quoted("Fragment '", r.fragment, t));

    // Copied ahead of the assignments because a copy may fail to allocate; from here on there are
    // just moves and plain stores, so a failure cannot leave the fields half updated.
    std::string new_port(r.port);

    scheme = std::move(new_scheme);
    user_info = std::move(user.text);
    host = std::move(new_host);
    port = std::move(new_port);
    path = std::move(new_path);
    fragment = std::move(frag.text);
    query = std::move(pairs);
    host_kind = r.host_kind;
    parsed = 1;
    empty = 0;
}

// After a failure parsed stays 0, so the next call tries again and picks up a changed text. After
// a success, changes to text go unnoticed until parsed is reset.
bool parser::try_parse()
{
    if (parsed) return true;
    try {
        parse();
    } catch (const parse_error& e) {
        error = e.what();
        return false;
    }
    error.clear();
    return true;
}

// After a failed parse this is the host as it stood before, which is empty for a newly built
// parser. The reference is to the field itself, so a later parse or assignment changes what the
// caller sees.
std::string& parser::host_of()
{
    try_parse();
    return host;
}

}  // namespace Zurudezave::ZAV::Plugins::Lib::URL
