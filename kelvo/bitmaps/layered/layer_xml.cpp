/*
 * Builds the XML text kept for a layer, with every node and copied string allocated from the
 * document's own pool, so nodes and text live exactly as long as the layer_xml object.
 */
#include "kelvo/bitmaps/layered/layer_xml.h"

#include "platform/text/rapidxml_print.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace Kelvo::Bitmaps::io {

layer_xml::layer_xml()
{
    m_psd_data = element(&m_doc, "psd_data");
    m_adjustments = element(m_psd_data, "adjustments");
}

layer_xml::node* layer_xml::element(node* parent, const char* name)
{
    // The name is stored by pointer, not copied, so it must outlive the document; string literals
    // do.
    node* n = m_doc.allocate_node(rapidxml::node_element, name);
    parent->append_node(n);
    return n;
}

void layer_xml::attribute(node* element, const char* name, const char* text)
{
    // Names are copied as well: some are made on the fly.
    element->append_attribute(m_doc.allocate_attribute(m_doc.allocate_string(name), m_doc.allocate_string(text)));
}

void layer_xml::attribute(node* element, const char* name, std::int64_t value)
{
    char text[24];
    // to_chars writes no terminator, so one byte is held back for it. The longest 64-bit value
    // takes 20 characters.
    const auto r = std::to_chars(text, text + sizeof text - 1, value);
    *r.ptr = 0;
    attribute(element, name, text);
}

void layer_xml::attribute_real(node* element, const char* name, double value)
{
    // The largest finite double has 309 digits before the point, which fits with sign, point and
    // six decimals.
    char text[400];
    if (!std::isfinite(value)) {
        attribute(element, name, std::isnan(value) ? (std::signbit(value) ? "-nan" : "nan")
                                                   : (value < 0 ? "-inf" : "inf"));
        return;
    }
    const auto r = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 6);
    *r.ptr = 0;
    attribute(element, name, text);
}

void layer_xml::attribute_flag(node* element, const char* name, bool value)
{
    attribute(element, name, value ? "true" : "false");
}

std::string layer_xml::print() const
{
    std::string out;
    rapidxml::print(std::back_inserter(out), m_doc, 0);
    return out;
}

}  // namespace Kelvo::Bitmaps::io
