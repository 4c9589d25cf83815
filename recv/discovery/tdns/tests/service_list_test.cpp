// The service-list document in both of its forms.
#include "recv/discovery/tdns/service_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Zurudezave::ZAV::Zivurav;

namespace {

// This address appears in none of the documents, so a source that carries it can only have taken
// it from the peer argument.
const asio::ip::address peer = asio::ip::make_address("192.0.2.7");

// Fixes the discovery port at 5960, which the entries must report apart from their own service
// port.
std::optional<std::vector<source_entry>> parse(const std::string& text) { return parse_service_list(peer, 5960, text.c_str()); }

}  // namespace

TEST(service_list, the_full_form_gives_sources_at_the_peer_with_addresses_and_groups)
{
    // Three of the eight services survive. An empty name, a missing port, a port that is not a
    // number, 0 and 65536 each cost only that service, not the document.
    const auto list = parse(
        "<zav><addresses><address>10.0.0.5</address><address></address><address>not an address</address>"
        "<address>10.0.1.5</address></addresses>"
        "<services><service name=\"CAM 1\" port=\"5961\" company=\"Acme\" routing=\"true\">"
        "<groups><group>public</group><group/><group>studio</group></groups></service>"
        "<service name=\"CAM 2\" port=\"5962\" routing=\"t\" routing_server=\"\"/>"
        "<service name=\"\" port=\"1\"/><service name=\"no port\"/><service name=\"bad\" port=\"x\"/>"
        "<service name=\"zero\" port=\"0\"/><service name=\"big\" port=\"65536\"/>"
        "<service name=\"CAM 3\" port=\"5963\" routing=\"yes\" routing_server=\"truest\"/></services></zav>");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    const source_entry& cam1 = (*list)[0];
    EXPECT_EQ(cam1.name, "CAM 1");
    EXPECT_EQ(cam1.company, "Acme");
    EXPECT_TRUE(cam1.valid);
    EXPECT_EQ(cam1.endpoint.address, peer);
    EXPECT_EQ(cam1.endpoint.port, 5961);
    EXPECT_EQ(cam1.endpoint_text, "192.0.2.7:5961");
    EXPECT_EQ(cam1.connect_address, cam1.endpoint_text);
    EXPECT_EQ(cam1.discovery_port, 5960);
    EXPECT_TRUE(cam1.routing);
    EXPECT_FALSE(cam1.routing_server);
    EXPECT_EQ(cam1.groups, (std::vector<std::string>{"public", "studio"}));
    // Of the four address elements, the empty one and the unparsable one are skipped without
    // failing the document.
    ASSERT_EQ(cam1.extra_addresses.size(), 2u);
    EXPECT_EQ(cam1.extra_addresses[1].to_string(), "10.0.1.5");
    // The flags "t" and "" both count as true because each is a prefix of "true". CAM 1 has no
    // routing_server attribute at all, and that is false.
    EXPECT_TRUE((*list)[1].routing && (*list)[1].routing_server) << "a prefix of true, even empty, counts";
    // "yes" is no prefix of "true", and "truest" runs past it, so neither counts.
    EXPECT_FALSE((*list)[2].routing || (*list)[2].routing_server);
    // Addresses belong to the document, so each source carries the same two.
    EXPECT_EQ((*list)[1].extra_addresses.size(), 2u);
}

TEST(service_list, roots_and_failures)
{
    struct row {
        const char* what;
        std::string text;
        int sources;  // -1: does not parse
    };
    // A count of 0 is a document that parsed and holds no sources; -1 is no result at all. The row
    // with both roots tells them apart by content: the short form has one service, so 0 shows that
    // the full form was used although it comes second.
    const std::vector<row> rows = {
        {"short form", "<zav_service_list><service name=\"a\" port=\"1\"/><service name=\"b\" port=\"2\"/></zav_service_list>", 2},
        {"full form wins over the short one",
         "<zav_service_list><service name=\"a\" port=\"1\"/></zav_service_list><zav><services/></zav>", 0},
        {"addresses but no services", "<zav><addresses><address>10.0.0.1</address></addresses></zav>", 0},
        {"root names are exact", "<ZAV><services><service name=\"a\" port=\"1\"/></services></ZAV>", -1},
        {"another root", "<sources/>", -1},
        {"malformed", "<zav><services>", -1},
        {"too deep", std::string(3000, '<'), -1},
    };
    for (const row& r : rows) {
        const auto list = parse(r.text);
        if (r.sources < 0) {
            EXPECT_FALSE(list) << r.what;
        } else {
            // Must stop the test on failure, because the next line dereferences the result.
            ASSERT_TRUE(list) << r.what;
            EXPECT_EQ(int(list->size()), r.sources) << r.what;
        }
    }
    EXPECT_FALSE(parse_service_list(peer, 1, nullptr));
    const auto v6 = parse_service_list(asio::ip::make_address("2001:db8::1"), 5960,
                                       "<zav_service_list><service name=\"a\" port=\"7\"/></zav_service_list>");
    ASSERT_TRUE(v6);
    // IPv6 addresses are put in brackets, so the colon before the port cannot be read as part of
    // the address.
    EXPECT_EQ((*v6)[0].endpoint_text, "[2001:db8::1]:7");
}

TEST(service_list, documents_past_the_bounds_do_not_parse)
{
    std::string services = "<zav_service_list>";
    // The <= writes one service more than the limit. The whole document must be refused, not cut
    // down to the limit; the address and group cases below work the same way.
    for (size_t i = 0; i <= service_list_max_services; ++i) services += "<service name=\"s\" port=\"1\"/>";
    EXPECT_FALSE(parse(services + "</zav_service_list>"));

    std::string addresses = "<zav><addresses>";
    for (size_t i = 0; i <= service_list_max_addresses; ++i) addresses += "<address>10.0.0.1</address>";
    EXPECT_FALSE(parse(addresses + "</addresses></zav>"));

    std::string groups = "<zav_service_list><service name=\"s\" port=\"1\"><groups>";
    // All the groups sit in a single service, so one overfull service is enough to refuse the
    // document.
    for (size_t i = 0; i <= service_list_max_groups; ++i) groups += "<group>g</group>";
    EXPECT_FALSE(parse(groups + "</groups></service></zav_service_list>"));
}
