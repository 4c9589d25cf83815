/*
 * Turns expat's callbacks into calls on caller-supplied nodes. A stack follows the open elements:
 * its bottom entry is the root node, and a start tag pushes the child that the node on top hands
 * out, or null when the content is to be skipped. The handlers find the parser through expat's
 * user pointer and convert names and text from UTF-8. Chunks go in through the call operators and
 * finish follows the last one; the load functions wrap that sequence. Parser calls return true on
 * failure, load functions true on success.
 */
#include "kelvo/xml/parser.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#ifndef XML_DTD
#define XML_DTD 1  // Debian's expat is built with it; it declares the entity-expansion limits
#endif
#include <expat.h>

#include "kelvo/xml/limits.h"
#include "kelvo/xml/wide_text.h"

namespace Kelvo::xml {

namespace {
// Entity expansion beyond this many bytes is held to expat's amplification
// limit, so a small document cannot expand into a large one.
constexpr unsigned long long entity_expansion_threshold = 1u << 20;

XML_Parser as_expat(void* p) { return static_cast<XML_Parser>(p); }
}  // namespace

struct parser::state {
    static void XMLCALL on_start(void* user, const XML_Char* name, const XML_Char** attributes)
    {
        auto* self = static_cast<parser*>(user);
        // The root takes one entry, so the size here equals the level of the element now opening:
        // level 1000 sees 1000 and passes, level 1001 is stopped.
        if (static_cast<int>(self->m_stack.size()) > max_depth) {
            self->m_error = true;
            XML_StopParser(as_expat(self->m_expat), XML_FALSE);
            return;
        }
        node* top = self->m_stack.back();
        node* child = nullptr;
        if (top != nullptr) {
            std::vector<std::wstring> strings;
            int count = 0;
            while (attributes[2 * count] != nullptr) ++count;
            strings.reserve(static_cast<std::size_t>(2 * count + 1));
            strings.push_back(detail::utf8_to_wide(name));
            for (int i = 0; i < 2 * count; ++i) strings.push_back(detail::utf8_to_wide(attributes[i]));
            // The pointers are taken once the strings vector has stopped growing, and hold only
            // during the two calls below. The spare null entry keeps data() non-null when there
            // are no attributes.
            std::vector<node::parameter> parameters(static_cast<std::size_t>(count) + 1, node::parameter{nullptr, nullptr});
            for (int i = 0; i < count; ++i)
                parameters[static_cast<std::size_t>(i)] = {strings[1 + 2 * static_cast<std::size_t>(i)].c_str(),
                                                           strings[2 + 2 * static_cast<std::size_t>(i)].c_str()};
            child = top->p_create_child(strings[0].c_str(), count, parameters.data());
            if (child != nullptr) child->start(strings[0].c_str(), count, parameters.data());
        }
        // A skipped element is pushed as null too, so that its end tag pops the right entry and
        // its depth still counts.
        self->m_stack.push_back(child);
    }

    static void XMLCALL on_end(void* user, const XML_Char* name)
    {
        auto* self = static_cast<parser*>(user);
        // The root entry is never popped; copies and the text handler rely on it being there.
        if (self->m_stack.size() <= 1) return;
        const std::wstring type = detail::utf8_to_wide(name);
        node* ended = self->m_stack.back();
        if (ended != nullptr) ended->end(type.c_str());
        self->m_stack.pop_back();
        if (node* top = self->m_stack.back()) top->create_child_end(type.c_str(), ended);
    }

    // Expat may split one run of text over several calls, so a node has to join the pieces itself.
    static void XMLCALL on_text(void* user, const XML_Char* text, int length)
    {
        auto* self = static_cast<parser*>(user);
        node* top = self->m_stack.back();
        if (top == nullptr || length <= 0) return;
        const std::wstring wide = detail::utf8_to_wide(std::string_view(text, static_cast<std::size_t>(length)));
        top->add_text(wide.data(), static_cast<int>(wide.size()));
    }
};

// Leaves m_error alone unless expat cannot be created; a caller that reuses the object clears the
// flag first.
void parser::create(node* root)
{
    m_stack.clear();
    m_stack.push_back(root);
    m_finished = false;
    m_fed = false;
    XML_Parser p = XML_ParserCreate(nullptr);
    m_expat = p;
    if (p == nullptr) {
        m_error = true;
        return;
    }
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, &state::on_start, &state::on_end);
    XML_SetCharacterDataHandler(p, &state::on_text);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(p, entity_expansion_threshold);
}

