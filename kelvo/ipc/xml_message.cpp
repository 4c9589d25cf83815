/*
 * Stores XML text or raw bytes in shared-memory messages and reads them back from received ones.
 * The XML constructors measure the text, allocate() reserves the bytes and writes the extra-data
 * header, and bind() derives from it the pointers the accessors use; only then is the text
 * written. A received XML message goes through the same bind(), with an added search for a
 * terminator. A refused allocation or failed check leaves no text pointer, so callers must test
 * error() after construction.
 */
#include "kelvo/ipc/xml_message.h"

#include "kelvo/ipc/address.h"
#include "kelvo/ipc/memory_block.h"
#include "kelvo/ipc/memory_pool.h"
#include "kelvo/ipc/object_counter.h"

#include "kelvo/xml/parser.h"
#include "kelvo/xml/tree.h"
#include "kelvo/xml/tree2.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

namespace Kelvo::Zuzuzerodured3 {

namespace {

using implementation::message_type_raw;
using implementation::message_type_xml;
using implementation::message_type_xml_extra;
using implementation::xml_message_counter;

constexpr unsigned extra_header_bytes = 12;

// The writers below use the same 0xFFFF test to choose a surrogate pair, so the two must change
// together or a text would overrun its allocation. With n of 0 the text is not read, so it may
// then be null.
size_t utf16_units(const wchar_t* text, size_t n)
{
    size_t units = 0;
    for (size_t i = 0; i < n; ++i) units += uint32_t(text[i]) > 0xFFFF ? 2 : 1;
    return units;
}

// Formats into a wide string, growing the buffer as long as the text is cut.
bool expand(const wchar_t* format, va_list args, std::wstring& out)
{
    std::vector<wchar_t> buffer(256);
    // A negative result does not tell the length needed, so sizes of 256, 1024, 4096 and so on are
    // tried in turn. A format that fails for another reason looks the same, and the size limit
    // below ends the loop for it.
    for (;;) {
        // Each attempt consumes its argument list, so it works on a copy.
        va_list copy;
        va_copy(copy, args);
        const int n = std::vswprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (n >= 0) {
            out.assign(buffer.data(), size_t(n));
            return true;
        }
        if (buffer.size() >= implementation::memory_block_bytes / 4) return false;
        buffer.resize(buffer.size() * 4);
    }
}

}  // namespace

namespace xml {

memory_pool& message::pool()
{
    static memory_pool p(int(sizeof(message)), "xml_message");
    return p;
}

void* message::operator new(size_t size)
{
    // A larger derived class gets bad_alloc instead of a pool slot too small for it.
    void* p = size <= sizeof(message) ? pool().malloc() : nullptr;
    if (!p) throw std::bad_alloc();
    return p;
}

void message::operator delete(void* p)
{
    pool().free(p);
}

bool message::allocate(uint64_t text_bytes, unsigned extra_size)
{
    // The sum is 64-bit so that it cannot wrap before the limit check. "abc" with 8 extra bytes
    // takes 4 + 8 + 12 = 24 bytes.
    const uint64_t bytes = text_bytes + (extra_size ? uint64_t(extra_size) + extra_header_bytes : 0);
    if (bytes > implementation::memory_block_bytes) return false;
    const auto type = extra_size ? message_type_xml_extra : message_type_xml;
    if (!implementation::allocate_message(*this, unsigned(bytes), type)) return false;
    if (extra_size) {
        auto* w = reinterpret_cast<uint32_t*>(ptr(0));
        w[0] = extra_size;
        w[1] = extra_size;
        w[2] = 0;
    }
    // The header must be written first, because bind() reads the capacity word to place the text.
    // No terminator is looked for, as the text is not there yet.
    bind(false);
    return true;
}

void message::write_utf16(const wchar_t* text, size_t n)
{
    if (!m_text) return;
    auto* out = reinterpret_cast<char16_t*>(m_text);
    for (size_t i = 0; i < n; ++i) {
        // U+1F600 less 0x10000 is 0xF600; its upper bits, 0x3D, give 0xD83D and its low ten bits,
        // 0x200, give 0xDE00.
        const uint32_t c = uint32_t(text[i]);
        if (c > 0xFFFF) {
            *out++ = char16_t(0xD800 | ((c - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 | ((c - 0x10000) & 0x3FF));
        } else {
            *out++ = char16_t(c);
        }
    }
    *out = 0;
}

message::message(const char* text, unsigned extra_size)
{
    // A null text becomes an empty one, stored as a single NUL byte.
    const size_t n = text ? std::strlen(text) : 0;
    if (allocate(uint64_t(n) + 1, extra_size)) {
        if (n) std::memcpy(m_text, text, n);
        m_text[n] = 0;
    }
}

message::message(const wchar_t* text, unsigned extra_size)
{
    // One character above 0xFFFF takes 2 * (2 + 1) = 6 bytes, terminator included.
    const size_t n = text ? std::wcslen(text) : 0;
    if (allocate(2 * (uint64_t(utf16_units(text, n)) + 1), extra_size)) write_utf16(text, n);
}

message::message(const ::Kelvo::xml::tree& tree, unsigned extra_size)
{
    const int length = tree.output_length();
    std::vector<wchar_t> wide(size_t(length < 0 ? 0 : length) + 1, L'\0');
    tree.output(wide.data());
    // The message is sized by the text found in the buffer, not by the length the tree announced.
    const size_t n = std::wcslen(wide.data());
    if (allocate(2 * (uint64_t(utf16_units(wide.data(), n)) + 1), extra_size)) write_utf16(wide.data(), n);
}

message::message(const ::Kelvo::xml::tree2& tree, unsigned extra_size)
{
    std::wstring wide;
    tree.output(wide);
    if (allocate(2 * (uint64_t(utf16_units(wide.c_str(), wide.size())) + 1), extra_size))
        write_utf16(wide.c_str(), wide.size());
}

message::message(const ::Kelvo::xml::node2& node, unsigned extra_size)
{
    std::wstring wide;
    node.output(wide);
    if (allocate(2 * (uint64_t(utf16_units(wide.c_str(), wide.size())) + 1), extra_size))
        write_utf16(wide.c_str(), wide.size());
}

message::message(unsigned size)
{
    allocate(size, 0);
}

message::message(unsigned block_id, unsigned offset) : implementation::message(block_id, offset)
{
    bind(true);
}

message::~message()
{
    // Takes back the amount bind() added. The base class still holds the handle here, which size()
    // needs.
    if (m_counted) xml_message_counter().remove(size());
}

void message::bind(bool received)
{
    m_extra_header = m_text = m_extra = nullptr;
    if (implementation::message::error()) return;
    const uint64_t data_size = implementation::message::size();
    bool fits = data_size <= capacity();
    uint8_t* d = ptr(0);
    if (fits && type() == message_type_xml) {
        m_text = d;
    } else if (fits) {
        // Any other type is read as the type-6 layout; error() tells it apart.
        const auto* w = reinterpret_cast<const int32_t*>(d);
        // The order matters: the data must hold the header before its words are read, and the
        // capacity must be non-negative before it is widened to 64 bits. With 24 data bytes and a
        // capacity of 8, 20 <= 24 passes and the text starts at byte 20.
        fits = data_size >= extra_header_bytes && w[1] >= 0 && uint64_t(w[1]) + extra_header_bytes <= data_size &&
               w[0] >= 0 && w[0] <= w[1];
        if (fits) {
            m_extra_header = d;
            m_extra = d + extra_header_bytes;
            m_text = d + extra_header_bytes + w[1];
        }
    }
    // A peer's text must end inside the data.
    if (fits && received && !std::memchr(m_text, 0, size())) fits = false;
    // The pointers lead into the block, so they are cleared before the handle goes. Returning here
    // also leaves m_counted false, so the destructor does not subtract what was never added.
    if (!fits) {
        m_extra_header = m_text = m_extra = nullptr;
        release_handle();
        return;
    }
    xml_message_counter().add(size());
    m_counted = true;
}

unsigned message::size() const
{
    if (implementation::message::error() || !m_text) return 0;
    return implementation::message::size() - unsigned(m_text - ptr(0));
}

int message::extra_data_size() const
{
    return m_extra_header ? reinterpret_cast<const int32_t*>(m_extra_header)[0] : 0;
}

bool message::set_extra_data_size(int size)
{
    // A type-2 message has no header to record it in.
    if (!m_extra_header || size < 0 || size > reinterpret_cast<const int32_t*>(m_extra_header)[1]) return false;
    // The limit is the capacity word, which stays as allocated. The size can therefore shrink and
    // grow again without moving the text.
    reinterpret_cast<int32_t*>(m_extra_header)[0] = size;
    return true;
}

uint32_t message::extra_data_fourCC() const
{
    return m_extra_header ? reinterpret_cast<const uint32_t*>(m_extra_header)[2] : 0;
}

uint32_t& message::extra_data_fourCC()
{
    // The word keeps what this thread last wrote to it, so a read through this form need not give
    // the 0 that the const form returns.
    static thread_local uint32_t scratch;
    return m_extra_header ? reinterpret_cast<uint32_t*>(m_extra_header)[2] : scratch;
}

bool message::parse(::Kelvo::xml::node* target) const
{
    if (error() || !m_text) return false;
    return ::Kelvo::xml::load_from_string(reinterpret_cast<const char*>(m_text), target, -1);
}

bool message::error() const
{
    const auto t = type();
    return implementation::message::error() || !m_text || (t != message_type_xml && t != message_type_xml_extra);
}

unsigned message::release()
{
    // The count starts at 1 for the creator. The result is kept in a local because the object may
    // be gone by the return.
    const unsigned left = --m_refcount;
    if (left == 0) delete this;
    return left;
}

bool message::send(const address& destination, unsigned timeout_ms) const
{
    return implementation::message::send(destination, timeout_ms);
}

bool message::send(const wchar_t* server_name, unsigned timeout_ms) const
{
    const address destination(server_name);
    return implementation::message::send(destination, timeout_ms);
}

message* printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // This pass only measures, on a copy, since the second pass needs args unread. "hello" gives
    // 5, so 6 bytes are allocated.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A formatting failure still returns an object, made with size 0, not a null pointer.
    auto* m = new message(unsigned(n < 0 ? 0 : n + 1));
    if (n >= 0 && !m->error()) std::vsnprintf(static_cast<char*>(*m), size_t(n) + 1, format, args);
    va_end(args);
    return m;
}

message* printf(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text;
    const bool ok = expand(format, args, text);
    va_end(args);
    const size_t units = ok ? utf16_units(text.c_str(), text.size()) : 0;
    auto* m = new message(unsigned(ok ? 2 * (units + 1) : 0));
    if (ok && !m->error()) {
        auto* out = static_cast<char16_t*>(*m);
        // Runs over the same text.size() characters that were counted above, so the units written
        // and the final NUL fill the allocation exactly.
        for (wchar_t c : text) {
            const uint32_t u = uint32_t(c);
            if (u > 0xFFFF) {
                *out++ = char16_t(0xD800 | ((u - 0x10000) >> 10));
                *out++ = char16_t(0xDC00 | ((u - 0x10000) & 0x3FF));
            } else {
                *out++ = char16_t(u);
            }
        }
        *out = 0;
    }
    return m;
}

}  // namespace xml

namespace raw {

memory_pool& message::pool()
{
    static memory_pool p(int(sizeof(message)), "raw_message");
    return p;
}

void* message::operator new(size_t size)
{
    void* p = size <= sizeof(message) ? pool().malloc() : nullptr;
    if (!p) throw std::bad_alloc();
    return p;
}

void message::operator delete(void* p)
{
    pool().free(p);
}

message::message(const unsigned char* data, unsigned size) : implementation::message(size, message_type_raw)
{
    // With null data the bytes stay unwritten and the caller fills them through data().
    if (!implementation::message::error() && size && data) std::memcpy(ptr(0), data, size);
}

message::message(unsigned size) : implementation::message(size, message_type_raw) {}

message::message(unsigned block_id, unsigned offset) : implementation::message(block_id, offset)
{
    // The size comes from the sender, so one larger than the chunk drops the handle before any
    // reader can use it.
    if (!implementation::message::error() && implementation::message::size() > capacity()) release_handle();
}

bool message::error() const
{
    // A received message of another type keeps its handle but reports an error here.
    return implementation::message::error() || type() != message_type_raw;
}

unsigned message::release()
{
    const unsigned left = --m_refcount;
    if (left == 0) delete this;
    return left;
}

}  // namespace raw
}  // namespace Kelvo::Zuzuzerodured3
