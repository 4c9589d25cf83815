/*
 * Turns engine data, a text format of nested dictionaries and arrays, into a tree of values and
 * then picks the text settings out of it. The constructor drives both steps: read_value() and
 * read_dictionary() recurse over tokens from next_token(), and extract() runs only when the root
 * is a dictionary. The functions share the read position m_pos and the flag m_error, and a syntax
 * failure sets the flag and returns null up the chain. String values point into the caller's
 * buffer, which therefore has to outlive the parser. The lookups through find() return pointers
 * owned by the tree.
 */
#include "kelvo/bitmaps/layered/text_engine.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Kelvo::Bitmaps::io {
namespace {

using value = text_engine_parser::value;

// Carriage return (0x0d) is not a blank here, though it does end a name. One between two tokens is
// therefore an error, while one right after a name is consumed with it.
bool is_blank(std::uint8_t b) { return b == ' ' || (b >= 0x09 && b <= 0x0c); }
bool ends_name(std::uint8_t b)
{
    return b == ' ' || b == '<' || b == '>' || b == '[' || b == ']' || (b >= 0x09 && b <= 0x0d);
}
// Compares kinds by number, so the enumerators of value_type must keep the real values in 1 to 6
// and the closing tokens outside. The containers depend on this to tell an item from a bracket.
bool is_value(const value* v) { return v != nullptr && v->kind >= 1 && v->kind <= 6; }

std::unique_ptr<value> token(text_engine_parser::value_type kind)
{
    auto v = std::make_unique<value>();
    v->kind = kind;
    return v;
}

std::uint8_t lower(std::uint8_t b) { return b >= 'A' && b <= 'Z' ? static_cast<std::uint8_t>(b + 32) : b; }

// Numbers as the C library's atof and atoi read them in the C locale (the
// longest prefix that forms a number, 0 when none does), whatever locale the
// process runs in; integers too large for 32 bits saturate.
double parse_real(const std::string& text)
{
    double d = 0.0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and stops at the first byte that does not fit: "1.2.3" reads
    // as 1.2, and "--1" reads as 0.
    const auto r = std::from_chars(begin, end, d);
    if (r.ec == std::errc::result_out_of_range) {
        const bool negative = !text.empty() && text[0] == '-';
        // Too small a magnitude reads as 0, too large as infinity.
        std::size_t digits_before_point = 0;
        // On a range error d is left unset by from_chars, so the direction is worked out from the
        // text. The tokenizer passes no exponents, so a nonzero digit before the point means too
        // large and none means too small.
        for (char c : text) {
            if (c == '.') break;
            if (c >= '1' && c <= '9') digits_before_point = 1;
        }
        d = digits_before_point ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -d : d;
    }
    return r.ec == std::errc() ? d : 0.0;
}

std::int32_t parse_integer(const std::string& text)
{
    std::int64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // Two stages of saturation: 99999999999 fits 64 bits and is clamped below, while a number too
    // long even for 64 bits ends here, where only the sign is left to choose the limit.
    if (r.ec == std::errc::result_out_of_range)
        return !text.empty() && text[0] == '-' ? INT32_MIN : INT32_MAX;
    if (r.ec != std::errc()) return 0;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

std::uint8_t colour_channel(const value* v)
{
    double x = 0.0;
    if (v != nullptr && v->kind == text_engine_parser::type_real) x = v->real;
    else if (v != nullptr && v->kind == text_engine_parser::type_integer) x = v->integer;
    const double scaled = x * 255.0;
    // The first test catches NaN, which is unequal to itself. It has to come before the cast,
    // because converting a NaN or an out-of-range double to an integer is undefined. Values in
    // range are cut off, so 0.5 gives 127.
    if (!(scaled == scaled) || scaled <= 0.0) return 0;
    if (scaled >= 255.0) return 255;
    return static_cast<std::uint8_t>(scaled);
}

}  // namespace

// Null data is treated as empty, which fails at the first token. Exactly one value is read, and
// what follows the root is ignored.
text_engine_parser::text_engine_parser(const void* data, std::size_t size)
    : m_data(static_cast<const std::uint8_t*>(data)), m_end(m_data + (data == nullptr ? 0 : size)), m_pos(m_data)
{
    m_root = read_value(0);
    if (m_error) return;
    if (!m_root || m_root->kind != type_dictionary) {
        m_error = true;
        return;
    }
    extract();
}

std::unique_ptr<value> text_engine_parser::next_token()
{
    // Running out of data is an error in itself, so callers that may stop at the end have to
    // compare m_pos with m_end before asking for a token.
    if (m_pos >= m_end) {
        m_error = true;
        return nullptr;
    }
    const std::uint8_t b = *m_pos++;
    switch (b) {
    case '(': {
        const std::uint8_t* start = m_pos;
        // A parenthesis after a backslash does not close the string. The test for i == start keeps
        // the look back from reaching the opening parenthesis, and it makes "()" an error because
        // the string is empty.
        const std::uint8_t* i = start;
        while (i < m_end && !(*i == ')' && (i == start || i[-1] != '\\'))) ++i;
        if (i == m_end || i == start) break;
        auto v = token(type_string);
        // Points into the input without copying or removing escapes; decode_text() deals with
        // those later.
        v->string = start;
        v->length = i - start;
        m_pos = i + 1;
        return v;
    }
    case '[': return token(type_array_begin);
    case ']': return token(type_array_end);
    case '<':
    case '>':
        if (m_pos < m_end && *m_pos == b) {
            ++m_pos;
            return token(b == '<' ? type_dictionary_begin : type_dictionary_end);
        }
        break;
    case '/': {
        const std::uint8_t* start = m_pos;
        while (m_pos < m_end && !ends_name(*m_pos)) ++m_pos;
        // A name has to be followed by a delimiter, so one that touches the end of the data is
        // refused.
        if (m_pos == m_end) break;
        auto v = token(type_name);
        v->name.assign(start, m_pos);
        ++m_pos;  // the delimiter belongs to no token
        return v;
    }
    case 'T': case 't': case 'F': case 'f': {
        const std::uint8_t* letter = m_pos - 1;
        // Needs six bytes counted from the letter, which keeps the four-letter comparison and the
        // step of five inside the data. A "true" with fewer than two bytes after it is refused.
        if (m_end - letter < 6) break;
        auto word = [&](const char* w) {
            for (int i = 0; i < 4; ++i)
                if (lower(letter[i]) != static_cast<std::uint8_t>(w[i])) return false;
            return true;
        };
        if (word("true")) {
            m_pos = letter + 4;
            auto v = token(type_boolean);
            v->boolean = true;
            return v;
        }
        if (word("fals")) {
            m_pos = letter + 5;
            return token(type_boolean);
        }
        break;
    }
    default:
        if ((b >= '0' && b <= '9') || b == '-' || b == '.') {
            std::string text(1, static_cast<char>(b));
            while (m_pos < m_end && ((*m_pos >= '0' && *m_pos <= '9') || *m_pos == '-' || *m_pos == '.'))
                text.push_back(static_cast<char>(*m_pos++));
            if (m_pos == m_end) break;
            const std::uint8_t after = *m_pos;
            // Only these bytes may follow a number, and the one found is consumed with it. So
            // "5>>" loses its first > and "2]" loses its bracket; writers have to put a blank
            // before a closing bracket.
            if (!((after >= 0x09 && after <= 0x0c) || after == ' ' || after == '>' || after == ']')) break;
            ++m_pos;
            // The point alone decides the kind: 12 is an integer and 12.0 a real. This matters in
            // extract(), which does not convert between the two.
            if (text.find('.') != std::string::npos) {
                auto v = token(type_real);
                v->real = parse_real(text);
                return v;
            }
            auto v = token(type_integer);
            v->integer = parse_integer(text);
            return v;
        }
        if (is_blank(b)) {
            while (m_pos < m_end && is_blank(*m_pos)) ++m_pos;
            // A whole run of blanks becomes one token, which next_significant_token() drops.
            return token(type_whitespace);
        }
        break;
    }
    m_error = true;
    return nullptr;
}

std::unique_ptr<value> text_engine_parser::next_significant_token()
{
    for (;;) {
        auto t = next_token();
        if (!t || t->kind != type_whitespace) return t;
    }
}

std::unique_ptr<value> text_engine_parser::read_value(int depth)
{
    // Checked before any token is read. Arrays and dictionaries both add one to the depth, so
    // mixed nesting is bounded as well.
    if (depth > max_depth) {
        m_error = true;
        return nullptr;
    }
    auto t = next_significant_token();
    if (!t) return nullptr;
    switch (t->kind) {
    case type_string:
    case type_integer:
    case type_real:
    case type_boolean:
    // Closing tokens are handed back so that the array loop below can see its end. They fail
    // is_value(), so a bracket in the wrong place is refused by the caller, and at the root by the
    // constructor's kind check.
    case type_array_end:
    case type_dictionary_end: return t;
    case type_array_begin: {
        auto a = token(type_array);
        while (m_pos < m_end) {
            auto v = read_value(depth + 1);
            if (is_value(v.get())) {
                a->array.push_back(std::move(v));
                continue;
            }
            // A null from the nested call also falls through to the error below.
            if (v && v->kind == type_array_end) return a;
            m_error = true;
            return nullptr;
        }
        // An array cut off by the end of the data is an error, whereas a dictionary may end that
        // way.
        m_error = true;
        return nullptr;
    }
    case type_dictionary_begin: return read_dictionary(depth + 1);
    default: m_error = true; return nullptr;
    }
}

std::unique_ptr<value> text_engine_parser::read_dictionary(int depth)
{
    auto d = token(type_dictionary);
    // The data may stop straight after a value, so "<< /A (x)" is accepted without its closing >>.
    // Blanks after that value enter the loop again and then fail for want of a token.
    while (m_pos < m_end) {
        auto key = next_significant_token();
        if (!key) return nullptr;
        if (key->kind == type_dictionary_end) return d;
        if (key->kind != type_name) {
            m_error = true;
            return nullptr;
        }
        auto v = read_value(depth);
        if (!is_value(v.get())) {
            m_error = true;
            return nullptr;
        }
        // A repeated key replaces the earlier value.
        d->dictionary[key->name] = std::move(v);
    }
    // Reached only when the data ran out. An explicit "<< >>" returned above and is a valid empty
    // dictionary.
    if (d->dictionary.empty()) {
        m_error = true;
        return nullptr;
    }
    return d;
}

// Walks one dictionary per dotted part: "EngineDict.Editor.Text" takes three lookups. The result
// is null for a null start, a missing part, a step into something that is no dictionary, or a path
// without any part, so calls can be chained without checks in between.
const value* text_engine_parser::find(const value* v, const std::string& path)
{
    std::size_t at = 0;
    while (v != nullptr && v->kind == type_dictionary) {
        while (at < path.size() && path[at] == '.') ++at;
        if (at >= path.size()) return nullptr;
        const std::size_t dot = path.find('.', at);
        const std::string part = path.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        const auto it = v->dictionary.find(part);
        if (it == v->dictionary.end()) return nullptr;
        // The rest of the path, without empty parts, decides whether this is
        // the result.
        std::size_t rest = dot == std::string::npos ? path.size() : dot;
        while (rest < path.size() && path[rest] == '.') ++rest;
        if (rest >= path.size()) return it->second.get();
        v = it->second.get();
        at = rest;
    }
    return nullptr;
}

std::u16string text_engine_parser::decode_text(const value* v)
{
    std::u16string out;
    if (v == nullptr || v->kind != type_string || v->length == 0) return out;
    const std::uint8_t* s = v->string;
    const std::int64_t n = v->length;
    // After this byte order mark the pairs are high byte first, but a backslash added as a single
    // byte puts them out of step. swap tells whether pairs are still aligned (true) or shifted by
    // one byte (false).
    if (n >= 2 && s[0] == 0xfe && s[1] == 0xff) {
        if (n <= 3) return out;
        bool swap = true;
        std::int64_t p = 2;
        for (;;) {
            const std::uint8_t b0 = s[p], b1 = s[p + 1];
            // Traced on 00 5C 28 00 5C 29: the pair 00 5C is skipped and 28 00 ahead clears swap,
            // so 28 00 gives "(". The next pair, 5C 29, holds the second backslash; it yields ")"
            // and brings the pairs back in step.
            if (b0 == 0x00 && b1 == 0x5c && p < n - 3) {
                const std::uint8_t b2 = s[p + 2], b3 = s[p + 3];
                if (b3 == 0x00 && (b2 == 0x28 || b2 == 0x29 || b2 == 0x5c)) swap = false;
                p += 2;
                continue;
            }
            if (b0 == 0x5c && b1 != 0x00) {
                swap = true;
                out.push_back(b1);
            } else {
                out.push_back(static_cast<char16_t>(swap ? b0 << 8 | b1 : b1 << 8 | b0));
            }
            // p < n - 3 means that two more bytes exist after this pair. With 9 bytes the pairs
            // start at 2, 4 and 6, and the last byte is left over.
            if (p < n - 3) p += 2;
            else break;
        }
        return out;
    }
    if (n >= 2 && s[0] == 0xff && s[1] == 0xfe) {
        if (n <= 3) return out;
        // Low byte first, with no escapes undone; an odd last byte is ignored.
        for (std::int64_t p = 2; p + 1 < n; p += 2) out.push_back(static_cast<char16_t>(s[p + 1] << 8 | s[p]));
        return out;
    }
    return u"Default Text";
}

// bgra must have room for four bytes. They are cleared first, so an unknown type or a list of
// neither three nor four values yields transparent black, not the previous colour.
void text_engine_parser::decode_color(const value* v, std::uint8_t* bgra)
{
    bgra[0] = bgra[1] = bgra[2] = bgra[3] = 0;
    const value* type = find(v, "Type");
    const value* values = find(v, "Values");
    if (type == nullptr || values == nullptr || type->kind != type_integer || type->integer != 1 ||
        values->kind != type_array)
        return;
    const auto& a = values->array;
    if (a.size() == 4) {
        bgra[3] = colour_channel(a[0].get());
        bgra[2] = colour_channel(a[1].get());
        bgra[1] = colour_channel(a[2].get());
        bgra[0] = colour_channel(a[3].get());
    } else if (a.size() == 3) {
        bgra[3] = 255;
        bgra[2] = colour_channel(a[0].get());
        bgra[1] = colour_channel(a[1].get());
        bgra[0] = colour_channel(a[2].get());
    }
}

namespace {

using info = text_engine_parser::text_info;

// Ties a key to the member it fills. The type M picks the table, and with it the one kind of value
// accepted at the end of extract().
template <typename M>
struct field {
    const char* key;  // under StyleSheetData
    M info::*member;
};
const field<bool> bool_fields[] = {
    {"FauxBold", &info::faux_bold},       {"FauxItalic", &info::faux_italic},
    {"Underline", &info::underline},      {"Strikethrough", &info::strikethrough},
    {"FillFlag", &info::fill_flag},       {"StrokeFlag", &info::stroke_flag},
    {"FillFirst", &info::fill_first},     {"AutoKerning", &info::auto_kerning},
    {"AutoLeading", &info::auto_leading}, {"DLigatures", &info::d_ligatures},
    {"HindiNumbers", &info::hindi_numbers}, {"Ligatures", &info::ligatures},
    {"NoBreak", &info::no_break},
};
const field<double> real_fields[] = {
    {"FontSize", &info::font_size},          {"OutlineWidth", &info::outline_width},
    {"BaselineShift", &info::baseline_shift}, {"HorizontalScale", &info::horizontal_scale},
    {"Leading", &info::leading},             {"Tsume", &info::tsume},
    {"VerticalScale", &info::vertical_scale},
};
const field<std::int32_t> integer_fields[] = {
    {"BaselineDirection", &info::baseline_direction}, {"CharacterDirection", &info::character_direction},
    {"DiacriticPos", &info::diacritic_pos},           {"FontBaseline", &info::font_baseline},
    {"Kashida", &info::kashida},                      {"Kerning", &info::kerning},
    {"Language", &info::language},                    {"StyleRunAlignment", &info::style_run_alignment},
    {"Tracking", &info::tracking},                    {"YUnderline", &info::y_underline},
    {"FontCaps", &info::font_caps},
};

}  // namespace

// Fills m_info from the tree. The two style sheets are settled first, and without them the
// function stops with m_error set before writing a field. After that a missing or mistyped entry
// is no error and generally leaves the member at its initial value.
void text_engine_parser::extract()
{
    const value* root = m_root.get();
    const value* paragraph_sheet = nullptr;
    const value* runs = find(root, "EngineDict.ParagraphRun.RunArray");
    if (runs != nullptr && runs->kind == type_array && !runs->array.empty()) {
        const value* lengths = find(root, "EngineDict.ParagraphRun.RunLengthArray");
        std::size_t index = 0;
        if (lengths != nullptr && lengths->kind == type_array) {
            // Starting from 0 with a strict comparison, lengths that are all 0 leave the index at
            // 0, and of equal lengths the first wins: 3 7 7 picks index 1.
            std::int32_t best = 0;
            for (std::size_t i = 0; i < lengths->array.size(); ++i) {
                const value* l = lengths->array[i].get();
                if (l->kind == type_integer && l->integer > best) best = l->integer, index = i;
            }
        }
        if (index < runs->array.size() && runs->array[index]->kind == type_dictionary)
            paragraph_sheet = find(runs->array[index].get(), "ParagraphSheet");
    }

    const value* run_sheet = nullptr;
    const value* default_sheet = nullptr;
    const value* style_run = find(root, "EngineDict.StyleRun");
    if (style_run != nullptr && style_run->kind == type_dictionary) {
        const value* defaults = find(style_run, "DefaultRunData");
        const value* array = find(style_run, "RunArray");
        const value* lengths = find(style_run, "RunLengthArray");
        if (array != nullptr && array->kind == type_array && lengths != nullptr && lengths->kind == type_array &&
            !lengths->array.empty()) {
            // Starts at -1, not 0, because here a sheet is taken only inside the loop: a run of
            // length 0 must still be able to supply one.
            std::int64_t best = -1;
            for (std::size_t i = 0; i < lengths->array.size(); ++i) {
                const value* l = lengths->array[i].get();
                if (l->kind != type_integer || l->integer <= best) continue;
                best = l->integer;
                // best moves on even when the longer run has no sheet, and the sheet found earlier
                // is then kept. With lengths 3 and 8 but a single run, run 0 supplies the sheet.
                if (i < array->array.size()) {
                    const value* sheet = find(array->array[i].get(), "StyleSheet");
                    if (sheet != nullptr) run_sheet = sheet;
                }
                const value* d = find(defaults, "StyleSheet");
                if (d != nullptr) default_sheet = d;
            }
        }
    }
    // The first entry of the style sheet set takes precedence over the default run data when it is
    // a dictionary.
    const value* base_sheet = default_sheet;
    const value* sets = find(root, "ResourceDict.StyleSheetSet");
    if (sets != nullptr && sets->kind == type_array && !sets->array.empty() &&
        sets->array[0]->kind == type_dictionary)
        base_sheet = sets->array[0].get();
    if (base_sheet == nullptr || base_sheet->kind != type_dictionary || run_sheet == nullptr ||
        run_sheet->kind != type_dictionary) {
        m_error = true;
        return;
    }
    // The run's entry wins by being present, whatever its kind; the base sheet is asked only when
    // the run lacks the key. A mistyped entry in the run therefore hides a good one in the base
    // sheet.
    auto either = [&](const std::string& key) {
        const std::string path = "StyleSheetData." + key;
        const value* v = find(run_sheet, path);
        return v != nullptr ? v : find(base_sheet, path);
    };

    const value* text = find(root, "EngineDict.Editor.Text");
    if (text != nullptr && text->kind == type_string) m_info.text = decode_text(text);

    const value* children = find(root, "EngineDict.Rendered.Shapes.Children");
    if (children != nullptr && children->kind == type_array && !children->array.empty() &&
        children->array[0]->kind == type_dictionary) {
        const value* shape = children->array[0].get();
        const value* kind = find(shape, "Cookie.Photoshop.ShapeType");
        if (kind != nullptr && kind->kind == type_integer) {
            m_info.shape_type = kind->integer;
            const char* key = kind->integer == 0 ? "Cookie.Photoshop.PointBase"
                              : kind->integer == 1 ? "Cookie.Photoshop.BoxBounds" : nullptr;
            // A point has two coordinates and a box four. Other types have no key, so they are
            // reported as 0 with the bounds untouched. Entries that are not reals are skipped one
            // by one.
            const std::size_t count = kind->integer == 0 ? 2 : 4;
            if (key == nullptr) m_info.shape_type = 0;
            const value* bounds = key != nullptr ? find(shape, key) : nullptr;
            if (bounds != nullptr && bounds->kind == type_array)
                for (std::size_t i = 0; i < count && i < bounds->array.size(); ++i)
                    if (bounds->array[i]->kind == type_real)
                        m_info.shape_bounds[i] = static_cast<float>(bounds->array[i]->real);
        }
    }

    const value* font = either("Font");
    // A missing or non-integer index falls back to the first font. An index outside the set leaves
    // the name as it was.
    const std::int64_t font_index = font != nullptr && font->kind == type_integer ? font->integer : 0;
    const value* fonts = find(root, "ResourceDict.FontSet");
    if (fonts != nullptr && fonts->kind == type_array && font_index >= 0 &&
        font_index < static_cast<std::int64_t>(fonts->array.size())) {
        const value* entry = fonts->array[static_cast<std::size_t>(font_index)].get();
        const value* name = find(entry, "Name");
        if (name != nullptr) m_info.font_name = decode_text(name);
    }

    if (paragraph_sheet != nullptr && paragraph_sheet->kind == type_dictionary) {
        const value* j = find(paragraph_sheet, "Properties.Justification");
        if (j != nullptr && j->kind == type_integer) m_info.justification = j->integer;
    }

    // The kind must match exactly, so an integer FontSize of 12 is skipped and the initial size
    // stays.
    for (const auto& f : bool_fields)
        if (const value* v = either(f.key); v != nullptr && v->kind == type_boolean) m_info.*f.member = v->boolean;
    for (const auto& f : real_fields)
        if (const value* v = either(f.key); v != nullptr && v->kind == type_real) m_info.*f.member = v->real;
    for (const auto& f : integer_fields)
        if (const value* v = either(f.key); v != nullptr && v->kind == type_integer) m_info.*f.member = v->integer;
    // decode_color() clears its target first, so a colour dictionary that it cannot use replaces
    // the initial colour with zeros. Only a missing or non-dictionary entry preserves it.
    if (const value* v = either("FillColor"); v != nullptr && v->kind == type_dictionary)
        decode_color(v, m_info.fill_color);
    if (const value* v = either("StrokeColor"); v != nullptr && v->kind == type_dictionary)
        decode_color(v, m_info.stroke_color);
}

}  // namespace Kelvo::Bitmaps::io
