#pragma once
// The streaming parser over expat: a document fed in chunks becomes calls on
// a tree of caller-supplied nodes. It builds nothing of its own besides the
// stack of open elements, which is bounded by max_depth.
#include <cstddef>
#include <deque>
#include <string>

#include "kelvo/xml/export.h"
#include "kelvo/xml/node.h"

namespace Kelvo::xml {

class KELVO_XML_API parser {
public:
    explicit parser(node* root);
    // A copy is a fresh parser on the same root, at the start of a document,
    // with the source's error flag: two parsers never share expat's state.
    parser(const parser& other);
    parser& operator=(const parser& other);
    ~parser();

    // Feeds a chunk that is not the last. Returns true on failure (the error
    // flag); after a failure every further chunk fails too.
    bool operator()(const char* data, std::size_t size);
    // The same for wide text; count is in characters.
    bool operator()(const wchar_t* data, std::size_t count);
    // Ends the document: a document that stops early is an error. Returns the
    // error flag, like the chunk calls. Later chunks fail.
    bool finish();

    bool error() const { return m_error; }

    struct state;  // expat's handlers see it

private:
    void create(node* root);
    void destroy();

    void* m_expat = nullptr;
    bool m_error = false;
    bool m_finished = false;
    bool m_fed = false;
    std::deque<node*> m_stack;
    friend struct state;
};

KELVO_XML_API bool load_from_file(const wchar_t* path, node* root);
KELVO_XML_API bool load_from_string(const std::string& text, node* root);
KELVO_XML_API bool load_from_string(const std::wstring& text, node* root);
// length -1: NUL-terminated; otherwise bytes (8-bit form) or characters (wide form).
KELVO_XML_API bool load_from_string(const char* text, node* root, int length = -1);
KELVO_XML_API bool load_from_string(const wchar_t* text, node* root, int length = -1);

}  // namespace Kelvo::xml
