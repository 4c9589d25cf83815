#pragma once
// The compact read-only document: the whole text and one block of element
// records that point into it, cheap to build, search and throw away, printed
// as XML with the five markup characters as named references and every other
// character as it is. Reads UTF-8 or declared 8-bit encodings, wide text,
// resources and files that may be gzip-wrapped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "kelvo/xml/export.h"

namespace Kelvo::xml {

class tree2;

// One element record inside a tree2's block; its parameters and child
// pointers follow it in the block, so records are never copied on their own.
class KELVO_XML_API node2 {
public:
    node2(const node2&) = delete;
    node2& operator=(const node2&) = delete;

    const wchar_t* type() const { return m_type; }
    const wchar_t* text() const { return m_text; }
    int no_parameters() const { return m_no_parameters; }
    int no_children() const { return m_no_children; }
    std::pair<const wchar_t*, const wchar_t*> parameter(int index) const
    {
        return {pairs()[2 * index], pairs()[2 * index + 1]};
    }
    const wchar_t* parameter(const wchar_t* name, wchar_t* default_value) const;
    const wchar_t* parameterI(const wchar_t* name, wchar_t* default_value) const;
    std::pair<float, float> parameter(const wchar_t* name, std::pair<float, float> default_value) const;
    node2& child(int index) { return *children()[index]; }
    const node2& child(int index) const { return *children()[index]; }
    node2* get_child(const wchar_t* type);
    const node2* get_child(const wchar_t* type) const;

    // Characters output(wchar_t*) writes, its NUL included.
    int output_length() const;
    void output(wchar_t* out) const;
    void output(std::wstring& out) const;

private:
    friend class tree2;
    node2() = default;

    const wchar_t* const* pairs() const { return reinterpret_cast<const wchar_t* const*>(this + 1); }
    node2* const* children() const
    {
        return reinterpret_cast<node2* const*>(reinterpret_cast<const unsigned char*>(this + 1) +
                                               sizeof(void*) * 2 * static_cast<unsigned>(m_no_parameters));
    }
    int output_length(int depth) const;
    int output(wchar_t* out, int depth) const;
    void output(std::wstring& out, int depth) const;
    static bool convert_to_bool(const wchar_t* word);

    std::int32_t m_no_children = 0;
    std::int32_t m_no_parameters = 0;
    const wchar_t* m_type = nullptr;
    const wchar_t* m_text = nullptr;
};

class KELVO_XML_API tree2 {
public:
    tree2();
    tree2(const char* text, int length = -1);
    tree2(const wchar_t* text, int length = -1);
    // A copy holds its own buffers with every record rebased onto them.
    tree2(const tree2& other);
    tree2& operator=(const tree2& other);
    tree2& operator=(const char* text);
    tree2& operator=(const wchar_t* text);
    ~tree2();

    void clear() { m_document = false; }
    bool read_from_string(const char* text, int length = -1);
    // length counts bytes of UTF-16, as the system's wide texts do; -1 means NUL-terminated.
    bool read_from_string(const wchar_t* text, int length = -1);
    bool read_from_resource(void* module, unsigned long id, const wchar_t* type);
    bool read_from_file(const wchar_t* path);

    const wchar_t* type() const { return root().type(); }
    const wchar_t* text() const { return root().text(); }
    int no_parameters() const { return root().no_parameters(); }
    int no_children() const { return root().no_children(); }
    std::pair<const wchar_t*, const wchar_t*> parameter(int index) const { return root().parameter(index); }
    const wchar_t* parameter(const wchar_t* name, const wchar_t* default_value) const
    {
        return root().parameter(name, const_cast<wchar_t*>(default_value));
    }
    const wchar_t* parameterI(const wchar_t* name, const wchar_t* default_value) const
    {
        return root().parameterI(name, const_cast<wchar_t*>(default_value));
    }
    node2& child(int index) { return root().child(index); }
    const node2& child(int index) const { return root().child(index); }
    node2* get_child(const wchar_t* type) { return root().get_child(type); }
    const node2* get_child(const wchar_t* type) const { return root().get_child(type); }
    operator node2&() { return root(); }
    operator const node2&() const { return root(); }

    int output_length() const { return root().output_length(); }
    void output(wchar_t* out) const { root().output(out); }
    void output(std::wstring& out) const { root().output(out); }

    void swap_with(tree2& other);

private:
    node2& root() { return m_document ? *reinterpret_cast<node2*>(m_block) : m_empty; }
    const node2& root() const { return m_document ? *reinterpret_cast<const node2*>(m_block) : m_empty; }
    bool setup(const void* text, int length);
    bool setup_utf8(std::string& utf8);
    void release();

    bool m_document = false;
    node2 m_empty;
    wchar_t* m_text = nullptr;
    std::size_t m_text_capacity = 0;
    std::size_t m_text_used = 0;
    unsigned char* m_block = nullptr;
    std::size_t m_block_capacity = 0;
    std::size_t m_block_used = 0;
};

}  // namespace Kelvo::xml
