/*
 * Formats debug lines, writes each into a shared-memory message as UTF-16 and queues it on two
 * servers; the reading side attaches to such messages by polling or through a callback. Sender and
 * reader meet in message::bind, which checks the layout and sets the text pointers the accessors
 * rely on. Messages are reference counted from one, and the last release returns the object to a
 * pool.
 */
#include "kelvo/ipc/debug_channel.h"

#include "kelvo/ipc/address.h"
#include "kelvo/ipc/created_ptr.h"
#include "kelvo/ipc/memory_block.h"
#include "kelvo/ipc/registries.h"
#include "kelvo/ipc/server.h"

#include "kelvo/xml/parser.h"

#include <cwchar>
#include <vector>

namespace Kelvo::Zuzuzerodured3 {

using implementation::created_ptr;

namespace {

// A line longer than this is not sent.
constexpr size_t content_limit = 1 << 20;

created_ptr<address> g_addresses[2];
const wchar_t* const g_server_names[2] = {L"KC3.debug", L"KC3.debug.ex"};

address& server_address(int k)
{
    return *g_addresses[k].get(g_server_names[k]);
}

// wchar_t holds a whole code point here, so values above 0xFFFF become a surrogate pair: 0x1F600
// gives 0xD83D 0xDE00. Surrogate values and values above 0x10FFFF in the input become U+FFFD,
// which keeps the output well-formed UTF-16.
void append_utf16(std::u16string& out, const wchar_t* text, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        char32_t c = char32_t(text[i]);
        if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 | (c >> 10));
            out += char16_t(0xDC00 | (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
}

std::wstring wide_of(const char16_t* p, size_t n)
{
    std::wstring out;
    for (size_t i = 0; i < n && p[i]; ++i) {
        const char32_t u = p[i];
        // A pair is joined only when its second half lies within n; an unpaired surrogate passes
        // through as it is.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000) {
            out += wchar_t(0x10000 + ((u - 0xD800) << 10) + (p[i + 1] - 0xDC00));
            ++i;
        } else {
            out += wchar_t(u);
        }
    }
    return out;
}

// Expands the format; false when it cannot be (an encoding error, or longer
// than a line may be).
bool expand(const wchar_t* format, va_list args, std::wstring& out)
{
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list copy;
        // vswprintf uses up the list it is given, so each attempt needs its own copy.
        va_copy(copy, args);
        const int n = std::vswprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (n >= 0) {
            out.assign(buffer.data(), size_t(n));
            return true;
        }
        // glibc does not tell a short buffer from an encoding error: grow up
        // to the limit, then give up.
        if (buffer.size() >= content_limit) return false;
        // Six fourfold steps take 256 to exactly 1048576, the last size tried.
        buffer.resize(buffer.size() * 4);
    }
}

}  // namespace

bool debug_output(const wchar_t* category, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool sent = debug_output_v(category, format, args);
    va_end(args);
    return sent;
}

bool debug_output_v(const wchar_t* category, const wchar_t* format, va_list args)
{
    if (!format) return false;
    std::wstring expanded;
    if (!expand(format, args, expanded)) return false;
    std::u16string cat, text;
    if (category) append_utf16(cat, category, std::wcslen(category));
    append_utf16(text, expanded.data(), expanded.size());
    auto* m = new debug::message(unsigned(cat.size()), unsigned(text.size()));
    if (m->error()) {
        m->release();
        return false;
    }
    std::copy(cat.begin(), cat.end(), m->category());
    m->category()[cat.size()] = 0;
    std::copy(text.begin(), text.end(), m->content());
    m->content()[text.size()] = 0;
    // Trailing line breaks go; the stored length stays.
    for (size_t i = text.size(); i-- > 0 && (text[i] == u'\n' || text[i] == u'\r');) m->content()[i] = 0;
    bool sent = false;
    // send stands first in the ||, so the second server is tried even when the first took the
    // line.
    for (int k = 0; k < 2; ++k) sent = m->send(server_address(k), 0) || sent;
    m->release();
    return sent;
}

bool debug_cls()
{
    return debug_output(L"KC3CONTROL", L"CLS");
}

