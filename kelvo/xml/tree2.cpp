/*
 * Reads XML into two heap buffers, one for element records with their pointer tables and one for
 * the wide strings, and looks up and prints elements from them. The reading calls bring their
 * source to UTF-8, check the nesting, let RapidXML parse it, measure the result and fill both
 * buffers in one walk. m_document tells whether the buffers hold a document. The next read reuses
 * the buffers, so node2 pointers and strings taken from the tree do not outlast it. Copying moves
 * the bytes and then rebases the pointers in them.
 */
#include "kelvo/xml/tree2.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include <rapidxml/rapidxml.hpp>

#include "kelvo/xml/depth_scan.h"
#include "kelvo/xml/gzip_file.h"
#include "kelvo/xml/limits.h"
#include "kelvo/xml/number_text.h"
#include "kelvo/xml/output_escape.h"
#include "kelvo/xml/wide_text.h"
#include "platform/resources/module_resources.h"
#include "platform/text/code_page.h"

namespace Kelvo::xml {

using detail::context;

namespace {

// Stands in for names and values of length zero. operator= recognises it by address, as it lies
// outside the text buffer and must not be rebased.
const wchar_t empty_string[] = L"";

// The four white space characters of XML, tested by hand so that the process locale has no say.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

wchar_t fold(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool equal_ignoring_case(const wchar_t* a, const wchar_t* b)
{
    for (;; ++a, ++b) {
        // Differing characters, a NUL against a letter included, end the loop here, so neither
        // pointer runs past its end; at the next test *b is known to be 0 as well.
        if (fold(*a) != fold(*b)) return false;
        if (*a == 0) return true;
    }
}

// What the XML declaration of an 8-bit text says, read without building
// anything: where the document proper starts and the declared encoding.
struct declaration {
    // False once a declaration has begun but cannot be read to its end; having none at all is well
    // formed.
    bool well_formed = true;
    std::size_t start = 0;
    std::optional<std::string> encoding;
};

// Reads pairs of name and quoted value up to the closing mark. A declaration with version="1.0"
// and encoding="latin1", written with single spaces, is 39 bytes long and gives start 39 and
// encoding latin1.
declaration read_declaration(std::string_view s)
{
    declaration d;
    std::size_t p = 0;
    if (s.starts_with("\xEF\xBB\xBF")) p = 3;
    while (p < s.size() && is_space(s[p])) ++p;
    d.start = p;
    if (p + 1 >= s.size() || s[p] != '<' || s[p + 1] != '?') return d;
    std::size_t q = p + 2;
    while (q < s.size() && is_space(s[q])) ++q;
    // The space after xml matters: xml-stylesheet begins alike but is another instruction. q + 3
    // is checked against the size because s[q + 3] is read.
    if (!(q + 3 < s.size() && equal_ignoring_ascii_case(s.substr(q, 3), "xml") && is_space(s[q + 3]))) {
        d.start = q;  // another processing instruction first: what follows fails to parse
        return d;
    }
    q += 4;
    for (;;) {
        while (q < s.size() && is_space(s[q])) ++q;
        if (q + 1 < s.size() && s[q] == '?' && s[q + 1] == '>') {
            d.start = q + 2;
            return d;
        }
        // Stops also at ? and >, so a stray mark leaves a name with no equals sign behind it and
        // the loop breaks to the failure below.
        const std::size_t name_start = q;
        while (q < s.size() && !is_space(s[q]) && s[q] != '=' && s[q] != '?' && s[q] != '>') ++q;
        const std::string_view name = s.substr(name_start, q - name_start);
        while (q < s.size() && is_space(s[q])) ++q;
        if (name.empty() || q >= s.size() || s[q] != '=') break;
        ++q;
        while (q < s.size() && is_space(s[q])) ++q;
        if (q >= s.size() || (s[q] != '"' && s[q] != '\'')) break;
        const char quote = s[q++];
        // Just the quote that opened the value closes it, so the other kind may stand inside.
        const std::size_t close = s.find(quote, q);
        if (close == std::string_view::npos) break;
        if (equal_ignoring_ascii_case(name, "encoding")) d.encoding = std::string(s.substr(q, close - q));
        q = close + 1;
    }
    d.well_formed = false;
    return d;
}

using xml_node = rapidxml::xml_node<char>;

const xml_node* first_text_node(const xml_node* n)
{
    // Just the first text or CDATA child counts: for x, a child element and then y the text is x,
    // where tree would give xy.
    for (const xml_node* c = n->first_node(); c != nullptr; c = c->next_sibling())
        if (c->type() == rapidxml::node_data || c->type() == rapidxml::node_cdata) return c;
    return nullptr;
}

// Bytes of the element's records and an upper bound on the wide characters
// of its strings (one per UTF-8 byte and a NUL each).
void measure(const xml_node* n, std::size_t& block, std::size_t& chars)
{
    // Must come to no less than the sizeof(node2) by which fill advances, or fill would write past
    // the block. With 8-byte pointers an element takes 24 bytes here, each parameter adds 16 and
    // each child 8.
    block += sizeof(std::int32_t) * 2 + sizeof(void*) * 2;
    // A bound, not a count: a character of several UTF-8 bytes takes fewer wide ones, and empty
    // names and values take none.
    chars += n->name_size() + 1;
    if (const xml_node* t = first_text_node(n)) chars += t->value_size() + 1;
    for (const auto* a = n->first_attribute(); a != nullptr; a = a->next_attribute()) {
        block += 2 * sizeof(void*);
        chars += a->name_size() + a->value_size() + 2;
    }
    for (const xml_node* c = n->first_node(); c != nullptr; c = c->next_sibling()) {
        if (c->type() != rapidxml::node_element) continue;
        block += sizeof(void*);
        measure(c, block, chars);
    }
}

}  // namespace

// node2 ------------------------------------------------------------------------------

const wchar_t* node2::parameter(const wchar_t* name, wchar_t* default_value) const
{
    // Names and values alternate in the table: parameter i has its name at 2 * i and its value at
    // 2 * i + 1. The first exact match wins.
    for (int i = 0; i < m_no_parameters; ++i)
        if (name != nullptr && std::wcscmp(pairs()[2 * i], name) == 0) return pairs()[2 * i + 1];
    return default_value;
}

const wchar_t* node2::parameterI(const wchar_t* name, wchar_t* default_value) const
{
    for (int i = 0; i < m_no_parameters; ++i)
        if (name != nullptr && equal_ignoring_case(pairs()[2 * i], name)) return pairs()[2 * i + 1];
    return default_value;
}

std::pair<float, float> node2::parameter(const wchar_t* name, std::pair<float, float> default_value) const
{
    const wchar_t* value = parameter(name, static_cast<wchar_t*>(nullptr));
    return value == nullptr ? default_value : detail::read_ratio(value);
}

node2* node2::get_child(const wchar_t* type)
{
    return const_cast<node2*>(static_cast<const node2*>(this)->get_child(type));
}

const node2* node2::get_child(const wchar_t* type) const
{
    if (type == nullptr) return nullptr;
    // Each record has a type, if only the shared empty string, so the comparison needs no null
    // test.
    for (int i = 0; i < m_no_children; ++i)
        if (std::wcscmp(children()[i]->m_type, type) == 0) return children()[i];
    return nullptr;
}

bool node2::convert_to_bool(const wchar_t* word)
{
    return word != nullptr &&
           (equal_ignoring_case(word, L"true") || equal_ignoring_case(word, L"yes") || std::wcscmp(word, L"1") == 0);
}

int node2::output_length() const { return output_length(0); }

// Unlike tree::output_length, the count includes the NUL, added once at depth 0. There is no short
// form here: an empty element of type a gives 2 * 1 + 5 + 1 = 8.
int node2::output_length(int depth) const
{
    int n = depth == 0 ? 1 : 0;
    if (m_type == nullptr) return n;
    n += 2 * detail::escaped_length(m_type, context::markup) + 5 + detail::escaped_length(m_text, context::markup);
    for (int i = 0; i < m_no_parameters; ++i)
        n += detail::escaped_length(pairs()[2 * i], context::markup) +
             detail::escaped_length(pairs()[2 * i + 1], context::markup) + 4;
    for (int i = 0; i < m_no_children; ++i) n += children()[i]->output_length(depth + 1);
    return n;
}

void node2::output(wchar_t* out) const { (void)output(out, 0); }

int node2::output(wchar_t* out, int depth) const
{
    wchar_t* o = out;
    if (m_type != nullptr) {
        *o++ = L'<';
        o += detail::write_escaped(o, m_type, context::markup);
        for (int i = 0; i < m_no_parameters; ++i) {
            *o++ = L' ';
            o += detail::write_escaped(o, pairs()[2 * i], context::markup);
            o += detail::write_literal(o, L"=\"");
            o += detail::write_escaped(o, pairs()[2 * i + 1], context::markup);
            *o++ = L'"';
        }
        *o++ = L'>';
        o += detail::write_escaped(o, m_text, context::markup);
        for (int i = 0; i < m_no_children; ++i) o += children()[i]->output(o, depth + 1);
        o += detail::write_literal(o, L"</");
        o += detail::write_escaped(o, m_type, context::markup);
        *o++ = L'>';
    }
    // Children run at depth 1 or more, so just the outermost call ends the text.
    if (depth == 0) *o++ = 0;
    return static_cast<int>(o - out);
}

void node2::output(std::wstring& out) const { output(out, 0); }

void node2::output(std::wstring& out, int depth) const
{
    if (m_type == nullptr) return;
    out += L'<';
    detail::append_escaped(out, m_type, context::markup);
    for (int i = 0; i < m_no_parameters; ++i) {
        out += L' ';
        detail::append_escaped(out, pairs()[2 * i], context::markup);
        out += L"=\"";
        detail::append_escaped(out, pairs()[2 * i + 1], context::markup);
        out += L'"';
    }
    out += L'>';
    detail::append_escaped(out, m_text, context::markup);
    for (int i = 0; i < m_no_children; ++i) children()[i]->output(out, depth + 1);
    out += L"</";
    detail::append_escaped(out, m_type, context::markup);
    out += L'>';
}

// tree2 -------------------------------------------------------------------------------

tree2::tree2() = default;

tree2::tree2(const char* text, int length) { (void)read_from_string(text, length); }

tree2::tree2(const wchar_t* text, int length) { (void)read_from_string(text, length); }

tree2::tree2(const tree2& other) { *this = other; }

tree2& tree2::operator=(const tree2& other)
{
    if (this == &other) return *this;
    // Dropped first, so an allocation that throws leaves this tree without a document instead of
    // with half of one.
    m_document = false;
    if (!other.m_document) return *this;
    // The old text is not needed, so a buffer that is too small is freed and allocated anew rather
    // than grown. The capacity is 0 in between, so a throw leaves it in agreement with the buffer.
    if (m_text_capacity < other.m_text_used) {
        std::free(m_text);
        m_text_capacity = 0;
        m_text = static_cast<wchar_t*>(std::malloc(other.m_text_used * sizeof(wchar_t)));
        if (m_text == nullptr) throw std::bad_alloc();
        m_text_capacity = other.m_text_used;
    }
    if (m_block_capacity < other.m_block_used) {
        std::free(m_block);
        m_block_capacity = 0;
        m_block = static_cast<unsigned char*>(std::malloc(other.m_block_used));
        if (m_block == nullptr) throw std::bad_alloc();
        m_block_capacity = other.m_block_used;
    }
    std::memcpy(m_text, other.m_text, other.m_text_used * sizeof(wchar_t));
    std::memcpy(m_block, other.m_block, other.m_block_used);
    m_text_used = other.m_text_used;
    m_block_used = other.m_block_used;
    // Every string and child pointer moves by the distance between the two buffers.
    const wchar_t* old_text = other.m_text;
    const unsigned char* old_block = other.m_block;
    // A string 7 characters into other's buffer moves to 7 characters into this one. Null and the
    // shared empty string lie in neither buffer and stay.
    auto text_of = [&](const wchar_t* s) -> const wchar_t* {
        if (s == nullptr || s == empty_string) return s;
        return m_text + (s - old_text);
    };
    // Records lie back to back, children behind their parents, so stepping by record and table
    // size meets each one without recursion. The step must match the layout that fill builds.
    for (std::size_t pos = 0; pos < m_block_used;) {
        auto* r = reinterpret_cast<node2*>(m_block + pos);
        r->m_type = text_of(r->m_type);
        r->m_text = text_of(r->m_text);
        auto** strings = const_cast<const wchar_t**>(r->pairs());
        for (int i = 0; i < 2 * r->m_no_parameters; ++i) strings[i] = text_of(strings[i]);
        auto** kids = const_cast<node2**>(r->children());
        for (int i = 0; i < r->m_no_children; ++i)
            kids[i] = reinterpret_cast<node2*>(m_block + (reinterpret_cast<const unsigned char*>(kids[i]) - old_block));
        pos += sizeof(node2) + sizeof(void*) * (2 * static_cast<std::size_t>(r->m_no_parameters) +
                                                static_cast<std::size_t>(r->m_no_children));
    }
    m_document = true;
    return *this;
}

tree2& tree2::operator=(const char* text)
{
    (void)read_from_string(text, -1);
    return *this;
}

tree2& tree2::operator=(const wchar_t* text)
{
    (void)read_from_string(text, -1);
    return *this;
}

tree2::~tree2() { release(); }

void tree2::release()
{
    std::free(m_text);
    std::free(m_block);
    m_text = nullptr;
    m_block = nullptr;
    m_text_capacity = m_block_capacity = m_text_used = m_block_used = 0;
    m_document = false;
}

void tree2::swap_with(tree2& other)
{
    // The records point into the heap buffers and not into the tree2 objects, so they stay valid
    // as the buffers change hands.
    std::swap(m_document, other.m_document);
    std::swap(m_text, other.m_text);
    std::swap(m_text_capacity, other.m_text_capacity);
    std::swap(m_text_used, other.m_text_used);
    std::swap(m_block, other.m_block);
    std::swap(m_block_capacity, other.m_block_capacity);
    std::swap(m_block_used, other.m_block_used);
}

bool tree2::read_from_string(const char* text, int length)
{
    m_document = false;
    return setup(text, length);
}

bool tree2::read_from_string(const wchar_t* text, int length)
{
    m_document = false;
    if (text == nullptr || text[0] == 0) return false;
    // The length counts UTF-16 bytes; a character above U+FFFF takes two units.
    const std::size_t budget = length >= 1 ? static_cast<std::size_t>(length) / 2 : SIZE_MAX;
    std::size_t units = 0, count = 0;
    while (text[count] != 0) {
        const std::size_t need = static_cast<std::uint32_t>(text[count]) > 0xFFFF ? 2 : 1;
        // A character that needs two units is taken whole or left out: length 6 allows 3 units, so
        // after two plain characters such a one no longer fits.
        if (units + need > budget) break;
        units += need;
        ++count;
    }
    // Converted into a string of its own before the buffers are touched, so text may even be a
    // string of this tree.
    std::string utf8;
    if (!detail::wide_to_utf8(std::wstring_view(text, count), utf8, true)) return false;
    return setup_utf8(utf8);
}

bool tree2::read_from_resource(void* module, unsigned long id, const wchar_t* type)
{
    m_document = false;
    const auto bytes = zav::platform::find_module_resource(module, id, type);
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    // The copy adds a NUL behind the bytes, so setup can look at the second byte even when the
    // resource has just one.
    std::string copy(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return setup(copy.c_str(), static_cast<int>(copy.size()));
}

bool tree2::read_from_file(const wchar_t* path)
{
    if (path == nullptr) return false;
    std::string name;
    detail::wide_to_utf8(path, name, false);
    std::string text;
    // m_document is cleared after this, so a null path or a file that cannot be read leaves the
    // former document in place.
    if (detail::read_text_file(name, max_file_bytes, max_inflated_bytes, text) != detail::file_result::ok) return false;
    m_document = false;
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    return setup(text.c_str(), static_cast<int>(text.size()));
}

bool tree2::setup(const void* source, int length)
{
    m_document = false;
    const auto* bytes = static_cast<const unsigned char*>(source);
    if (bytes == nullptr || bytes[0] == 0) return false;
    // In UTF-16LE an opening bracket is the bytes 3C 00, while 8-bit text of two characters or
    // more has no zero there.
    if (bytes[1] == 0) {
        // UTF-16LE: length counts bytes.
        std::size_t units = 0;
        if (length >= 1)
            units = static_cast<std::size_t>(length) / 2;
        else
            while (bytes[2 * units] != 0 || bytes[2 * units + 1] != 0) ++units;
        // A given length is a limit: the text still ends at the first zero unit inside it. An odd
        // last byte is dropped, so 7 bytes are 3 units.
        std::size_t end = 0;
        while (end < units && (bytes[2 * end] != 0 || bytes[2 * end + 1] != 0)) ++end;
        std::wstring wide;
        std::string utf8;
        if (!detail::utf16le_to_wide(bytes, end, wide) || !detail::wide_to_utf8(wide, utf8, true)) return false;
        return setup_utf8(utf8);
    }
    const auto* chars = static_cast<const char*>(source);
    std::size_t size = length >= 1 ? static_cast<std::size_t>(length) : std::strlen(chars);
    if (const void* nul = std::memchr(chars, 0, size)) size = static_cast<std::size_t>(static_cast<const char*>(nul) - chars);
    const std::string_view all(chars, size);
    const declaration d = read_declaration(all);
    if (!d.well_formed) return false;
    // The declaration is cut off, so the parser does not meet an encoding name that no longer
    // holds after the conversion.
    const std::string_view body = all.substr(d.start);
    std::string utf8;
    if (!d.encoding || equal_ignoring_ascii_case(*d.encoding, "utf-8")) {
        // No declared encoding means UTF-8, whatever the process locale.
        if (!zav::platform::is_valid_utf8(body)) return false;
        utf8.assign(body);
    } else {
        auto converted = zav::platform::convert_to_utf8(body, d.encoding->c_str());
        if (!converted) return false;
        utf8 = std::move(*converted);
    }
    return setup_utf8(utf8);
}

// RapidXML parses in place, writing NULs and decoded references into utf8, and its nodes point
// into it. The string must therefore stay alive and unchanged until fill is done.
bool tree2::setup_utf8(std::string& utf8)
{
    m_document = false;
    // Checked before parsing, because the parser, measure and fill each recurse once per level and
    // deep nesting could use up the stack.
    if (!detail::nesting_within(utf8, max_depth)) return false;
    const xml_node* element = nullptr;
    std::unique_ptr<rapidxml::xml_document<char>> document;
    try {
        document = std::make_unique<rapidxml::xml_document<char>>();
        document->parse<0>(utf8.data());
        // The first element at the top is the document; whatever follows it is ignored.
        for (const xml_node* n = document->first_node(); n != nullptr; n = n->next_sibling())
            if (n->type() == rapidxml::node_element) {
                element = n;
                break;
            }
    } catch (const rapidxml::parse_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (element == nullptr) return false;

    // Both sizes are settled before anything is written: fill hands out addresses inside the
    // buffers, so they cannot move while it runs.
    std::size_t block = 0, chars = 0;
    measure(element, block, chars);
    if (m_block_capacity < block) {
        std::free(m_block);
        m_block_capacity = 0;
        m_block = static_cast<unsigned char*>(std::malloc(block));
        if (m_block == nullptr) return false;
        m_block_capacity = block;
    }
    if (m_text_capacity < chars) {
        std::free(m_text);
        m_text_capacity = 0;
        m_text = static_cast<wchar_t*>(std::malloc(chars * sizeof(wchar_t)));
        if (m_text == nullptr) throw std::bad_alloc();
        m_text_capacity = chars;
    }
    std::memset(m_block, 0, block);

    std::size_t text_pos = 0;
    std::wstring scratch;
    // Appends one string with its NUL to the text buffer and returns its final address. There is
    // no room check here; the bound from measure takes its place.
    auto store = [&](const char* s, std::size_t n) -> const wchar_t* {
        scratch.clear();
        detail::append_utf8_as_wide(scratch, std::string_view(s, n));
        wchar_t* at = m_text + text_pos;
        std::wmemcpy(at, scratch.data(), scratch.size());
        at[scratch.size()] = 0;
        text_pos += scratch.size() + 1;
        return at;
    };
    // Depth-first, each record followed by its parameters, its child pointers and its children.
    auto fill = [&](auto& self, const xml_node* n, std::size_t pos) -> std::size_t {
        // Example with 8-byte pointers and a 24-byte record, for element a with one parameter and
        // one bare child b: a lies at 0, its two strings at 24, its child pointer at 40 and b at
        // 48, and fill returns 72.
        auto* r = new (m_block + pos) node2();
        r->m_type = n->name_size() ? store(n->name(), n->name_size()) : empty_string;
        if (const xml_node* t = first_text_node(n)) r->m_text = store(t->value(), t->value_size());
        int parameters = 0, children = 0;
        // Counted first, because the size of both tables decides where the first child record
        // goes.
        for (const auto* a = n->first_attribute(); a != nullptr; a = a->next_attribute()) ++parameters;
        for (const xml_node* c = n->first_node(); c != nullptr; c = c->next_sibling())
            if (c->type() == rapidxml::node_element) ++children;
        r->m_no_parameters = parameters;
        r->m_no_children = children;
        auto** strings = reinterpret_cast<const wchar_t**>(m_block + pos + sizeof(node2));
        int i = 0;
        for (const auto* a = n->first_attribute(); a != nullptr; a = a->next_attribute(), ++i) {
            strings[2 * i] = a->name_size() ? store(a->name(), a->name_size()) : empty_string;
            strings[2 * i + 1] = a->value_size() ? store(a->value(), a->value_size()) : empty_string;
        }
        auto** kids = reinterpret_cast<node2**>(const_cast<wchar_t**>(strings + 2 * parameters));
        std::size_t next = pos + sizeof(node2) + sizeof(void*) * (2 * static_cast<std::size_t>(parameters) +
                                                                   static_cast<std::size_t>(children));
        i = 0;
        for (const xml_node* c = n->first_node(); c != nullptr; c = c->next_sibling()) {
            if (c->type() != rapidxml::node_element) continue;
            // next is where this child will lie, so the pointer can be stored before the record
            // exists. The call returns the end of the child's whole subtree, which is where the
            // following sibling starts.
            kids[i++] = reinterpret_cast<node2*>(m_block + next);
            next = self(self, c, next);
        }
        return next;
    };
    // The used sizes, not the capacities, are what operator= copies and walks.
    m_block_used = fill(fill, element, 0);
    m_text_used = text_pos;
    m_document = reinterpret_cast<node2*>(m_block)->m_type != nullptr;
    return m_document;
}

}  // namespace Kelvo::xml
