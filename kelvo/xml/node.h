#pragma once
// The callback interface that parsers and replays drive: one node receives
// the content of one element and hands out the nodes of its children.
#include "kelvo/xml/export.h"

namespace Kelvo::xml {

class KELVO_XML_API node {
public:
    // One attribute: NUL-terminated wide name and value. Arrays travel with a
    // count; receivers go by the count.
    struct parameter {
        const wchar_t* name;
        const wchar_t* value;
    };

    // The node for a child element, or null to skip the element and its content.
    virtual node* p_create_child(const wchar_t* type, int no_parameters, const parameter* parameters);
    // A child element ended; child is what p_create_child returned (maybe null).
    virtual void create_child_end(const wchar_t* type, node* child);
    virtual void start(const wchar_t* type, int no_parameters, const parameter* parameters);
    // Character data, not NUL-terminated; length counts characters.
    virtual void add_text(const wchar_t* text, int length);
    virtual void end(const wchar_t* type);

protected:
    node() = default;
    node(const node&) = default;
    node(node&&) = default;
    node& operator=(const node&) = default;
    node& operator=(node&&) = default;
    ~node() = default;
};

}  // namespace Kelvo::xml
