/*
 * Turns the settings text into a flat list of name and text pairs, then answers lookups from that
 * list. The text passes a well-formedness check before the parser sees it. The pairs are copied
 * out, so nothing refers to the parsed document afterwards.
 */
#include "codec/codecs/interface/compress_element.h"

#include "runtime/util/xml_check.h"

#include <rapidxml/rapidxml.hpp>

#include <cctype>
#include <memory>
#include <new>

namespace Zurudezave::ZAV::Codecs {

std::optional<compress_element> compress_element::read(const char* text)
{
    if (!text || !Zivurav::is_well_formed_xml(text)) return std::nullopt;
    try {
        // The document carries a large pool of its own, so it lives on the heap.
        std::string copy(text);
        auto document = std::make_unique<rapidxml::xml_document<char>>();
        // Non-destructive parsing adds no terminators and leaves entities unexpanded, so names and
        // values are bounded by their sizes below.
        document->parse<rapidxml::parse_non_destructive>(copy.data());
        const rapidxml::xml_node<char>* compress = document->first_node("compress");
        if (!compress) return std::nullopt;
        compress_element element;
        for (const auto* node = compress->first_node(); node; node = node->next_sibling()) {
            if (node->type() != rapidxml::node_element) continue;
            element.children_.emplace_back(std::string(node->name(), node->name_size()),
                                           std::string(node->value(), node->value_size()));
        }
        return element;
    } catch (const rapidxml::parse_error&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::string_view compress_element::child(std::string_view name) const
{
    // The returned view points into children_, so it must not outlive this element.
    for (const auto& [n, value] : children_)
        if (n == name) return value;
    return {};
}

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    // Without the casts a negative char would be undefined input to tolower.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace Zurudezave::ZAV::Codecs