namespace debug {

memory_pool message::g_pool_allocator(int(sizeof(message)), "debug_message");

void* message::operator new(size_t size)
{
    // The pool's blocks are sized for this class, so a larger derived object is refused with
    // bad_alloc.
    void* p = size <= sizeof(message) ? g_pool_allocator.malloc() : nullptr;
    if (!p) throw std::bad_alloc();
    return p;
}

void message::operator delete(void* p)
{
    g_pool_allocator.free(p);
}

message::message(unsigned category_length, unsigned content_length)
{
    // 36 is the 32-byte header plus two 2-byte terminators: lengths 5 and 3 need 52 bytes, with
    // the category at 32 and the content at 44. The 64-bit sum cannot wrap, and an early return
    // leaves the text pointers null, which error() reports.
    const uint64_t bytes = 2 * (uint64_t(category_length) + content_length) + 36;
    if (bytes > implementation::memory_block_bytes) return;
    if (!implementation::allocate_message(*this, unsigned(bytes), implementation::message_type_debug)) return;
    auto* w = reinterpret_cast<uint32_t*>(ptr(0));
    w[0] = category_length;
    w[1] = content_length;
    bind();
}

message::message(received, unsigned block_id, unsigned offset) : implementation::message(block_id, offset)
{
    bind();
}

unsigned message::length_word(int k) const
{
    return reinterpret_cast<const uint32_t*>(ptr(0))[k];
}

void message::bind()
{
    // Both pointers are cleared first and set together at the end, so error() needs to test just
    // one.
    m_category = m_content = nullptr;
    if (implementation::message::error() || type() != implementation::message_type_debug) return;
    // Another process wrote these: they must fit the message and its chunk.
    const uint64_t L = length_word(0), N = length_word(1);
    const uint64_t need = 2 * (L + N) + 36;
    if (size() < 32 || need > size() || size() > capacity()) return;
    m_category = reinterpret_cast<char16_t*>(ptr(header_size));
    m_content = reinterpret_cast<char16_t*>(ptr(header_size + 2 * unsigned(L) + 2));
}

std::wstring message::category_text() const
{
    return m_category ? wide_of(m_category, length_word(0)) : std::wstring();
}

std::wstring message::content_text() const
{
    return m_content ? wide_of(m_content, length_word(1)) : std::wstring();
}

long message::release() const
{
    // The count is kept in a local because the object may be gone by the return.
    const long left = --m_refcount;
    if (left == 0) delete this;
    return left;
}

bool message::error() const
{
    return m_category == nullptr;
}

bool message::parse(xml::node* root) const
{
    if (error() || !root) return false;
    return xml::load_from_string(content_text(), root);
}

void message::globals_end_2()
{
    g_addresses[0].destroy();
    g_addresses[1].destroy();
}

pull::pull(const wchar_t* server_name, bool flush)
{
    m_receive.start(server_name, nullptr, task_general, flush);
}

pull::~pull()
{
    m_receive.stop();
}

const message* pull::operator()(unsigned ms)
{
    unsigned b = 0, o = 0;
    if (m_receive.has_thread() || !m_receive.name()) return nullptr;
    // A consumed marker yields null, as when nothing arrived.
    if (!m_receive.pull(b, o, ms)) return nullptr;
    // The new message starts with one reference, which passes to the caller. A malformed message
    // is released here and gives null, so null does not prove that the queue was empty.
    auto* m = new message(message::received{}, b, o);
    if (!m->error()) return m;
    m->release();
    return nullptr;
}

// The reference is dropped right after the callback, so a client that keeps the message must call
// addref. Malformed messages are dropped without a call.
void receive::deliver(unsigned block_id, unsigned offset)
{
    auto* m = new message(message::received{}, block_id, offset);
    if (!m->error() && m_debug_client) m_debug_client->deliver_debug(m);
    m->release();
}

zivurav::zivurav(const wchar_t* server_name, receive::client* c, bool flush)
{
    // Set before start, since the thread may deliver a line at once.
    m_debug_client = c;
    set_hybernation(false);
    start(server_name, this, task_general, flush);
}

zivurav::~zivurav()
{
    stop();
}

}  // namespace debug

}  // namespace Kelvo::Zuzuzerodured3
