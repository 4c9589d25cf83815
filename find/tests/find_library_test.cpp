// The find library through its exported interface only: sources announced by
// mDNS in a network namespace of the test's own, a scripted discovery server
// on loopback, and configured applications; the order, the filter, the
// de-duplication and the update event.
#include "find/tests/find_test_support.h"
#include "recv/discovery/mdns/tests/responder.h"
#include "recv/discovery/mdns/tests/wire.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace find_test;

namespace {

find_test::sandbox* const box = register_sandbox();

}  // namespace

TEST(find_exports, tolerate_null_handles_and_count_pointers)
{
    ZAV_ISOLATED();  // the finder made here searches
    EXPECT_TRUE(ZAV_find_is_supported_CPU());
    ZAV_find_destroy(nullptr);
    EXPECT_EQ(ZAV_find_get_update_HANDLE(nullptr), nullptr);
    uint32_t count = 5;
    EXPECT_EQ(ZAV_find_get_sources(nullptr, &count), nullptr);
    EXPECT_EQ(count, 0u);
    ZAV_find_free_sources(nullptr, nullptr);

    ZAV_find_instance f = ZAV_find_create(nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ZAV_find_get_sources(f, nullptr), nullptr);
    ASSERT_NE(ZAV_find_get_update_HANDLE(f), nullptr);
    EXPECT_GE(ZAV_find_get_update_HANDLE(f)->fd, 0);
    ZAV_find_destroy(f);
}

TEST(find_servers, lists_in_natural_order_and_signals_each_change_once)
{
    ZAV_ISOLATED();
    loopback_server server;
    const std::string servers = server_text(server);
    finder f = make_finder(servers.c_str());
    ASSERT_TRUE(f);
    EXPECT_FALSE(take(f)) << "nothing is known yet";
    {
        uint32_t count = 9;
        EXPECT_EQ(ZAV_find_get_sources(f.get(), &count), nullptr) << "nothing found: null and 0";
        EXPECT_EQ(count, 0u);
    }

    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.send(doc("<sources>" + source_xml("PC (Cam 2)", "10.0.0.2", 5961) +
                                source_xml("PC (Cam 10)", "10.0.0.10", 5961) +
                                source_xml("pc (cam 1)", "10.0.0.1", 5961) + "</sources>")));
    ASSERT_TRUE(wait_and_take(f));
    EXPECT_EQ(list_of(f), (listing{{"pc (cam 1)", "10.0.0.1:5961", 1},
                                   {"PC (Cam 2)", "10.0.0.2:5961", 1},
                                   {"PC (Cam 10)", "10.0.0.10:5961", 1}}));
    EXPECT_FALSE(wait_and_take(f, 300ms)) << "one change, one event";

    // A finder made while the server's list is known is told at once.
    finder late = make_finder(servers.c_str());
    EXPECT_TRUE(take(late));
    EXPECT_EQ(list_of(late).size(), 3u);

    ASSERT_TRUE(server.send(doc("<add_source>" + source_xml("PC (Cam 3)", "10.0.0.3", 5961) + "</add_source>")));
    ASSERT_TRUE(wait_and_take(f));
    EXPECT_FALSE(take(f));
    EXPECT_EQ(names_of(list_of(f)),
              (std::vector<std::string>{"pc (cam 1)", "PC (Cam 2)", "PC (Cam 3)", "PC (Cam 10)"}));
    // Each finder is told on the server's thread, one after the other.
    EXPECT_TRUE(wait_and_take(late));

    ASSERT_TRUE(server.send(doc("<remove_source><source><name>PC (Cam 2)</name></source></remove_source>")));
    ASSERT_TRUE(wait_and_take(f));
    EXPECT_EQ(list_of(f).size(), 3u);
    EXPECT_FALSE(wait_and_take(f, 300ms));
}

TEST(find_servers, lists_are_snapshots_read_from_any_thread)
{
    ZAV_ISOLATED();
    loopback_server server;
    const std::string servers = server_text(server);
    finder f = make_finder(servers.c_str());
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.send(doc("<sources>" + source_xml("Cam 0", "10.0.0.1", 5961) + "</sources>")));
    ASSERT_TRUE(wait_and_take(f));

    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t)
        readers.emplace_back([&] {
            while (!done) {
                const size_t n = list_of(f).size();
                EXPECT_GE(n, 1u);
                EXPECT_LE(n, 21u);
            }
        });
    for (int i = 1; i <= 20; ++i)
        ASSERT_TRUE(server.send(doc("<add_source>" + source_xml("Cam " + std::to_string(i), "10.0.0.1", 6000 + i) +
                                    "</add_source>")));
    ASSERT_TRUE(tdns_test::eventually([&] { return list_of(f).size() == 21u; }));
    done = true;
    for (std::thread& t : readers) t.join();

    // A list outlives its finder.
    uint32_t count = 0;
    const ZAV_source* kept = ZAV_find_get_sources(f.get(), &count);
    ASSERT_EQ(count, 21u);
    f.reset();
    EXPECT_STREQ(kept[0].name, "Cam 0");
    EXPECT_STREQ(kept[20].name, "Cam 20");
    ZAV_find_free_sources(nullptr, kept);
}

