#pragma once
// Two small message types: an XML text (type 2, or type 6 when FourCC-tagged
// extra data comes first: {extra size, capacity E, FourCC}, E bytes, then the
// text) and a raw run of bytes (type 1). Texts are stored in the width they
// were given: 8-bit from char texts, UTF-16 from wide texts and trees.
//
// A received XML message is accepted only when its extra-data header fits its
// data and an 8-bit NUL lies inside the text, so no reader runs past it.
#include "kelvo/ipc/export.h"
#include "kelvo/ipc/message.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Kelvo::xml {
class node;
class tree;
class tree2;
class node2;
}  // namespace Kelvo::xml

namespace Kelvo::Zuzuzerodured3 {

namespace implementation {
// Builds received message objects for the typed receivers.
struct receiving;
}  // namespace implementation

class address;
class memory_pool;

namespace xml {

class KELVO_KC3_API message : public implementation::message {
public:
    message(const char* text, unsigned extra_size = 0);
    message(const wchar_t* text, unsigned extra_size = 0);
    message(const ::Kelvo::xml::tree& tree, unsigned extra_size = 0);
    message(const ::Kelvo::xml::tree2& tree, unsigned extra_size = 0);
    message(const ::Kelvo::xml::node2& node, unsigned extra_size = 0);
    // A type-2 message of size bytes whose text the caller writes.
    explicit message(unsigned size);
    ~message() override;

    static void* operator new(size_t size);
    static void operator delete(void* p);
    static void* operator new[](size_t size) { return ::operator new[](size); }
    static void operator delete[](void* p) { ::operator delete[](p); }

    operator char*() { return reinterpret_cast<char*>(m_text); }
    operator const char*() const { return reinterpret_cast<const char*>(m_text); }
    operator char16_t*() { return reinterpret_cast<char16_t*>(m_text); }
    operator const char16_t*() const { return reinterpret_cast<const char16_t*>(m_text); }

    // Bytes of the text (the data size less the extra-data header and E).
    unsigned size() const;
    int extra_data_size() const;
    bool set_extra_data_size(int size);
    uint32_t extra_data_fourCC() const;
    // Without an extra-data header, a per-thread scratch word: writing it
    // changes no message.
    uint32_t& extra_data_fourCC();
    uint8_t* extra_data() { return m_extra; }
    const uint8_t* extra_data() const { return m_extra; }

    // Parses the text as 8-bit, NUL-terminated XML into target.
    bool parse(::Kelvo::xml::node* target) const;
    bool error() const;

    unsigned addref() { return ++m_refcount; }
    unsigned release();
    unsigned refcount() const { return m_refcount.load(); }

    bool send(const address& destination, unsigned timeout_ms) const;
    bool send(const wchar_t* server_name, unsigned timeout_ms) const;

protected:
    friend struct implementation::receiving;
    // The object of a received message reference, adopting it.
    message(unsigned block_id, unsigned offset);

private:
    // Allocates the type for text_bytes and extra_size, writing the extra-data header.
    bool allocate(uint64_t text_bytes, unsigned extra_size);
    void bind(bool received);
    void write_utf16(const wchar_t* text, size_t units);

    static memory_pool& pool();

    std::atomic<unsigned> m_refcount{1};
    uint8_t* m_extra_header = nullptr;
    uint8_t* m_text = nullptr;
    uint8_t* m_extra = nullptr;
    bool m_counted = false;
};

// Formats the arguments into a new 8-bit (or UTF-16) XML message; the caller
// releases it.
KELVO_KC3_API message* printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
KELVO_KC3_API message* printf(const wchar_t* format, ...);

}  // namespace xml

namespace raw {

class KELVO_KC3_API message : public implementation::message {
public:
    message(const unsigned char* data, unsigned size);
    explicit message(unsigned size);

    static void* operator new(size_t size);
    static void operator delete(void* p);
    static void* operator new[](size_t size) { return ::operator new[](size); }
    static void operator delete[](void* p) { ::operator delete[](p); }

    uint8_t* data() { return ptr(0); }
    const uint8_t* data() const { return ptr(0); }
    operator char*() { return reinterpret_cast<char*>(ptr(0)); }
    operator const char*() const { return reinterpret_cast<const char*>(ptr(0)); }
    unsigned size() const { return implementation::message::size(); }
    bool error() const;

    unsigned addref() { return ++m_refcount; }
    unsigned release();
    unsigned refcount() const { return m_refcount.load(); }

protected:
    friend struct implementation::receiving;
    // The object of a received message reference, adopting it; a size that
    // passes its chunk gives an empty handle.
    message(unsigned block_id, unsigned offset);

private:
    static memory_pool& pool();
    std::atomic<unsigned> m_refcount{1};
};

}  // namespace raw
}  // namespace Kelvo::Zuzuzerodured3
