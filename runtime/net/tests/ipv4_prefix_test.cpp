#include "runtime/net/ipv4_prefix.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

using Zurudezave::ZAV::Zivurav::parse_ipv4_with_prefix;

TEST(parse_ipv4_with_prefix, parses_the_subnet_notation)
{
    struct row {
        const char* text;
        bool ok;
        const char* address;
        const char* mask;
    };
    const row rows[] = {
        {"192.168.1.0/24", true, "192.168.1.0", "255.255.255.0"},
        {"10.1.2.3", true, "10.1.2.3", "255.255.255.255"},
        {"10.0.0.0/40", true, "10.0.0.0", "255.255.255.255"},
        {"10.0.0.0/32", true, "10.0.0.0", "255.255.255.255"},
        {"10.0.0.0/31", true, "10.0.0.0", "255.255.255.254"},
        {"10.0.0.0/1", true, "10.0.0.0", "128.0.0.0"},
        {"10.0.0.0/0", true, "10.0.0.0", "0.0.0.0"},
        {"10.0.0.0/ +8", true, "10.0.0.0", "255.0.0.0"},
        {"10.0.0.0/-1", true, "10.0.0.0", "255.255.255.255"},  // strtoul wraps a negative value
        {"10.0.0.0/x", false, nullptr, nullptr},
        {"10.0.0.0/", false, nullptr, nullptr},
        {"10.0.0.0/99999999999999999999999", false, nullptr, nullptr},
        {"10.0.0/8", false, nullptr, nullptr},
        {"10.0.0.256", false, nullptr, nullptr},
        {" 10.0.0.1", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        uint32_t address = 7, mask = 7;
        ASSERT_EQ(parse_ipv4_with_prefix(r.text, address, mask), r.ok);
        if (!r.ok) continue;
        in_addr a{address}, m{mask};
        char buf[INET_ADDRSTRLEN];
        EXPECT_STREQ(inet_ntop(AF_INET, &a, buf, sizeof buf), r.address);
        EXPECT_STREQ(inet_ntop(AF_INET, &m, buf, sizeof buf), r.mask);
    }
}
