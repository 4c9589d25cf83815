// The network configuration over adapter lists, change reports and clocks
// the tests control, and once over the kernel's own reports in a namespace.
#include "recv/receiver/network/multicast_detection.h"
#include "recv/transports/udp/tests/net_namespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace Zurudezave::ZAV::Zivurav;
namespace Config = Zurudezave::ZAV::Config;
using namespace std::chrono_literals;

namespace {

// The process configuration of these tests holds nothing of the machine's.
struct empty_process_configuration : ::testing::Environment {
    void SetUp() override
    {
        // The process id keeps test runs going on at the same time out of each other's directory.
        dir = std::filesystem::temp_directory_path() / ("zav_netcfg_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        // The first source answers every lookup with nothing, and the registry store sits in the
        // fresh directory, so the defaults hold unless a test passes its own JSON.
        Config::layer_sources sources{[](const char*) { return std::optional<std::string>{}; },
                                      platform::registry::store((dir / "registry").string()), {}, {}};
        Config::configuration::load_global_from(sources);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};
// GoogleTest takes ownership of the environment and deletes it. Registering it during static
// initialization puts SetUp ahead of the first test.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new empty_process_configuration);

// Builds an adapter record from address and prefix pairs, so a test states only what matters to
// it; by default the adapter is up and has IPv4 enabled.
platform::adapter_record adapter(std::vector<std::pair<const char*, int>> addresses, bool up = true,
                                 bool ipv4 = true)
{
    platform::adapter_record r;
    r.operational_up = up;
    r.ipv4_enabled = ipv4;
    for (const auto& [text, prefix] : addresses) {
        platform::unicast_address u;
        u.family = AF_INET;
        // to_bytes gives the four bytes in network order, and they fill the start of the record's
        // byte array.
        const auto bytes = asio::ip::make_address_v4(text).to_bytes();
        std::copy(bytes.begin(), bytes.end(), u.bytes.begin());
        u.prefix_length = static_cast<std::uint8_t>(prefix);
        r.unicast_addresses.push_back(u);
    }
    return r;
}

// What the tests change under an instance.
struct machine {
    std::vector<platform::adapter_record> adapters;
    bool query_ok = true;
    int queries = 0;
    std::uint64_t now_ms = 1000;
    bool reports = true;
    // Shared with the notifier handed out by sources(), so a test can raise a report after the
    // instance has taken ownership of that notifier.
    std::shared_ptr<std::atomic<bool>> change = std::make_shared<std::atomic<bool>>(false);

    struct notifier final : address_change_notifier {
        explicit notifier(std::shared_ptr<std::atomic<bool>> c) : change(std::move(c)) {}
        // Reading clears the flag in one atomic step, so a stored report is seen by exactly one
        // call, even with several threads asking.
        bool changed() override { return change->exchange(false); }
        std::shared_ptr<std::atomic<bool>> change;
    };

    // The functions capture this machine by pointer and see later edits to its fields. The machine
    // therefore has to outlive the instance built from it, which the tests ensure by declaring it
    // first.
    multicast_detection_sources sources()
    {
        multicast_detection_sources s;
        s.query_adapters = [this](std::vector<platform::adapter_record>& out) {
            ++queries;
            // A failing query also empties the output, so nothing from an earlier list can stay in
            // it.
            out = query_ok ? adapters : std::vector<platform::adapter_record>{};
            return query_ok;
        };
        s.make_notifier = [this]() -> std::unique_ptr<address_change_notifier> {
            // A null notifier stands for a system without change reports and makes the instance go
            // by the age of its list.
            if (!reports) return nullptr;
            return std::make_unique<notifier>(change);
        };
        s.tick_ms = [this] { return now_ms; };
        return s;
    }
};

std::unique_ptr<multicast_detection> make(machine& m, const char* json = nullptr)
{
    // The handle to this configuration is gone once make returns, so the constructor has to read
    // its settings from it. A null json gives the defaults.
    const auto config = Config::configuration::from_json(json);
    return std::make_unique<multicast_detection>(config.get(), m.sources());
}

asio::ip::address a(const char* text) { return asio::ip::make_address(text); }
// inet_addr returns the address in network byte order, the form the 32-bit queries are given
// throughout these tests.
std::uint32_t n(const char* text) { return inet_addr(text); }

}  // namespace

TEST(multicast_detection, reads_each_switch_once_and_only_the_exact_text_false_turns_one_off)
{
    struct row {
        const char* json;
        bool flags[7];  // multicast, udp, udp loopback, tcp, tcp loopback, quic, quic loopback
    } rows[] = {
        {nullptr, {true, true, false, true, false, true, false}},
        {R"({"zav":{"tcp":{"recv":{"enable":"FALSE"}}}})", {true, true, false, true, false, true, false}},
        {R"({"zav":{"tcp":{"recv":{"enable":false,"loopback":true}}}})", {true, true, false, false, true, true, false}},
        {R"({"zav":{"multicast":{"recv":{"enable":false}},"unicast":{"recv":{"enable":false,"loopback":true}}}})",
         {false, false, true, true, false, true, false}},
        // The switches are booleans: texts never reach them, the defaults hold.
        {R"({"zav":{"rudp":{"recv":{"enable":"false","loopback":"true"}}}})",
         {true, true, false, true, false, true, false}},
    };
    // Each row gets a new instance, since the settings are taken at construction. In the fourth
    // row the unicast section sets the udp pair to off and loopback on, while the tcp and quic
    // flags keep their defaults.
    for (const row& r : rows) {
        machine m;
        const auto d = make(m, r.json);
        const bool got[7] = {d->multicast_recv_enabled(), d->udp_recv_enabled(), d->udp_recv_loopback(),
                             d->tcp_recv_enabled(),       d->tcp_recv_loopback(), d->quic_recv_enabled(),
                             d->quic_recv_loopback()};
        for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], r.flags[i]) << (r.json ? r.json : "defaults") << " flag " << i;
    }
}

