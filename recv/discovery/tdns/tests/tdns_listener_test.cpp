// The merged, group-filtered list of the configured discovery servers, with
// servers written here on loopback.
#include "recv/discovery/tdns/server_endpoints.h"
#include "recv/discovery/tdns/tdns_instance.h"
#include "recv/discovery/tdns/tdns_listener.h"
#include "recv/discovery/tdns/tests/loopback_server.h"
#include "recv/discovery/tdns/tests/sandboxed_config.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace tdns_test;
using Zurudezave::ZAV::Config::configuration;
using Zurudezave::ZAV::Zivurav::parse_server_entry;
using Zurudezave::ZAV::Zivurav::parse_server_list;
using Zurudezave::ZAV::Zivurav::tdns_listener;

namespace {

::testing::Environment* const sandbox = ::testing::AddGlobalTestEnvironment(new sandboxed_config);

// Leaves the groups element out altogether when groups is empty, which is how a source belonging
// to no group is written. The string becomes one single group and is not split at commas.
std::string source_xml(const std::string& name, const std::string& address, int port, const std::string& groups)
{
    std::string g;
    if (!groups.empty()) g = "<groups><group>" + groups + "</group></groups>";
    return "<source><name>" + name + "</name><address>" + address + "</address><port>" + std::to_string(port) +
           "</port>" + g + "</source>";
}

// Counts the changes an instance fans out.
struct change_counter : tdns_listener::tdns_instance::subscriber {
    // Atomic because the test body polls the count while the client thread may be raising it.
    std::atomic<int> changes{0};
    void on_change() override { ++changes; }
};

using listing = std::vector<std::pair<std::string, std::string>>;

// Copies the names and addresses out between get_sources and release, so the result stays usable
// once the listener's records may change again. A null result means there is nothing to release,
// and the count must then be 0.
listing list_of(tdns_listener& listener)
{
    // A value the listener would not report here, so the check for 0 below proves that get_sources
    // wrote the count even when it returns null.
    size_t count = 99;
    const tdns_listener::source_record* records = listener.get_sources(&count);
    listing out;
    if (!records) {
        EXPECT_EQ(count, 0u);
        return out;
    }
    for (size_t i = 0; i < count; ++i) out.emplace_back(records[i].name, records[i].address);
    // Has to follow the copy, and is reached only with a non-null list: get_sources holds a lock
    // from then until this call.
    listener.release();
    return out;
}

// Pastes both strings into the JSON unescaped, so neither may contain a quote or backslash. With
// empty groups the key is absent rather than empty, which leaves the listener on its default
// group.
std::shared_ptr<configuration> config_with(const std::string& servers, const std::string& groups = "")
{
    std::string json = "{\"zav.networks.discovery\": \"" + servers + "\"";
    if (!groups.empty()) json += ", \"zav.groups.recv\": \"" + groups + "\"";
    return std::shared_ptr<configuration>(configuration::from_json((json + "}").c_str()));
}

}  // namespace

