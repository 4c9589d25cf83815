#pragma once
// The debug channel: a line is a category and a content, carried as a debug
// message in shared memory and queued by reference on the servers
// "KC3.debug" and "KC3.debug.ex". A viewer pulls them or receives them on a
// thread. A server without a viewer keeps its first 16 lines.
//
// Data of a debug message (after the 32-byte header): category length L and
// content length N in UTF-16 code units without terminators, 24 bytes not
// written, then the category and the content, each UTF-16LE with a 0 after it.
#include "kelvo/ipc/export.h"
#include "kelvo/ipc/message.h"
#include "kelvo/ipc/memory_pool.h"
#include "kelvo/ipc/zivurav.h"

#include <atomic>
#include <cstdarg>
#include <string>

namespace Kelvo::xml {
class node;
}

namespace Kelvo::Zuzuzerodured3 {

// Formats with this platform's wide printf (%ls a wide string, %s a narrow
// one) and sends one line; true when at least one server took it.
KELVO_KC3_API bool debug_output(const wchar_t* category, const wchar_t* format, ...);
KELVO_KC3_API bool debug_output_v(const wchar_t* category, const wchar_t* format, va_list args);
KELVO_KC3_API bool debug_cls();

namespace debug {

class KELVO_KC3_API message : public implementation::message {
public:
    static constexpr unsigned header_size = 32;
    static memory_pool g_pool_allocator;

    // A new line with room for a category and a content of these lengths.
    message(unsigned category_length, unsigned content_length);

    static void* operator new(size_t size);
    static void operator delete(void* p);

    // The texts in shared memory; null unless this is a well-formed debug message.
    char16_t* category() { return m_category; }
    const char16_t* category() const { return m_category; }
    char16_t* content() { return m_content; }
    const char16_t* content() const { return m_content; }
    unsigned category_length() const { return m_category ? length_word(0) : 0; }
    unsigned content_length() const { return m_content ? length_word(1) : 0; }
    // The texts as wide strings, up to their first 0.
    std::wstring category_text() const;
    std::wstring content_text() const;

    long refcount() const { return m_refcount; }
    long addref() const { return ++m_refcount; }
    long release() const;
    bool error() const;
    // Parses the content as XML through the XML library's wide entry.
    bool parse(::Kelvo::xml::node* root) const;

    // Releases both cached server addresses (at unload).
    static void globals_end_2();

protected:
    friend class pull;
    friend class receive;
    // Attaches to a received reference, adopting it (both constructors take
    // two numbers, so this one is told apart by a tag).
    struct received {};
    message(received, unsigned block_id, unsigned offset);

private:
    void bind();
    unsigned length_word(int k) const;

    mutable std::atomic<long> m_refcount{1};
    char16_t* m_category = nullptr;
    char16_t* m_content = nullptr;
};

// Reads a debug server by polling: no thread runs.
class KELVO_KC3_API pull {
public:
    pull(const wchar_t* server_name, bool flush);
    ~pull();
    // The next line, waiting up to ms; null when nothing came. Release it.
    const message* operator()(unsigned ms);

private:
    zivurav m_receive;
};

class KELVO_KC3_API receive : public zivurav::client {
public:
    class client {
    public:
        virtual ~client() = default;
        virtual void deliver_debug(const message* m) { (void)m; }
    };

private:
    void deliver(unsigned block_id, unsigned offset) override;

protected:
    client* m_debug_client = nullptr;
};

// Receives a debug server's lines on a thread of its own.
class KELVO_KC3_API zivurav : public receive, public Kelvo::Zuzuzerodured3::zivurav {
public:
    zivurav(const wchar_t* server_name, receive::client* c, bool flush);
    ~zivurav();
};

}  // namespace debug

}  // namespace Kelvo::Zuzuzerodured3
