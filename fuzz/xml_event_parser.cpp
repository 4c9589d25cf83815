// The event parser takes documents from files and from peers' messages: any
// bytes, fed whole or in two chunks, give an answer and never a crash, and
// the nodes it drives see only bounded nesting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kelvo/xml/limits.h"
#include "kelvo/xml/parser.h"

namespace {

class counting_node : public Kelvo::xml::node {
public:
    counting_node(int* depth, int* deepest) : m_depth(depth), m_deepest(deepest) {}
    node* p_create_child(const wchar_t*, int n, const parameter* p) override
    {
        for (int i = 0; i < n; ++i)
            if (p[i].name == nullptr || p[i].value == nullptr) std::abort();
        return this;
    }
    void start(const wchar_t*, int, const parameter*) override
    {
        if (++*m_depth > *m_deepest) *m_deepest = *m_depth;
    }
    void end(const wchar_t*) override { --*m_depth; }
    void add_text(const wchar_t* text, int length) override
    {
        if (length < 0 || (length > 0 && text == nullptr)) std::abort();
    }

private:
    int* m_depth;
    int* m_deepest;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int depth = 0, deepest = 0;
    counting_node root(&depth, &deepest);
    const char* text = reinterpret_cast<const char*>(data);
    (void)Kelvo::xml::load_from_string(text, &root, static_cast<int>(size));
    {
        Kelvo::xml::parser p(&root);
        p(text, size / 2);
        p(text + size / 2, size - size / 2);
        (void)p.finish();
    }
    if (deepest > Kelvo::xml::max_depth + 1) std::abort();
    return 0;
}
