#pragma once
// The per-layer XML document of a layer record's tagged blocks: "psd_data"
// with "adjustments" as its first child; blocks add elements to either. Numbers
// are printed the same way in every locale.
#include <cstdint>
#include <string>

#include <rapidxml/rapidxml.hpp>

namespace Kelvo::Bitmaps::io {

class layer_xml {
public:
    using node = rapidxml::xml_node<char>;

    layer_xml();
    layer_xml(const layer_xml&) = delete;
    layer_xml& operator=(const layer_xml&) = delete;

    node* psd_data() { return m_psd_data; }
    node* adjustments() { return m_adjustments; }
    // A new element appended to parent.
    node* element(node* parent, const char* name);
    // An element that is attached later, or never.
    node* detached(const char* name) { return m_doc.allocate_node(rapidxml::node_element, name); }
    void attach(node* parent, node* child) { parent->append_node(child); }
    void attribute(node* element, const char* name, const char* text);
    void attribute(node* element, const char* name, std::int64_t value);
    // Six digits after the point, as printf's "%f" in the C locale.
    void attribute_real(node* element, const char* name, double value);
    void attribute_flag(node* element, const char* name, bool value);

    // The document as rapidxml prints it with its default flags.
    std::string print() const;

private:
    rapidxml::xml_document<char> m_doc;
    node* m_psd_data;
    node* m_adjustments;
};

}  // namespace Kelvo::Bitmaps::io