TEST(multicast_detection, allows_multicast_from_the_networks_of_the_interfaces_and_configured_subnets_only)
{
    struct row {
        std::vector<std::pair<const char*, int>> interfaces;
        const char* json;
        const char* source;
        bool allowed;
    } rows[] = {
        {{{"192.168.1.5", 24}}, nullptr, "192.168.1.20", true},
        {{{"10.0.0.5", 8}}, nullptr, "192.168.1.20", false},
        {{{"10.0.0.5", 8}}, R"({"zav":{"multicast":{"recv":{"subnets":"192.168.0.0/16"}}}})", "192.168.1.20", true},
        {{{"10.0.0.5", 8}}, R"({"zav":{"multicast":{"recv":{"subnets":"172.16.0.0/12,192.168.1.0/24"}}}})",
         "192.168.1.20", true},
        {{{"10.0.0.5", 8}}, R"({"zav":{"multicast":{"recv":{"subnets":"192.168.2.0/24"}}}})", "192.168.1.20", false},
        // The machine itself, loopback, another family: never.
        {{{"192.168.1.5", 24}}, nullptr, "192.168.1.5", false},
        {{{"192.168.1.5", 24}}, R"({"zav":{"multicast":{"recv":{"subnets":"192.168.1.5"}}}})", "192.168.1.5", false},
        {{{"127.0.0.2", 8}}, nullptr, "127.0.0.9", false},
        {{{"192.168.1.5", 24}}, nullptr, "::ffff:192.168.1.20", false},
        // Switched off.
        {{{"192.168.1.5", 24}}, R"({"zav":{"multicast":{"recv":{"enable":false}}}})", "192.168.1.20", false},
        // The second of two addresses of one adapter.
        {{{"10.0.0.5", 8}, {"192.168.1.5", 24}}, nullptr, "192.168.1.20", true},
    };
    for (const row& r : rows) {
        machine m;
        m.adapters = {adapter(r.interfaces)};
        const auto d = make(m, r.json);
        EXPECT_EQ(d->multicast_allowed(a(r.source)), r.allowed) << r.source << " " << (r.json ? r.json : "");
        // The 32-bit query must agree with the general one. The mapped IPv6 source has no 32-bit
        // form here, so it is left out.
        if (a(r.source).is_v4()) {
            EXPECT_EQ(d->multicast_allowed_ipv4(n(r.source)), r.allowed) << r.source;
        }
    }
}

