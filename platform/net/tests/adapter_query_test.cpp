#include "platform/net/adapter_query.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct fake_class_net {
    fs::path root;
    fake_class_net()
    {
        char pattern[] = "/tmp/zav_net_XXXXXX";
        root = ::mkdtemp(pattern);
    }
    ~fake_class_net() { fs::remove_all(root); }
    void put(const std::string& dev, const std::string& file, const std::string& text)
    {
        fs::create_directories(root / dev);
        std::ofstream(root / dev / file) << text;
    }
};

}  // namespace

TEST(read_link_attributes, maps_state_speed_and_hardware_type)
{
    fake_class_net net;
    net.put("eth0", "operstate", "up\n");
    net.put("eth0", "speed", "1000\n");
    net.put("eth0", "type", "1\n");
    net.put("wlan0", "operstate", "dormant\n");
    net.put("wlan0", "speed", "-1\n");
    net.put("wlan0", "type", "1\n");
    fs::create_directories(net.root / "wlan0" / "wireless");
    net.put("lo", "operstate", "unknown\n");
    net.put("lo", "type", "772\n");
    net.put("tun0", "operstate", "up\n");
    net.put("tun0", "type", "65534\n");
    net.put("gre1", "operstate", "up\n");
    net.put("gre1", "type", "778\n");
    net.put("ib0", "operstate", "up\n");
    net.put("ib0", "speed", "100000\n");
    net.put("ib0", "type", "32\n");

    struct row {
        const char* dev;
        bool up;
        uint64_t speed;
        uint32_t type;
        bool hides;
    };
    const row rows[] = {
        {"eth0", true, 1000000000u, platform::if_type_ethernet, false},
        {"wlan0", false, 0, platform::if_type_ieee80211, false},
        {"lo", false, 0, platform::if_type_software_loopback, true},
        {"tun0", true, 0, platform::if_type_tunnel, true},
        {"gre1", true, 0, platform::if_type_tunnel, true},
        {"ib0", true, 100000000000u, platform::if_type_other, false},
        {"missing", false, 0, platform::if_type_other, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.dev);
        const platform::link_attributes a = platform::read_link_attributes(net.root.string(), r.dev);
        EXPECT_EQ(a.operational_up, r.up);
        EXPECT_EQ(a.link_speed, r.speed);
        EXPECT_EQ(a.interface_type, r.type);
        EXPECT_EQ(a.hides_hardware_address, r.hides);
    }
}

TEST(query_adapters, reports_ipv4_addresses_and_hides_the_loopback_hardware_address)
{
    std::vector<platform::adapter_record> adapters;
    ASSERT_TRUE(platform::query_adapters(adapters));
    for (const auto& a : adapters) {
        SCOPED_TRACE(a.description);
        EXPECT_FALSE(a.description.empty());
        EXPECT_EQ(a.description.find(':'), std::string::npos);
        if (a.interface_type == platform::if_type_software_loopback) {
            EXPECT_TRUE(a.physical_address.empty());
        }
        for (const auto& u : a.unicast_addresses) {
            EXPECT_EQ(u.family, AF_INET);
            EXPECT_LE(u.prefix_length, 32);
        }
    }
}