TEST(tdns_server_entries, accepts_numeric_addresses_with_optional_ports)
{
    struct row {
        const char* entry;
        const char* address;  // null: skipped
        uint16_t port;
    };
    // A missing, empty or out-of-range port falls back to 5959, and digits are read up to the
    // first other character, so "6000x" gives 6000. Without brackets, an entry with several colons
    // is all address; brackets are accepted around IPv6 only.
    const row rows[] = {
        {"10.0.0.5", "10.0.0.5", 5959},       {"10.0.0.5:6000", "10.0.0.5", 6000},
        {"10.0.0.5:6000x", "10.0.0.5", 6000}, {"10.0.0.5:", "10.0.0.5", 5959},
        {"10.0.0.5:99999", "10.0.0.5", 5959}, {"fe80::1", "fe80::1", 5959},
        {"fe80::1%3", "fe80::1%3", 5959},     {"[2001:db8::7]:6001", "2001:db8::7", 6001},
        {"[2001:db8::7]", "2001:db8::7", 5959}, {"server.example", nullptr, 0},
        {"server.example:6000", nullptr, 0},  {"[10.0.0.5]:6000", nullptr, 0},
        {"10.0.0", nullptr, 0},               {"", nullptr, 0},
    };
    for (const row& r : rows) {
        const auto endpoint = parse_server_entry(r.entry);
        if (!r.address) {
            EXPECT_FALSE(endpoint) << r.entry;
            continue;
        }
        // Asserts rather than expects, because the next lines dereference the endpoint.
        ASSERT_TRUE(endpoint) << r.entry;
        EXPECT_EQ(endpoint->address(), asio::ip::make_address(r.address)) << r.entry;
        EXPECT_EQ(endpoint->port(), r.port) << r.entry;
    }
    const auto list = parse_server_list("10.0.0.9:6000, 10.0.0.5 ,10.0.0.9:6000,\"10.0.0.5:5959\", name.example");
    ASSERT_EQ(list.size(), 2u) << "sorted, each endpoint once";
    EXPECT_EQ(list[0].address().to_string(), "10.0.0.5");
    EXPECT_EQ(list[1].port(), 6000);
}

TEST(tdns_listener, without_servers_lists_nothing_and_takes_no_lock)
{
    // A host name counts as no server at all, since only numeric addresses are accepted as
    // entries; both strings therefore give a listener without instances.
    for (const char* servers : {"", "no.such.host.example"}) {
        tdns_listener listener(config_with(servers));
        EXPECT_TRUE(listener.instances().empty());
        size_t count = 7;
        EXPECT_EQ(listener.get_sources(&count), nullptr);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(listener.get_sources(nullptr), nullptr) << "a second call does not block: no lock was kept";
    }
}

TEST(tdns_listener, one_connection_per_server_shared_by_listeners)
{
    loopback_server server;
    const std::string entry = "127.0.0.1:" + std::to_string(server.port());
    // The same entry twice in one configuration must give one instance, so duplicates are folded
    // before any connection is made.
    tdns_listener first(config_with(entry + "," + entry));
    ASSERT_EQ(first.instances().size(), 1u);
    // This listener has no configuration and takes its server from the third argument; it must
    // still find the instance the first one created, not open its own.
    tdns_listener second(nullptr, nullptr, entry.c_str());
    ASSERT_EQ(second.instances().size(), 1u);
    EXPECT_EQ(first.instances()[0], second.instances()[0]);
    ASSERT_TRUE(server.accept());
    // Absence can only be shown by waiting, so this gives a stray second connection 200 ms to turn
    // up.
    EXPECT_FALSE(server.accept(std::chrono::milliseconds(200))) << "no second connection";
    EXPECT_EQ(first.groups(), std::vector<std::string>{"public"});
}

