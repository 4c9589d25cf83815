/*
 * Checks how textual lists of IPv4 addresses with optional prefixes become address and mask pairs,
 * how each item gets its network, and how entries are narrowed to the addresses adapters carry.
 */
#include "recv/receiver/network/address_lists.h"

#include <gtest/gtest.h>

using namespace Zurudezave::ZAV::Zivurav;

namespace {
asio::ip::address a(const char* text) { return asio::ip::make_address(text); }

std::vector<std::string> texts(const std::vector<allowed_subnet>& pairs)
{
    std::vector<std::string> out;
    for (const auto& p : pairs) out.push_back(p.first.to_string() + "/" + p.second.to_string());
    return out;
}
}  // namespace

TEST(parse_address_list, reads_addresses_with_optional_prefixes_and_skips_what_does_not_read)
{
    struct row {
        const char* text;
        std::vector<std::string> pairs;
    } rows[] = {
        {"", {}},
        {"192.168.1.5", {"192.168.1.5/255.255.255.255"}},
        {"10.0.0.1/8,192.168.2.7/24", {"10.0.0.1/255.0.0.0", "192.168.2.7/255.255.255.0"}},
        {"10.0.0.1/0", {"10.0.0.1/0.0.0.0"}},
        // Not IPv4, a prefix without digits, empty items: skipped.
        {"fe80::1,host.example,10.1.1.1/x,,10.2.2.2/16", {"10.2.2.2/255.255.0.0"}},
    };
    for (const row& r : rows) EXPECT_EQ(texts(parse_address_list(r.text)), r.pairs) << r.text;
}

TEST(parse_subnet_list, gives_each_item_its_network)
{
    const auto records = parse_subnet_list("192.168.77.9/16,10.1.2.3");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].address, a("192.168.77.9"));
    EXPECT_EQ(records[0].mask, a("255.255.0.0"));
    EXPECT_EQ(records[0].network, a("192.168.0.0"));
    EXPECT_EQ(records[1].network, a("10.1.2.3"));
}

TEST(keep_local_addresses, keeps_in_order_the_entries_an_adapter_has_and_all_for_an_unspecified_adapter)
{
    const auto entries = parse_address_list("10.0.0.9/8,192.168.1.5/24,172.16.0.1");
    network_adapter eth;
    eth.address = a("192.168.1.5");
    network_adapter other;
    other.address = a("10.0.0.10");
    EXPECT_EQ(texts(keep_local_addresses(entries, {eth, other})), (std::vector<std::string>{"192.168.1.5/255.255.255.0"}));
    EXPECT_TRUE(keep_local_addresses(entries, {}).empty());
    network_adapter any;
    any.address = asio::ip::address_v4::any();
    // One adapter with the unspecified address is enough to keep all three entries, though the
    // other adapter matches none of them.
    EXPECT_EQ(keep_local_addresses(entries, {other, any}).size(), 3u);
    // An IPv4 entry never matches an IPv6 adapter.
    network_adapter v6;
    v6.address = a("::ffff:192.168.1.5");
    EXPECT_TRUE(keep_local_addresses(entries, {v6}).empty());
}
