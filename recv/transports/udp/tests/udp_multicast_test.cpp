#include "recv/transports/test_senders/udp/udp_test_sender.h"
#include "recv/transports/udp/tests/net_namespace.h"
#include "recv/transports/udp/tests/receiver_fixture.h"
#include "recv/transports/udp/udp_receiver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zav_udp_test {
namespace {

using ZAV_multicast::receive::zivurav;
using Zurudezave::ZAV::test_senders::udp_test_sender;
using namespace std::chrono_literals;
constexpr std::uint32_t id = 0x00c0ffee;
const char* const group_text = "239.255.10.1";

// Whether the calling thread's namespace has joined the group (the kernel
// lists groups as the raw network-order word in hex).
bool joined(const char* group)
{
    std::ifstream f("/proc/thread-self/net/igmp");
    std::stringstream all;
    all << f.rdbuf();
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", inet_addr(group));
    return all.str().find(hex) != std::string::npos;
}

// A receiving namespace and a sending one joined by a veth pair.
struct two_namespaces : ::testing::Test {
    std::unique_ptr<net_namespace> r, s;

    void SetUp() override
    {
        if (const std::string why = namespace_support(); !why.empty()) GTEST_SKIP() << why;
        r = std::make_unique<net_namespace>("zavudpr");
        s = std::make_unique<net_namespace>("zavudps");
        ASSERT_TRUE(r->ok() && s->ok());
        ASSERT_TRUE(r->ip("link add zvr0 type veth peer name zvs0 netns " + s->name()));
        ASSERT_TRUE(r->ip("addr add 10.201.0.1/24 dev zvr0") && r->ip("link set zvr0 up"));
        ASSERT_TRUE(s->ip("addr add 10.201.0.2/24 dev zvs0") && s->ip("link set zvs0 up"));
        ASSERT_TRUE(r->ip("route add 224.0.0.0/4 dev zvr0") && s->ip("route add 224.0.0.0/4 dev zvs0"));
    }
};

TEST_F(two_namespaces, multicast_group_is_joined_fed_answered_and_left)
{
    waiting_consumer consumer;
    std::unique_ptr<zivurav> receiver;
    {
        inside_namespace in(*r);
        ASSERT_TRUE(in.ok());
        zivurav::settings settings;
        settings.address = asio::ip::make_address(group_text);
        settings.port = 7400;
        settings.stream_id = id;
        receiver = std::make_unique<zivurav>(settings, consumer);
        ASSERT_FALSE(receiver->open_failed());
        EXPECT_EQ(receiver->port(), 7400);
        EXPECT_TRUE(joined(group_text));
    }

    udp_test_sender sender;
    {
        inside_namespace in(*s);
        ASSERT_TRUE(in.ok());
        ASSERT_TRUE(sender.open({asio::ip::make_address(group_text), 7400}, id, asio::ip::make_address("10.201.0.2")));
    }
    std::vector<std::vector<std::uint8_t>> sent;
    for (unsigned i = 0; i < 5; ++i) {
        sent.emplace_back(30000 + i * 1000, static_cast<std::uint8_t>(i + 1));
        ASSERT_TRUE(sender.send_message(sent.back().data(), sent.back().size(),
                                        [i](std::uint16_t seq) { return (seq & 15) == i; }));
    }
    ASSERT_TRUE(consumer.wait_for(sent.size()));
    EXPECT_EQ(consumer.taken(), sent);

    ASSERT_TRUE(sender.send_control());
    const auto reply = sender.receive_control_reply(1000ms);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->port(), 7400);

    inside_namespace in(*r);
    receiver.reset();
    EXPECT_FALSE(joined(group_text));
}

TEST_F(two_namespaces, ipv6_group_fails_to_open)
{
    inside_namespace in(*r);
    ASSERT_TRUE(in.ok());
    waiting_consumer consumer;
    zivurav::settings settings;
    settings.address = asio::ip::make_address("ff15::1234");
    settings.port = 7401;
    zivurav receiver(settings, consumer);
    EXPECT_TRUE(receiver.open_failed());
}

// Unicast with two adapters: the receiver binds the loopback address and
// both adapters on one port. The adapter list reads link state from sysfs,
// which shows the namespace only to a process started inside it, so the
// checks run in a child of this program.
struct two_adapters : two_namespaces {
    void SetUp() override
    {
        two_namespaces::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(r->ip("link add zvr1 type veth peer name zvs1 netns " + s->name()));
        ASSERT_TRUE(r->ip("addr add 10.201.1.1/24 dev zvr1") && r->ip("link set zvr1 up"));
        ASSERT_TRUE(s->ip("addr add 10.201.1.2/24 dev zvs1") && s->ip("link set zvs1 up"));
    }
    // Runs the one test named in the receiving namespace and checks that it
    // ran and passed.
    void run_child(const std::string& test)
    {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string command = "ZAV_UDP_CHILD=1 ip netns exec " + r->name() + " " + self +
                                    " --gtest_filter=udp_in_namespace." + test + " 2>&1";
        std::string output;
        FILE* child = popen(command.c_str(), "r");
        ASSERT_NE(child, nullptr);
        char line[512];
        while (std::fgets(line, sizeof line, child)) output += line;
        EXPECT_EQ(pclose(child), 0) << output;
        // Ran, not skipped.
        EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    }
};