TEST(multicast_detection, knows_loopback_and_the_addresses_of_adapters_that_are_up_as_local)
{
    machine m;
    m.adapters = {adapter({{"192.168.1.5", 24}, {"127.0.0.1", 8}}), adapter({{"10.9.9.9", 8}}, false),
                  adapter({{"10.8.8.8", 8}}, true, false), adapter({{"172.16.4.4", 32}})};
    const auto d = make(m);
    for (const char* local : {"127.0.0.1", "127.44.0.1", "::1", "192.168.1.5", "172.16.4.4"})
        EXPECT_TRUE(d->is_local_address(a(local))) << local;
    for (const char* other : {"192.168.1.6", "10.9.9.9", "10.8.8.8", "::ffff:192.168.1.5", "fe80::1"})
        EXPECT_FALSE(d->is_local_address(a(other))) << other;
    EXPECT_TRUE(d->is_local_ipv4(n("192.168.1.5")));
    EXPECT_TRUE(d->is_local_ipv4(n("127.0.0.7")));
    EXPECT_FALSE(d->is_local_ipv4(n("192.168.1.6")));

    // The list: down, IPv4-less adapters and 127.0.0.1 left out; masks from prefixes.
    const auto list = d->interfaces();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].mask, a("255.255.255.0"));
    EXPECT_EQ(list[0].network, a("192.168.1.0"));
    EXPECT_EQ(list[1].mask, a("255.255.255.255"));
}

TEST(multicast_detection, refreshes_on_a_change_report_and_otherwise_never)
{
    machine m;
    m.adapters = {adapter({{"192.168.1.5", 24}})};
    const auto d = make(m);
    ASSERT_TRUE(d->has_change_reports());
    // The one query so far was made by the constructor.
    EXPECT_EQ(m.queries, 1);
    m.adapters = {adapter({{"10.1.1.1", 16}})};
    m.now_ms += 3600000;  // age alone never refreshes while reports come
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(d->is_local_ipv4(n("192.168.1.5")));
    EXPECT_EQ(m.queries, 1);

    m.change->store(true);
    EXPECT_FALSE(d->is_local_ipv4(n("192.168.1.5")));
    EXPECT_TRUE(d->is_local_address(a("10.1.1.1")));
    EXPECT_TRUE(d->multicast_allowed(a("10.1.200.1")));
    EXPECT_EQ(m.queries, 2) << "one report, one refresh";
}

TEST(multicast_detection, queries_from_many_threads_meet_refreshes_safely)
{
    machine m;
    // The adapters stay the same while the threads run, so every answer must be true whether it
    // comes from the old list or the refreshed one. A false answer would mean a thread saw a list
    // in the middle of its replacement.
    m.adapters = {adapter({{"192.168.1.5", 24}})};
    const auto d = make(m);
    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                if (!d->is_local_ipv4(n("192.168.1.5")) || !d->multicast_allowed(a("192.168.1.77"))) wrong = true;
        });
    for (int i = 0; i < 200; ++i) {
        // Reports can merge: storing true again before a query has taken the flag adds no further
        // refresh.
        m.change->store(true);
        std::this_thread::yield();
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(wrong);
    // The limit is one query from the constructor plus one for each of the 200 reports. The count
    // is read after the joins, when no thread can still raise it.
    EXPECT_LE(m.queries, 201) << "at most one refresh per report";
}

TEST(multicast_detection, without_change_reports_refreshes_when_the_list_is_15_s_old)
{
    machine m;
    m.reports = false;
    m.adapters = {adapter({{"192.168.1.5", 24}})};
    const auto d = make(m);
    EXPECT_FALSE(d->has_change_reports());
    // The instance does not notice this until it queries the adapters again, so the old address
    // shows whether a refresh took place.
    m.adapters.clear();
    m.now_ms += 14999;
    // At 14999 ms the old list still answers; the next millisecond makes the age 15000 ms, which
    // is enough for a refresh.
    EXPECT_TRUE(d->is_local_ipv4(n("192.168.1.5")));
    EXPECT_EQ(m.queries, 1);
    m.now_ms += 1;
    EXPECT_FALSE(d->is_local_ipv4(n("192.168.1.5")));
    EXPECT_EQ(m.queries, 2);
    // The refresh restarted the age, so asking again at the same time makes no third query.
    EXPECT_FALSE(d->is_local_ipv4(n("192.168.1.5")));
    EXPECT_EQ(m.queries, 2);
}

