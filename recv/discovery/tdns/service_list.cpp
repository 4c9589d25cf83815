#include "recv/discovery/tdns/service_list.h"

#include "recv/discovery/tdns/xml_text.h"
#include "runtime/log/log.h"
#include "runtime/util/xml_check.h"

#include <rapidxml/rapidxml.hpp>

#include <cstring>
#include <exception>
#include <string>
#include <string_view>

namespace Zurudezave::ZAV::Zivurav {

namespace {

using node = rapidxml::xml_node<>;
using attribute = rapidxml::xml_attribute<>;

std::string_view attribute_text(const node* element, const char* name)
{
    const attribute* a = element->first_attribute(name);
    return a ? std::string_view(a->value(), a->value_size()) : std::string_view();
}

// The value compared over its own length with "true": "t", "tr" and an empty
// value count as well.
bool flag_of(const node* element, const char* name)
{
    const attribute* a = element->first_attribute(name);
    if (!a) return false;
    return a->value_size() <= 4 && std::memcmp(a->value(), "true", a->value_size()) == 0;
}

// True when the list would go past its bound; logs it.
bool full(size_t size, size_t bound, const char* what)
{
    if (size < bound) return false;
    log_printf("service-list", "service list with more than %zu %s dropped", bound, what);
    return true;
}

}  // namespace

std::optional<std::vector<source_entry>> parse_service_list(const asio::ip::address& peer, uint16_t peer_port,
                                                            const char* text)
{
    if (!text || !is_well_formed_xml(text)) return std::nullopt;
    std::vector<char> copy(text, text + std::strlen(text) + 1);
    rapidxml::xml_document<> document;
    try {
        document.parse<0>(copy.data());
    } catch (const std::exception&) {
        return std::nullopt;
    }

    const node* root = document.first_node("zav");
    const bool full_form = root != nullptr;
    if (!root) root = document.first_node("zav_service_list");
    if (!root) return std::nullopt;

    std::vector<asio::ip::address> addresses;
    const node* services = root;
    if (full_form) {
        if (const node* list = root->first_node("addresses")) {
            for (const node* a = list->first_node("address"); a; a = a->next_sibling("address")) {
                const std::string_view value = text_of(a);
                if (value.empty()) continue;
                std::error_code error;
                const asio::ip::address address = asio::ip::make_address(std::string(value), error);
                if (error) continue;
                if (full(addresses.size(), service_list_max_addresses, "addresses")) return std::nullopt;
                addresses.push_back(address);
            }
        }
        services = root->first_node("services");
    }

    std::vector<source_entry> entries;
    for (const node* s = services ? services->first_node("service") : nullptr; s; s = s->next_sibling("service")) {
        const std::string_view name = attribute_text(s, "name");
        const std::string_view port_text = attribute_text(s, "port");
        if (name.empty() || port_text.empty()) continue;
        long long port = 0;
        if (!leading_int32(port_text, port) || port < 1 || port > 65535) continue;
        if (full(entries.size(), service_list_max_services, "services")) return std::nullopt;

        source_entry entry;
        entry.endpoint.address = peer;
        entry.endpoint.port = static_cast<uint16_t>(port);
        entry.endpoint_text = format_endpoint(peer, entry.endpoint.port);
        entry.connect_address = entry.endpoint_text;
        entry.valid = true;
        entry.discovery_port = peer_port;
        entry.name = name;
        entry.company = attribute_text(s, "company");
        entry.routing = flag_of(s, "routing");
        entry.routing_server = flag_of(s, "routing_server");
        entry.extra_addresses = addresses;
        if (const node* groups = s->first_node("groups")) {
            for (const node* g = groups->first_node("group"); g; g = g->next_sibling("group")) {
                const std::string_view group = text_of(g);
                if (group.empty()) continue;
                if (full(entry.groups.size(), service_list_max_groups, "groups in a service")) return std::nullopt;
                entry.groups.emplace_back(group);
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace Zurudezave::ZAV::Zivurav
