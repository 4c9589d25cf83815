#include "runtime/net/adapter_selection.h"
#include "runtime/net/get_network_adapters.h"
#include "runtime/net/subnet_filter.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

using namespace Zurudezave::ZAV::Zivurav;
using platform::adapter_record;

namespace {

platform::unicast_address v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t prefix = 24)
{
    platform::unicast_address u;
    u.family = AF_INET;
    u.bytes[0] = a, u.bytes[1] = b, u.bytes[2] = c, u.bytes[3] = d;
    u.prefix_length = prefix;
    return u;
}

adapter_record ethernet(const char* name, uint8_t mac_last, std::vector<platform::unicast_address> addresses)
{
    adapter_record r;
    r.operational_up = true;
    r.physical_address = {0x02, 0, 0, 0, 0, mac_last};
    r.ipv4_enabled = true;
    r.description = name;
    r.interface_type = platform::if_type_ethernet;
    r.receive_link_speed = r.transmit_link_speed = 1000000000u;
    r.unicast_addresses = std::move(addresses);
    return r;
}

network_adapter speeds(const char* address, uint64_t receive, uint64_t transmit)
{
    network_adapter a;
    a.address = asio::ip::make_address(address);
    a.receive_speed = receive;
    a.transmit_speed = transmit;
    return a;
}

std::vector<std::string> addresses_of(const std::vector<network_adapter>& list)
{
    std::vector<std::string> out;
    for (const auto& a : list) out.push_back(a.address.to_string());
    return out;
}

using names = std::vector<std::string>;

}  // namespace

TEST(get_network_adapters, keeps_only_usable_adapters_and_addresses)
{
    adapter_record down = ethernet("down", 1, {v4(10, 0, 1, 1)});
    down.operational_up = false;
    adapter_record tunnel = ethernet("tunnel", 2, {v4(10, 0, 2, 1)});
    tunnel.physical_address.clear();
    adapter_record long_address = ethernet("ib", 3, {v4(10, 0, 3, 1)});
    long_address.physical_address.resize(8);
    adapter_record no_ipv4 = ethernet("noip", 4, {v4(10, 0, 4, 1)});
    no_ipv4.ipv4_enabled = false;
    adapter_record capture = ethernet("NPCAP LOOPBACK ADAPTER", 5, {v4(10, 0, 5, 1)});
    adapter_record capture_mixed = ethernet("Npcap Loopback Adapter", 6, {v4(10, 0, 6, 1)});
    platform::unicast_address v6;
    v6.family = AF_INET6;
    v6.bytes[15] = 1;
    adapter_record ordinary =
        ethernet("eth0", 7, {v4(127, 0, 0, 1, 8), v6, v4(127, 0, 0, 2, 8), v4(192, 168, 1, 20)});

    const auto list = get_network_adapters({down, tunnel, long_address, no_ipv4, capture, capture_mixed, ordinary});
    EXPECT_EQ(addresses_of(list), (names{"127.0.0.2", "192.168.1.20"}));
}

TEST(get_network_adapters, builds_one_record_per_address_and_drops_later_duplicates)
{
    adapter_record wifi = ethernet("wlan0", 9, {v4(192, 168, 1, 20, 24), v4(10, 1, 0, 5, 16)});
    wifi.interface_type = platform::if_type_ieee80211;
    wifi.receive_link_speed = 1000000000u;
    wifi.transmit_link_speed = 300000004u;  // rounds up to the next byte
    adapter_record other = ethernet("ib0", 10, {v4(192, 168, 1, 20, 8), v4(172, 16, 0, 1, 0)});
    other.interface_type = platform::if_type_other;
    other.receive_link_speed = 3;  // rounds down to 0 bytes

    const auto list = get_network_adapters({wifi, other});
    ASSERT_EQ(addresses_of(list), (names{"192.168.1.20", "10.1.0.5", "172.16.0.1"}));

    EXPECT_EQ(list[0].netmask.to_string(), "255.255.255.0");
    EXPECT_EQ(list[0].receive_speed, 125000000u);
    EXPECT_EQ(list[0].transmit_speed, 37500001u);
    EXPECT_EQ(list[0].kind, 0);
    EXPECT_EQ(list[0].hardware_address, (std::vector<uint8_t>{0x02, 0, 0, 0, 0, 9}));
    EXPECT_EQ(list[1].netmask.to_string(), "255.255.0.0");
    EXPECT_EQ(list[1].hardware_address, list[0].hardware_address);
    EXPECT_EQ(list[2].netmask.to_string(), "0.0.0.0");
    EXPECT_EQ(list[2].kind, 2);
    EXPECT_EQ(list[2].receive_speed, 0u);
    EXPECT_EQ(list[2].transmit_speed, 125000000u);
}

TEST(get_network_adapters, the_real_query_works_and_leaves_out_127_0_0_1)
{
    for (const auto& a : get_network_adapters()) {
        EXPECT_NE(a.address.to_string(), "127.0.0.1");
        EXPECT_EQ(a.hardware_address.size(), 6u);
    }
}