TEST_F(two_adapters, unicast_binds_loopback_and_every_adapter_on_one_port)
{
    run_child("binds_loopback_and_adapters_answers_from_each_and_narrows");
}

TEST_F(two_adapters, stream_sent_to_every_address_loses_no_message)
{
    run_child("stream_sent_to_every_address_loses_no_message");
}

TEST(udp_in_namespace, binds_loopback_and_adapters_answers_from_each_and_narrows)
{
    if (!std::getenv("ZAV_UDP_CHILD")) GTEST_SKIP() << "runs as the child of a namespace test";
    waiting_consumer consumer;
    zivurav::settings settings;
    settings.stream_id = id;
    zivurav receiver(settings, consumer);
    ASSERT_FALSE(receiver.open_failed());
    std::vector<std::string> bound;
    for (const auto& ep : receiver.local_endpoints()) {
        EXPECT_EQ(ep.port(), receiver.port());
        bound.push_back(ep.address().to_string());
    }
    EXPECT_EQ(bound, (std::vector<std::string>{"127.0.0.1", "10.201.0.1", "10.201.1.1"}));

    // A control datagram is answered once from each of the three sockets.
    udp_test_sender sender;
    ASSERT_TRUE(sender.open({asio::ip::address_v4::loopback(), receiver.port()}, id));
    ASSERT_TRUE(sender.send_control());
    std::size_t replies = 0;
    while (sender.receive_control_reply(300ms)) ++replies;
    EXPECT_EQ(replies, 3u);

    // A message sent to each bound address arrives: every socket is read,
    // whichever receive loop serves it (two loops share the three sockets).
    std::vector<std::vector<std::uint8_t>> sent;
    for (std::size_t k = 0; k < bound.size(); ++k) {
        udp_test_sender to;
        ASSERT_TRUE(to.open({asio::ip::make_address(bound[k]), receiver.port()}, id));
        to.set_next_sequence(static_cast<std::uint16_t>(16 * (k + 1)));
        sent.emplace_back(3000, static_cast<std::uint8_t>(0x40 + k));
        ASSERT_TRUE(to.send_message(sent.back().data(), sent.back().size()));
        ASSERT_TRUE(consumer.wait_for(k + 1)) << "nothing arrived through " << bound[k];
    }
    EXPECT_EQ(consumer.taken(), sent);

    // Restricted to one subnet, a single adapter is left: one "any" socket.
    settings.allowed_subnets = {{asio::ip::make_address("10.201.1.0"), asio::ip::make_address("255.255.255.0")}};
    settings.port = 0;
    zivurav narrowed(settings, consumer);
    ASSERT_FALSE(narrowed.open_failed());
    ASSERT_EQ(narrowed.local_endpoints().size(), 1u);
    EXPECT_TRUE(narrowed.local_endpoints()[0].address().is_unspecified());
}

// One stream whose consecutive messages go to different addresses of the
// receiver: they arrive through different sockets and receive loops, so the
// datagrams of neighbouring messages interleave and a later message often
// completes first. None may be lost for that.
TEST(udp_in_namespace, stream_sent_to_every_address_loses_no_message)
{
    if (!std::getenv("ZAV_UDP_CHILD")) GTEST_SKIP() << "runs as the child of a namespace test";
    waiting_consumer consumer;
    zivurav::settings settings;
    settings.stream_id = id;
    zivurav receiver(settings, consumer);
    ASSERT_FALSE(receiver.open_failed());
    const auto bound = receiver.local_endpoints();
    ASSERT_EQ(bound.size(), 3u);
    std::vector<std::unique_ptr<udp_test_sender>> to;
    for (const auto& ep : bound) {
        to.push_back(std::make_unique<udp_test_sender>());
        ASSERT_TRUE(to.back()->open(ep, id));
    }

    constexpr int trials = 60;
    std::vector<std::vector<std::uint8_t>> sent;
    std::uint16_t sequence = 0;
    std::size_t lost = 0;
    for (int t = 0; t < trials; ++t) {
        for (std::size_t k = 0; k < to.size(); ++k) {
            std::vector<std::uint8_t> m(50000);
            for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(i * 7 + i / 251 + t * 3 + k);
            to[k]->set_next_sequence(sequence);
            ASSERT_TRUE(to[k]->send_message(m.data(), m.size()));
            sequence = to[k]->next_sequence();
            sent.push_back(std::move(m));
        }
        // A lost message only costs the wait; the next trials go on.
        if (!consumer.wait_for(sent.size() - lost, 1000ms)) lost = sent.size() - consumer.taken().size();
    }
    const auto got = consumer.taken();
    int missing = 0;
    for (const auto& m : sent) missing += std::count(got.begin(), got.end(), m) != 1;
    EXPECT_EQ(missing, 0) << "of " << sent.size() << " messages";
    EXPECT_EQ(got.size(), sent.size());
}

}  // namespace
}  // namespace zav_udp_test