TEST(find_servers, the_source_filter_matches_whole_names)
{
    ZAV_ISOLATED();
    loopback_server server;
    const std::string servers = server_text(server);
    finder first = make_finder(servers.c_str());
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.send(doc("<sources>" + source_xml("Cam 1", "10.0.0.1", 5961) +
                                source_xml("MACHINE (Cam 1)", "10.0.0.2", 5961) + "</sources>")));
    ASSERT_TRUE(wait_and_take(first));

    struct filter_case {
        const char* what;
        const char* expression;
        std::vector<std::string> names;
    };
    const filter_case cases[] = {
        {"no filter", "", {"Cam 1", "MACHINE (Cam 1)"}},
        {"a full match, not a search", "Cam.*", {"Cam 1"}},
        {"escapes", "MACHINE \\\\(Cam \\\\d+\\\\)", {"MACHINE (Cam 1)"}},
        {"an expression that does not compile filters nothing", "(Cam", {"Cam 1", "MACHINE (Cam 1)"}},
        {"nothing matches", "Studio.*", {}},
    };
    for (const filter_case& c : cases) {
        const std::string json = std::string("{\"zav.sourcefilter.regex\": \"") + c.expression + "\"}";
        finder f = make_finder(servers.c_str(), json);
        EXPECT_TRUE(take(f)) << c.what;
        EXPECT_EQ(names_of(list_of(f)), c.names) << c.what;
    }

    // A name past the filter's bound never matches (and cannot exhaust the
    // stack); one within it does.
    const std::string longest = "Cam " + std::string(1020, 'a');
    const std::string too_long = "Cam " + std::string(100000, 'a');
    ASSERT_TRUE(server.send(doc("<add_source>" + source_xml(longest, "10.0.0.3", 5961) + "</add_source>") +
                            doc("<add_source>" + source_xml(too_long, "10.0.0.4", 5961) + "</add_source>")));
    ASSERT_TRUE(tdns_test::eventually([&] { return list_of(first).size() == 4u; }));
    finder bounded = make_finder(servers.c_str(), "{\"zav.sourcefilter.regex\": \"Cam.*\"}");
    EXPECT_EQ(names_of(list_of(bounded)), (std::vector<std::string>{"Cam 1", longest}));

    // Every name rejected: still a block, with its records zero, to be freed.
    finder none = make_finder(servers.c_str(), "{\"zav.sourcefilter.regex\": \"x\"}");
    uint32_t count = 9;
    const ZAV_source* s = ZAV_find_get_sources(none.get(), &count);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(s[0].name, nullptr);
    EXPECT_EQ(s[1].name, nullptr);
    ZAV_find_free_sources(nullptr, s);
}

TEST(find_applications, configured_applications_are_listed_when_the_groups_allow)
{
    ZAV_ISOLATED();
    ASSERT_FALSE(box->protected_program.empty()) << "zav-protect made no protected path";
    const std::string apps = "\"zav.networks.apps\": [{\"name\": \"Studio Tool\", \"path\": \"" +
                             box->protected_program + "\"}, {\"path\": \"" + box->protected_program +
                             "\"}, {\"name\": \"studio tool\", \"path\": \"" + box->protected_program + "\"}]";
    const std::string base = "{\"zav.machinename\": \"pc\", " + apps;

    finder f = make_finder(nullptr, base + "}");
    EXPECT_TRUE(take(f)) << "applications are known at once";
    EXPECT_EQ(list_of(f), (listing{{"PC (Studio Tool)", "zav-app:PC%20(Studio%20Tool)", 4}}))
        << "an entry without a name is left out, the same name in other case once";

    struct group_case {
        const char* what;
        const char* receive_groups;
        const char* send_groups;
        bool listed;
    };
    const group_case cases[] = {
        {"receive groups not among the default send group", "Studio", nullptr, false},
        {"a receive group among the send groups", "Studio, Other", "other", true},
        {"public among the send groups", "public", "Studio, PUBLIC", true},
        {"no common group", "public", "Studio", false},
    };
    for (const group_case& c : cases) {
        std::string json = base;
        if (c.send_groups) json += std::string(", \"zav.groups.send\": \"") + c.send_groups + "\"";
        finder g = make_finder(nullptr, json + "}", c.receive_groups);
        EXPECT_EQ(take(g), c.listed) << c.what;
        EXPECT_EQ(list_of(g).size(), c.listed ? 1u : 0u) << c.what;
    }
}