TEST(tdns_listener, merges_servers_filters_groups_and_sorts_by_name)
{
    loopback_server a, b;
    const std::string servers = "127.0.0.1:" + std::to_string(a.port()) + ",127.0.0.1:" + std::to_string(b.port());
    tdns_listener listener(config_with(servers));  // groups: none configured, so "public"
    tdns_listener studio(config_with(servers), "Studio, other");
    tdns_listener everyone(config_with(servers), tdns_listener::all_groups());
    // Guards the indexing of elements 0 and 1 below. Which of them belongs to a depends on the
    // ports the two servers got.
    ASSERT_EQ(listener.instances().size(), 2u);
    // Instances are in endpoint order; find each server's own.
    auto& instance_a = listener.instances()[0]->server().port() == a.port() ? listener.instances()[0] : listener.instances()[1];
    auto& instance_b = &instance_a == &listener.instances()[0] ? listener.instances()[1] : listener.instances()[0];
    change_counter counter_a, counter_b;
    instance_a->subscribe(&counter_a);
    instance_b->subscribe(&counter_b);

    ASSERT_TRUE(a.accept());
    ASSERT_TRUE(b.accept());
    // Server a: one document split over two writes, then one merged with a change.
    const std::string first = doc("<sources>" + source_xml("cam 10", "10.0.0.10", 5961, "PUBLIC") +
                                  source_xml("cam 2", "10.0.0.2", 5961, "studio") + source_xml("Bare", "10.0.0.3", 1, "") +
                                  "</sources>");
    // The first 40 bytes end inside the document. The remainder then arrives in one write with the
    // next document, so the reader has to both join pieces and split them.
    ASSERT_TRUE(a.send(first.substr(0, 40)));
    ::usleep(20000);
    ASSERT_TRUE(a.send(first.substr(40) + doc("<add_source>" + source_xml("alpha", "fe80::5%2", 7000, "public") +
                                              "</add_source>")));
    // Server b: a duplicate of a's "cam 10" and one of its own.
    ASSERT_TRUE(b.send(doc("<sources>" + source_xml("cam 10", "10.0.0.10", 5961, "public") +
                           source_xml("Beta", "10.0.0.20", 5962, "Public") + "</sources>")));
    // Server a sent two whole documents and b one, and each counts as one change however the bytes
    // were cut. Waiting for these exact counts means every source is in place before the lists are
    // compared.
    ASSERT_TRUE(eventually([&] { return counter_a.changes == 2 && counter_b.changes == 1; }));

    // Alpha, Beta, cam shows an order that ignores case, as byte order would put "Beta" first.
    // "PUBLIC" and "Public" both pass the "public" filter, and the "cam 10" that both servers
    // announce is listed once.
    EXPECT_EQ(list_of(listener), (listing{{"alpha", "fe80::5%2:7000"},
                                          {"Beta", "10.0.0.20:5962"},
                                          {"cam 10", "10.0.0.10:5961"}}));
    // "Studio" matches the source's "studio" despite the case, and "other", which matches nothing,
    // does no harm.
    EXPECT_EQ(list_of(studio), (listing{{"cam 2", "10.0.0.2:5961"}}));
    // Server a holds four sources after the add and b holds two; the shared "cam 10" brings six
    // down to five.
    EXPECT_EQ(list_of(everyone).size(), 5u) << "only the byte-equal pair collapses; Bare has no groups";

    // A removal on a changes the merged list.
    ASSERT_TRUE(a.send(doc("<remove_source><source><name>alpha</name></source></remove_source>")));
    ASSERT_TRUE(eventually([&] { return counter_a.changes == 3; }));
    EXPECT_EQ(list_of(listener).size(), 2u);
    // The instances keep plain pointers to the counters, which are destroyed before the listeners
    // at the end of the scope, so they are taken off first.
    instance_a->unsubscribe(&counter_a);
    instance_b->unsubscribe(&counter_b);
}

TEST(tdns_listener, readers_and_the_client_thread_run_side_by_side)
{
    loopback_server server;
    tdns_listener listener(nullptr, tdns_listener::all_groups(), ("127.0.0.1:" + std::to_string(server.port())).c_str());
    ASSERT_TRUE(server.accept());
    std::atomic<bool> done{false};
    // Keeps taking and releasing the list while documents replace it, so reads and updates
    // overlap; the test body reads through the same listener as well.
    std::thread reader([&] {
        while (!done) (void)list_of(listener);
    });
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(server.send(doc("<sources>" + source_xml("s" + std::to_string(i), "10.0.0.1", i, "") + "</sources>")));
    // Every document replaces the whole list, so only the last source, s49, may remain. The states
    // in between are not checked, since a reader may miss any of them.
    EXPECT_TRUE(eventually([&] {
        const listing l = list_of(listener);
        return l.size() == 1 && l[0].first == "s49";
    }));
    // Set only after the final list was seen, so the reader overlaps all the updates; the join
    // must come before the listener goes out of scope.
    done = true;
    reader.join();
}
