#pragma once
// Whole blobs of bytes for the rest of the library: a file read into the heap
// or a memory pool, and a module resource or caller's block. Content that
// starts with the gzip signature is inflated. Sizes of 2 GiB or more, and
// gzip trailers that claim more than the compressed bytes can inflate to,
// are refused before anything is allocated. Both classes own what they hold
// and are move-only.
#include "kelvo/opengl/export.h"

#include <cstdint>

namespace Kelvo::OpenGL::memory {
class pool;
}

namespace Kelvo::OpenGL::resource {

// DEFLATE expands by at most 1032:1.
inline constexpr std::uint64_t max_inflate_ratio = 1032;
inline constexpr std::uint64_t max_size = 0x7FFFFFFF;

class KELVO_OPENGL_API file {
public:
    // The contents begin where (contents address + aligned_offset) is a
    // multiple of 512.
    explicit file(const wchar_t* path, int aligned_offset = 0);
    file(memory::pool& pool, const wchar_t* path, int aligned_offset = 0);
    ~file();
    file(file&& other) noexcept;
    file& operator=(file&& other) noexcept;
    file(const file&) = delete;
    file& operator=(const file&) = delete;

    char* operator()();
    const char* operator()() const;
    operator char*() { return (*this)(); }
    operator const char*() const { return (*this)(); }
    char& operator()(int i) { return (*this)()[i]; }
    const char& operator()(int i) const { return (*this)()[i]; }
    // The bytes of the contents (inflated bytes for a gzip file); 0 when empty.
    std::uint64_t size() const { return std::uint64_t(std::int64_t(m_length)); }
    // The path's extension from its last dot, dot included; empty when none.
    const wchar_t* extension() const { return m_extension_text; }
    int start() const { return m_start; }

    // The byte count the contents of a path will have (the gzip trailer's
    // size for a gzip file) and whether it is gzip; 0 when unreadable.
    static std::uint64_t size(const wchar_t* path, bool* compressed);

private:
    bool read_file(const wchar_t* path, int aligned_offset);
    void release();

    std::int32_t m_length = 0;
    std::uint64_t m_memory = ~std::uint64_t(0);
    std::int32_t m_start = 0;
    wchar_t* m_extension_text = nullptr;
    memory::pool* m_pool = nullptr;
};

class KELVO_OPENGL_API resource {
public:
    resource(void* module, unsigned long id, const wchar_t* type);
    resource(unsigned long id, const wchar_t* type);
    resource(const void* data, std::uint64_t size);
    ~resource();
    resource(resource&& other) noexcept;
    resource& operator=(resource&& other) noexcept;
    resource(const resource&) = delete;
    resource& operator=(const resource&) = delete;

    const char* operator()() const { return static_cast<const char*>(m_data); }
    operator const char*() const { return (*this)(); }
    const char& operator()(int i) const { return (*this)()[i]; }
    std::uint64_t size() const { return std::uint64_t(std::int64_t(m_length)); }
    bool inflated() const { return m_inflated != nullptr; }

private:
    void decompress();

    const void* m_data = nullptr;
    void* m_inflated = nullptr;
    std::int32_t m_length = 0;
};

}  // namespace Kelvo::OpenGL::resource