TEST(find_mdns, merges_announced_sources_with_servers_and_applications)
{
    ZAV_IN_NETNS();
    netns_test::responder peer(netns_test::addr_b);
    const uint32_t host = ntohl(peer.address());
    loopback_server server;
    const std::string servers = server_text(server);
    ASSERT_FALSE(box->protected_program.empty());
    const std::string json = "{\"zav.machinename\": \"PC\", \"zav.networks.apps\": [{\"name\": \"Cam 2\", \"path\": \"" +
                             box->protected_program + "\"}, {\"name\": \"Tool\", \"path\": \"" +
                             box->protected_program + "\"}]}";
    finder f = make_finder(servers.c_str(), json);
    ASSERT_TRUE(take(f)) << "applications are known at once";

    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.send(doc("<sources>" + source_xml("PC (Cam 2)", "10.0.0.2", 5961) + "</sources>")));
    ASSERT_TRUE(wait_and_take(f));

    const auto announce = [&] {
        return peer.send(wire::announcement("A1", "host-b", host, 5961, 120, {"n=PC (Cam 10)", "groups=public", "routing"}, true).b) &&
               peer.send(wire::announcement("A2", "host-b", host, 5962, 120, {"n=PC (Cam 2)", "groups=public"}, true).b) &&
               peer.send(wire::announcement("A3", "host-b", host, 5963, 120,
                                            {"n=pc (cam 1)", "groups=public", "routing", "routing_server"}, true).b) &&
               peer.send(wire::announcement("A4", "host-b", host, 5964, 120, {"n=MACHINE (Cam)", "groups=public"}, true).b) &&
               peer.send(wire::announcement("A5", "host-b", host, 5965, 120, {"n=machine (cam)", "groups=public"}, true).b) &&
               peer.send(wire::announcement("A6", "host-b", host, 5966, 120, {"n=Hidden", "groups=studio"}, true).b);
    };
    // The listener may join the group after the first announcements went out;
    // sending the same ones again changes nothing once they are known.
    listing l;
    for (int i = 0; i < 50 && l.size() < 6; ++i) {
        ASSERT_TRUE(announce());
        wait_and_take(f, 200ms);
        l = list_of(f);
    }
    const std::string b = netns_test::addr_b;
    ASSERT_EQ(l.size(), 6u);
    // MACHINE (Cam) and machine (cam) are one source; the first of the two.
    EXPECT_EQ(strcasecmp(std::get<0>(l[0]).c_str(), "machine (cam)"), 0);
    EXPECT_EQ(std::get<2>(l[0]), 0u);
    EXPECT_EQ(l[1], (record{"pc (cam 1)", b + ":5963", 3}));
    // The server's PC (Cam 2) is another listing of the same name and stays;
    // the application PC (Cam 2) is not listed a second time.
    EXPECT_EQ(l[2], (record{"PC (Cam 2)", b + ":5962", 0}));
    EXPECT_EQ(l[3], (record{"PC (Cam 2)", "10.0.0.2:5961", 1}));
    EXPECT_EQ(l[4], (record{"PC (Cam 10)", b + ":5961", 2}));
    EXPECT_EQ(l[5], (record{"PC (Tool)", "zav-app:PC%20(Tool)", 4}));

    // With the local filter a finder leaves out what answers from this
    // machine's own addresses, as the responder here does.
    {
        ZAV_find_create_settings s{};
        s.local_filter = true;
        s.discovery_servers = servers.c_str();
        finder local(ZAV_find_create(&s));
        // The finder above heard these within a round or two.
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(announce());
            wait_and_take(local, 200ms);
        }
        EXPECT_EQ(list_of(local), (listing{{"PC (Cam 2)", "10.0.0.2:5961", 1}}));
    }

    // Each further change of the mDNS list sets the event once.
    while (take(f)) {
    }
    ASSERT_TRUE(peer.send(wire::announcement("A7", "host-b", host, 5967, 120, {"n=PC (Cam 3)", "groups=public"}, true).b));
    ASSERT_TRUE(wait_and_take(f));
    EXPECT_FALSE(wait_and_take(f, 300ms));
    EXPECT_EQ(names_of(list_of(f)).size(), 7u);
    ASSERT_TRUE(announce());
    EXPECT_FALSE(wait_and_take(f, 300ms)) << "announcing again is no change";
}