TEST(multicast_detection, a_failed_adapter_query_leaves_only_loopback_local_and_only_the_subnets_for_multicast)
{
    machine m;
    m.query_ok = false;
    m.adapters = {adapter({{"192.168.1.5", 24}})};
    const auto d = make(m, R"({"zav":{"multicast":{"recv":{"subnets":"10.0.0.0/8"}}}})");
    EXPECT_TRUE(d->interfaces().empty());
    EXPECT_FALSE(d->is_local_ipv4(n("192.168.1.5")));
    EXPECT_TRUE(d->is_local_ipv4(n("127.0.0.1")));
    EXPECT_FALSE(d->multicast_allowed(a("192.168.1.20")));
    EXPECT_TRUE(d->multicast_allowed(a("10.3.3.3")));
}

TEST(multicast_detection, the_process_wide_instance_lives_while_held_and_is_built_anew_after)
{
    // A weak pointer watches the instance without keeping it alive.
    std::weak_ptr<multicast_detection> first;
    {
        const auto one = multicast_detection::get();
        const auto two = multicast_detection::get();
        EXPECT_EQ(one, two);
        EXPECT_TRUE(multicast_detection::get_tcp_recv_enabled());
        EXPECT_FALSE(multicast_detection::get_quic_recv_loopback());
        first = one;
    }
    // Both handles went with the block, and the static getters above left none behind, so nothing
    // holds the first instance any more. The next get() has to build another.
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(multicast_detection::get()->is_local_address(a("127.0.0.1")));
}

// The kernel's own report of an address that comes and goes. The adapter
// query reads link state from sysfs, which shows the namespace only to a
// process started inside it, so the checks run in a child of this program.
TEST(multicast_detection, an_address_added_and_removed_in_a_namespace_is_seen_at_once)
{
    using namespace zav_udp_test;
    if (const std::string why = namespace_support(); !why.empty()) GTEST_SKIP() << why;
    net_namespace ns("zavnetcfg");
    ASSERT_TRUE(ns.ok());
    ASSERT_TRUE(ns.ip("link add zvn0 type veth peer name zvn1"));
    // Both ends of the pair are brought up, because a veth end has no carrier while its peer is
    // down.
    ASSERT_TRUE(ns.ip("link set zvn0 up") && ns.ip("link set zvn1 up"));
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The variable is set for the ip command and inherited by the test program it starts. The
    // filter selects only the child test, and error output joins the pipe so that a failure here
    // can show it.
    const std::string command = "ZAV_NETCFG_CHILD=1 ip netns exec " + ns.name() + " " + self +
                                " --gtest_filter=multicast_detection_in_namespace.* 2>&1";
    std::string output;
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    char line[512];
    while (std::fgets(line, sizeof line, child)) output += line;
    // pclose waits for the child and returns its wait status, which is zero only for a normal exit
    // with code 0.
    EXPECT_EQ(pclose(child), 0) << output;
    // The exit code is not enough, since a run whose only test was skipped also exits with 0. It
    // would report 0 passed tests, so this line proves the checks really ran.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

TEST(multicast_detection_in_namespace, follows_the_kernel_reports)
{
    if (!std::getenv("ZAV_NETCFG_CHILD")) GTEST_SKIP() << "runs as the child of a namespace test";
    // Built without test sources, so it uses the system's own adapter query and change reports.
    multicast_detection d;
    ASSERT_TRUE(d.has_change_reports());
    // Well inside the 15 s a refresh by age would take.
    auto within_a_second = [&](bool want) {
        for (int i = 0; i < 100; ++i) {
            if (d.is_local_ipv4(inet_addr("10.204.0.1")) == want) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };
    // Makes sure the address is absent at the start, so that the later true can only come from
    // adding it.
    EXPECT_TRUE(within_a_second(false));
    ASSERT_EQ(std::system("ip addr add 10.204.0.1/24 dev zvn0"), 0);
    EXPECT_TRUE(within_a_second(true));
    EXPECT_TRUE(d.multicast_allowed(asio::ip::make_address("10.204.0.77")));
    ASSERT_EQ(std::system("ip addr del 10.204.0.1/24 dev zvn0"), 0);
    EXPECT_TRUE(within_a_second(false));
    EXPECT_FALSE(d.multicast_allowed(asio::ip::make_address("10.204.0.77")));
}