TEST(network_adapter, loopback_record)
{
    const network_adapter lo = network_adapter::loopback();
    EXPECT_EQ(lo.address.to_string(), "127.0.0.1");
    EXPECT_EQ(lo.netmask.to_string(), "255.0.0.0");
    EXPECT_TRUE(lo.hardware_address.empty());
    EXPECT_EQ(lo.receive_speed, 125000000u);
    EXPECT_EQ(lo.transmit_speed, 125000000u);
    EXPECT_EQ(lo.kind, 2);
}

TEST(select_network_adapters, narrows_by_balance_then_speed)
{
    struct row {
        const char* what;
        std::vector<network_adapter> in;
        names kept;
    };
    const row rows[] = {
        {"a tenth of the fastest stays",
         {speeds("10.0.0.1", 125000000, 125000000), speeds("10.0.0.2", 12500000, 12500000)},
         {"10.0.0.1", "10.0.0.2"}},
        {"slower than a tenth drops",
         {speeds("10.0.0.1", 125000000, 125000000), speeds("10.0.0.2", 10000000, 10000000)},
         {"10.0.0.1"}},
        {"only unbalanced: stage one skipped",
         {speeds("10.0.0.1", 100000000, 1000000), speeds("10.0.0.2", 1000000, 100000000),
          speeds("10.0.0.3", 100, 1)},
         {"10.0.0.1", "10.0.0.2"}},
        {"unbalanced and no transmit speed drop out",
         {speeds("10.0.0.1", 400, 100), speeds("10.0.0.2", 100, 0), speeds("10.0.0.3", 399, 100),
          speeds("10.0.0.4", 26, 100)},
         {"10.0.0.3", "10.0.0.4"}},
        {"fastest counted as 10 GB/s",
         {speeds("10.0.0.1", 40000000000, 40000000000), speeds("10.0.0.2", 909090910, 909090910),
          speeds("10.0.0.3", 909090909, 909090909)},
         {"10.0.0.1", "10.0.0.2"}},
        {"the faster direction counts",
         {speeds("10.0.0.1", 125000000, 125000000), speeds("10.0.0.2", 4000000, 12000000)},
         {"10.0.0.1", "10.0.0.2"}},
        {"no speeds at all", {speeds("10.0.0.1", 0, 0), speeds("10.0.0.2", 0, 0)}, {"10.0.0.1", "10.0.0.2"}},
        {"huge speeds do not overflow",
         {speeds("10.0.0.1", UINT64_MAX, UINT64_MAX), speeds("10.0.0.2", UINT64_MAX / 2, UINT64_MAX / 2)},
         {"10.0.0.1", "10.0.0.2"}},
        {"empty", {}, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(addresses_of(select_network_adapters(r.in)), r.kept);
    }
}

TEST(filter_adapters_by_subnet, keeps_adapters_inside_any_subnet)
{
    const std::vector<network_adapter> adapters = {speeds("192.168.1.20", 1, 1), speeds("192.168.2.20", 1, 1),
                                                   speeds("10.9.8.7", 1, 1)};
    const auto subnet = [](const char* a, const char* m) {
        return allowed_subnet{asio::ip::make_address(a), asio::ip::make_address(m)};
    };
    EXPECT_EQ(addresses_of(filter_adapters_by_subnet(adapters, {subnet("192.168.1.0", "255.255.255.0")})),
              (names{"192.168.1.20"}));
    // The subnet's own host bits do not matter; the adapter order does.
    EXPECT_EQ(addresses_of(filter_adapters_by_subnet(
                  adapters, {subnet("10.1.1.1", "255.0.0.0"), subnet("192.168.7.7", "255.255.0.0")})),
              (names{"192.168.1.20", "192.168.2.20", "10.9.8.7"}));
    EXPECT_TRUE(filter_adapters_by_subnet(adapters, {}).empty());
    EXPECT_TRUE(filter_adapters_by_subnet(adapters, {subnet("::", "::")}).empty());
}

TEST(has_shared_mac, finds_a_repeated_hardware_address_outside_loopback)
{
    const auto with_mac = [](const char* address, std::vector<uint8_t> mac) {
        network_adapter a = speeds(address, 1, 1);
        a.hardware_address = std::move(mac);
        return a;
    };
    const std::vector<uint8_t> m1 = {1, 2, 3, 4, 5, 6}, m2 = {1, 2, 3, 4, 5, 7}, m1_short = {1, 2, 3, 4, 5};
    EXPECT_FALSE(has_shared_mac({}));
    EXPECT_FALSE(has_shared_mac({with_mac("10.0.0.1", m1), with_mac("10.0.0.2", m2), with_mac("10.0.0.3", m1_short)}));
    EXPECT_TRUE(has_shared_mac({with_mac("10.0.0.1", m1), with_mac("10.0.0.2", m2), with_mac("10.0.0.3", m1)}));
    // The later adapter of the pair decides: a loopback address there is not counted.
    EXPECT_FALSE(has_shared_mac({with_mac("10.0.0.1", m1), with_mac("127.0.0.2", m1)}));
    EXPECT_TRUE(has_shared_mac({with_mac("127.0.0.2", m1), with_mac("10.0.0.1", m1)}));
}