void parser::destroy()
{
    if (m_expat == nullptr) return;
    // Closing an unfinished document can still deliver held-back text to the handlers, so the
    // nodes must outlive the parser.
    if (!m_finished) (void)XML_Parse(as_expat(m_expat), "", 0, 1);
    XML_ParserFree(as_expat(m_expat));
    m_expat = nullptr;
}

parser::parser(node* root) { create(root); }

parser::parser(const parser& other)
{
    // The bottom of the stack is the source's root, however deep the source has got.
    create(other.m_stack.empty() ? nullptr : other.m_stack.front());
    m_error = m_error || other.m_error;
}

parser& parser::operator=(const parser& other)
{
    // Self-assignment must not end the parse in progress.
    if (this == &other) return *this;
    node* root = other.m_stack.empty() ? nullptr : other.m_stack.front();
    const bool error = other.m_error;
    destroy();
    m_error = false;
    create(root);
    m_error = m_error || error;
    return *this;
}

parser::~parser() { destroy(); }

bool parser::operator()(const char* data, std::size_t size)
{
    if (m_expat == nullptr) return false;
    if (m_finished) return m_error = true;
    if (m_error) return true;
    m_fed = true;  // anything fed decides the encoding
    // XML_Parse takes an int length, so larger input goes in pieces of at most INT_MAX bytes. An
    // empty chunk still makes one call.
    do {
        const int chunk_size = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
        if (XML_Parse(as_expat(m_expat), data, chunk_size, 0) == XML_STATUS_ERROR) m_error = true;
        data += chunk_size;
        size -= static_cast<std::size_t>(chunk_size);
    } while (size > 0 && !m_error);
    return m_error;
}

// The text goes to expat as UTF-16LE: a first chunk of "<" becomes the bytes FF FE 3C 00, and
// later chunks carry no mark.
bool parser::operator()(const wchar_t* data, std::size_t count)
{
    if (m_expat == nullptr) return false;
    std::string bytes;
    detail::wide_to_utf16le(std::wstring_view(data, count), bytes);
    // A byte-order mark first, so that expat knows UTF-16 whatever character opens the text.
    if (!m_fed) bytes.insert(0, "\xFF\xFE", 2);
    return (*this)(bytes.data(), bytes.size());
}

bool parser::finish()
{
    if (m_expat == nullptr) return m_error;
    if (m_finished) return m_error = true;
    m_finished = true;
    // An empty final chunk makes expat report elements still open, as after "<a>" alone.
    if (!m_error && XML_Parse(as_expat(m_expat), "", 0, 1) == XML_STATUS_ERROR) m_error = true;
    return m_error;
}

// When the file cannot be opened the nodes receive no call; on a later failure they have already
// seen part of the document.
bool load_from_file(const wchar_t* path, node* root)
{
    if (path == nullptr) return false;
    std::string name;
    detail::wide_to_utf8(path, name, false);
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    parser p(root);
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            ::close(fd);
            return false;
        }
        if (p(chunk, static_cast<std::size_t>(got))) break;
        // A short read is taken as the end: 10000 bytes arrive as 4096, 4096 and 1808. A file of
        // 8192 bytes ends with an empty read.
        if (got < static_cast<ssize_t>(sizeof chunk)) break;
    }
    ::close(fd);
    return !p.finish();
}

bool load_from_string(const char* text, node* root, int length)
{
    if (text == nullptr) return false;
    const std::size_t size = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
    parser p(root);
    // The result can be dropped because the error flag stays set and finish returns it.
    p(text, size);
    return !p.finish();
}

bool load_from_string(const wchar_t* text, node* root, int length)
{
    if (text == nullptr) return false;
    const std::size_t count = length < 0 ? std::wcslen(text) : static_cast<std::size_t>(length);
    parser p(root);
    p(text, count);
    return !p.finish();
}

bool load_from_string(const std::string& text, node* root)
{
    parser p(root);
    // The size is passed on, so a NUL inside the string does not end the document early.
    p(text.data(), text.size());
    return !p.finish();
}

bool load_from_string(const std::wstring& text, node* root)
{
    parser p(root);
    p(text.data(), text.size());
    return !p.finish();
}

}  // namespace Kelvo::xml