namespace {

// One datagram announcing count instances, each on an address of its own,
// as a host that poses as many sources does.
wire::bytes flood_datagram(uint32_t first_address, std::size_t count, const std::string& prefix)
{
    wire::bytes m = wire::header(0, 0x8400, 0, uint16_t(count * 4), 0, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string n = prefix + std::to_string(first_address + i), host = "h" + n;
        const wire::bytes target = wire::labels({n, "_zav", "_tcp", "local"});
        wire::record(m, wire::labels({"_zav", "_tcp", "local"}), 12, 1, 120, target);
        wire::record(m, target, 33, 0x8001, 120, wire::srv_data(5961, {host, "local"}));
        wire::record(m, target, 16, 0x8001, 120, wire::txt_data({"n=" + n, "groups=public"}));
        wire::record(m, wire::labels({host, "local"}), 1, 0x8001, 120, wire::a_data(first_address + uint32_t(i)));
    }
    return m;
}

bool has_name(const listing& l, const std::string& name)
{
    return std::any_of(l.begin(), l.end(), [&](const record& r) { return std::get<0>(r) == name; });
}

}  // namespace

TEST(find_mdns, a_flood_from_many_hosts_keeps_neither_a_listed_source_nor_a_new_one_out)
{
    ZAV_IN_NETNS();
    // Seventeen flooding hosts on addresses of their own, each announcing
    // its 64 addresses over and over: more than the table holds.
    constexpr int hosts = 17;
    for (int h = 0; h < hosts; ++h)
        ASSERT_EQ(netns_test::run("ip addr add 10.231.1." + std::to_string(h + 2) + "/24 dev vb"), 0);
    ASSERT_EQ(netns_test::run("ip addr add 10.231.0.2/24 dev va"), 0);
    netns_test::responder listed_peer(netns_test::addr_a);
    finder f = make_finder(nullptr);
    ASSERT_TRUE(f);

    const auto listed_announcement =
        wire::announcement("OLD", "host-a", ntohl(listed_peer.address()), 5961, 4500, {"n=Listed source", "groups=public"}, true);
    for (int i = 0; i < 50 && !has_name(list_of(f), "Listed source"); ++i) {
        ASSERT_TRUE(listed_peer.send(listed_announcement.b));
        wait_and_take(f, 200ms);
    }
    ASSERT_TRUE(has_name(list_of(f), "Listed source"));

    std::vector<std::unique_ptr<netns_test::responder>> flooders;
    for (int h = 0; h < hosts; ++h)
        flooders.push_back(std::make_unique<netns_test::responder>(("10.231.1." + std::to_string(h + 2)).c_str()));
    // Within what the listener takes in under the slowest build; the table
    // is full and contended all the same. Under the thread checker the
    // listener takes in a few times less.
#if defined(__SANITIZE_THREAD__)
    constexpr auto pace = 100ms;
#else
    constexpr auto pace = 50ms;
#endif
    std::atomic<bool> flooding{true};
    std::atomic<std::size_t> rounds{0};
    std::thread flood([&] {
        for (std::size_t round = 0; flooding; ++round, ++rounds) {
            for (int h = 0; h < hosts; ++h) {
                const uint32_t first = 0x0AC80000u + uint32_t(h << 8) + uint32_t(round % 8) * 8;
                EXPECT_TRUE(flooders[std::size_t(h)]->send(flood_datagram(first, 8, "flood").b));
            }
            std::this_thread::sleep_for(pace);
        }
    });

    // A source that starts during the flood announces itself at once and
    // again a second later, as sources do.
    using clock = std::chrono::steady_clock;
    std::this_thread::sleep_for(1s);
    netns_test::responder new_peer("10.231.0.2");
    const auto new_announcement =
        wire::announcement("NEW", "host-n", ntohl(new_peer.address()), 5961, 4500, {"n=New source", "groups=public"}, true);
    const auto started = clock::now();
    ASSERT_TRUE(new_peer.send(new_announcement.b));
    bool announced_again = false;
    int polls = 0, old_missing = 0;
    clock::duration new_listed_after = clock::duration::max();
    while (clock::now() - started < 3s) {
        if (!announced_again && clock::now() - started >= 1s) announced_again = new_peer.send(new_announcement.b);
        const listing l = list_of(f);
        ++polls;
        old_missing += !has_name(l, "Listed source");
        if (new_listed_after == clock::duration::max() && has_name(l, "New source")) new_listed_after = clock::now() - started;
        std::this_thread::sleep_for(50ms);
    }
    flooding = false;
    flood.join();
    // Each host went through its 64 addresses (8 datagrams) several times over.
    EXPECT_GE(rounds.load(), std::size_t(8 * 3)) << "the flood ran";
    EXPECT_EQ(old_missing, 0) << "of " << polls << " looks during the flood";
    EXPECT_LE(new_listed_after, 2s);

    // Both are still listed after the flood.
    const auto ended = clock::now();
    bool both = false;
    while (!both && clock::now() - ended < 2s) {
        const listing l = list_of(f);
        both = has_name(l, "Listed source") && has_name(l, "New source");
        if (!both) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(both);
}
