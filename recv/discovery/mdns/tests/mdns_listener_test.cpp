// The receiver's listener against a scripted responder on real multicast in
// a namespace of the test's own, with a clock the test can move; and the
// parsing of the configured unicast addresses.
#include "recv/discovery/mdns/mdns_clock.h"
#include "recv/discovery/mdns/mdns_engine.h"
#include "recv/discovery/mdns/mdns_listener.h"
#include "recv/discovery/mdns/unicast_addresses.h"
#include "recv/discovery/mdns/tests/netns.h"
#include "recv/discovery/mdns/tests/responder.h"
#include "recv/discovery/mdns/tests/rfc_decoder.h"
#include "recv/discovery/mdns/tests/wire.h"
#include "runtime/log/log.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <time.h>

namespace Zurudezave::ZAV::Zivurav {
namespace {

using namespace std::chrono_literals;

std::atomic<uint32_t> clock_offset{0};
uint32_t test_clock()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u + 100000u) + clock_offset.load();
}

// Settings from an empty sandbox, never from the machine.
void sandbox_configuration()
{
    struct temp_dir {
        std::string path;
        temp_dir()
        {
            char tmpl[] = "/tmp/zav-mdns-test-XXXXXX";
            const char* d = ::mkdtemp(tmpl);
            path = d ? d : "";
        }
        ~temp_dir()
        {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    };
    static const temp_dir dir;
    Config::layer_sources sources{[](const char*) { return std::optional<std::string>{}; },
                                  platform::registry::store(dir.path + "/registry"), {}, {}};
    Config::configuration::load_global_from(sources);
}

std::vector<source_entry> sources_of(mdns_listener& l)
{
    std::vector<source_entry> out;
    l.get_sources(out);
    return out;
}

// The next query on the group that satisfies pred, decoded by the tests'
// own decoder; nothing within the wait.
template <class Pred>
std::optional<rfc::message> next_query(const netns_test::responder& r, Pred pred, std::chrono::milliseconds wait = 3000ms)
{
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end) {
        const auto bytes = r.receive(100ms);
        if (bytes.empty()) continue;
        auto m = rfc::decode(bytes);
        if (m && (m->flags & 0x8000) == 0 && !m->questions.empty() && pred(*m)) return m;
    }
    return std::nullopt;
}

const std::vector<std::string> service{"_zav", "_tcp", "local"};

wire::bytes goodbye(const std::string& instance)
{
    wire::bytes g = wire::header(0, 0x8400, 0, 1, 0, 0);
    wire::record(g, wire::labels({"_zav", "_tcp", "local"}), 12, 1, 0, wire::labels({instance, "_zav", "_tcp", "local"}));
    return g;
}

TEST(mdns_listener, follows_a_responder_and_expires_its_instances)
{
    ZAV_IN_NETNS();
    sandbox_configuration();
    set_mdns_clock(test_clock);
    netns_test::responder peer(netns_test::addr_b);
    mdns_listener l;

    // The first tick queries: one PTR question for the service, no known
    // answers yet, and the identity option.
    const auto first = next_query(peer, [](const rfc::message& m) { return m.answers.empty(); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, 0);
    EXPECT_EQ(first->questions[0].name, service);
    EXPECT_EQ(first->questions[0].type, 12);
    EXPECT_EQ(first->questions[0].klass, 1);
    ASSERT_EQ(first->additional.size(), 1u);
    EXPECT_EQ(first->additional[0].type, 41);
    ASSERT_EQ(first->additional[0].rdata.size(), 20u);
    EXPECT_EQ(first->additional[0].rdata[0] << 8 | first->additional[0].rdata[1], 5960);

    const uint32_t b_host = ntohl(peer.address());
    ASSERT_TRUE(peer.send(wire::announcement("CAM1", "host-b", b_host, 5961, 120,
                                             {"n=Studio A", "groups=a, \"b,c\"", "discovery=5962", "routing",
                                              "company=Co", "other"},
                                             true).b));
    ASSERT_TRUE(l.update_event().wait_for(3000ms));
    auto list = sources_of(l);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Studio A");
    EXPECT_EQ(list[0].company, "Co");
    EXPECT_EQ(list[0].endpoint_text, std::string(netns_test::addr_b) + ":5961");
    EXPECT_EQ(list[0].connect_address, list[0].endpoint_text);
    EXPECT_EQ(list[0].groups, (std::vector<std::string>{"a", "b,c"}));
    EXPECT_EQ(list[0].discovery_port, 5962);
    EXPECT_TRUE(list[0].routing);
    EXPECT_FALSE(list[0].routing_server);
    EXPECT_TRUE(list[0].valid);
    ASSERT_EQ(list[0].local_addresses.size(), 1u);
    EXPECT_EQ(list[0].local_addresses[0].to_string(), netns_test::addr_b);

    // The change brings a follow-up query soon, carrying the known answer.
    const auto known = next_query(peer, [](const rfc::message& m) { return !m.answers.empty(); }, 2000ms);
    ASSERT_TRUE(known);
    ASSERT_EQ(known->answers.size(), 1u);
    EXPECT_EQ(known->answers[0].name, service);
    EXPECT_EQ(known->answers[0].ptr_target, (std::vector<std::string>{"CAM1", "_zav", "_tcp", "local"}));
    EXPECT_GE(known->answers[0].ttl, 118u);
    EXPECT_LE(known->answers[0].ttl, 120u);

    // A second instance, then new TXT for the first; both are published.
    ASSERT_TRUE(peer.send(wire::announcement("CAM2", "host-b", b_host, 5970, 120, {"n=cam 10"}, true).b));
    ASSERT_TRUE(l.update_event().wait_for(3000ms));
    ASSERT_TRUE(peer.send(wire::announcement("CAM1", "host-b", b_host, 5961, 120, {"n=cam 9"}, true).b));
    ASSERT_TRUE(l.update_event().wait_for(3000ms));
    list = sources_of(l);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "cam 9") << "natural order";
    EXPECT_EQ(list[1].name, "cam 10");

    // Same address and port under a new instance name: the name is replaced.
    ASSERT_TRUE(peer.send(wire::announcement("CAM3", "host-b", b_host, 5970, 120, {"n=renamed"}, true).b));
    ASSERT_TRUE(l.update_event().wait_for(3000ms));
    list = sources_of(l);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].name, "renamed");

    // A goodbye withdraws it.
    ASSERT_TRUE(peer.send(goodbye("CAM3").b));
    ASSERT_TRUE(l.update_event().wait_for(3000ms));
    list = sources_of(l);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "cam 9");

    // Nothing changes, nothing is signalled.
    EXPECT_FALSE(l.update_event().wait_for(300ms));

    // 120 s later without a re-announcement the instance is gone, and a
    // query goes out at the same tick.
    clock_offset.store(120'000);
    ASSERT_TRUE(l.update_event().wait_for(3000ms));
    EXPECT_TRUE(sources_of(l).empty());
    EXPECT_TRUE(next_query(peer, [](const rfc::message& m) { return m.answers.empty(); }, 2000ms));
    EXPECT_EQ(l.query_interval(), 2'100'000u);
    set_mdns_clock(nullptr);
}

// Waits until done() holds, looking again at every change of the published
// list and at least every 20 ms; false when it still does not after the
// bound, which only a heavily loaded machine comes near.
template <typename Done>
bool until(mdns_listener& l, Done done, std::chrono::milliseconds bound = 15s)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        l.update_event().wait_for(20ms);
    }
    return true;
}

// How many published sources have the given name.
std::size_t listed_as(mdns_listener& l, const std::string& name)
{
    const auto list = sources_of(l);
    return std::size_t(std::count_if(list.begin(), list.end(), [&](const source_entry& e) { return e.name == name; }));
}

// Tells when the listener has taken everything a host sent: the host then
// asks for a name of the test's own, and the engine hands on each sender's
// messages in the order they came, a query as a message of its own. What
// the listener refuses in a flood changes nothing else a test can see.
class worked_through : public Utilities::mDNS::mDNS_interface_desc {
public:
    worked_through() { register_listener(); }
    ~worked_through() override { unregister_listener(); }

    uint32_t on_message(const mdns_message* m) override
    {
        if (m && (m->flags & 0x8000) == 0) {
            std::lock_guard<std::mutex> guard(lock_);
            for (const auto& q : m->questions)
                if (q.name.size() == 2 && q.name[1] == "local") seen_.insert(q.name[0]);
        }
        return 2'100'000;
    }

    // Asks from the host, again every half second in case a full queue
    // dropped the query; false when none was handed on within the bound.
    bool after(const netns_test::responder& host, std::chrono::milliseconds bound = 15s)
    {
        const std::string marker = "marker" + std::to_string(++markers_);
        wire::bytes q = wire::header(0, 0, 1, 0, 0, 0);
        q.name({marker, "local"}).u16(16).u16(1);
        const auto end = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < end) {
            if (!host.send(q.b)) return false;
            for (int i = 0; i < 25; ++i) {
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    if (seen_.count(marker)) return true;
                }
                std::this_thread::sleep_for(20ms);
            }
        }
        return false;
    }

private:
    std::mutex lock_;
    std::set<std::string> seen_;
    int markers_ = 0;
};

TEST(mdns_listener, hundreds_of_instances_on_one_address_are_kept)
{
    ZAV_IN_NETNS();
    sandbox_configuration();
    netns_test::responder peer(netns_test::addr_b);
    mdns_listener l;
    const uint32_t b_host = ntohl(peer.address());
    constexpr std::size_t count = 600;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string n = "Studio camera " + std::to_string(i);
        ASSERT_TRUE(peer.send(wire::announcement(n, "host-b", b_host, uint16_t(6000 + i), 120,
                                                 {"n=" + n, "company=Zurudezave", "groups=public", "discovery=5960"},
                                                 true).b));
        if (i % 50 == 49) std::this_thread::sleep_for(20ms);
    }
    std::vector<source_entry> list;
    until(l, [&] { return l.get_sources(list) >= count; });
    EXPECT_EQ(l.get_sources(list), count);
    EXPECT_LE(l.largest_node_bytes(), mdns_listener::max_node_bytes);
}

TEST(mdns_listener, the_table_byte_bound_holds_against_a_flood)
{
    ZAV_IN_NETNS();
    sandbox_configuration();
    set_log_sink([](const char*) {});
    netns_test::responder peer(netns_test::addr_b);
    mdns_listener l;
    worked_through taken;
    const uint32_t b_host = ntohl(peer.address());
    // Instances with long TXT lists, far more than one address may hold.
    const std::string filler(200, 'x');
    auto flood = [&](const std::string& prefix, std::size_t n, std::initializer_list<std::string> txt) {
        for (std::size_t i = 0; i < n; ++i) {
            const uint16_t port = uint16_t(10000 + (prefix == "F" ? 0 : 5000) + i);
            EXPECT_TRUE(peer.send(wire::announcement(prefix + std::to_string(i), "h", b_host, port, 120, txt, true).b));
            if (i % 50 == 49) std::this_thread::sleep_for(20ms);
        }
    };
    flood("F", 800, {filler + "0", filler + "1", filler + "2", filler + "3", filler + "4", filler + "5"});
    ASSERT_TRUE(taken.after(peer));
    const std::size_t kept = l.instance_count();
    EXPECT_GT(kept, 100u);
    EXPECT_LT(kept, 800u);
    EXPECT_LE(l.largest_node_bytes(), mdns_listener::max_node_bytes);
    EXPECT_LE(l.table_bytes(), mdns_listener::max_table_bytes);

    // Withdrawn instances give way to new ones, sent once the withdrawals
    // have been taken: a host's responses within the engine's assembly time
    // make one message, whose announcements are taken before its goodbyes.
    for (std::size_t i = 0; i < 100; ++i) ASSERT_TRUE(peer.send(goodbye("F" + std::to_string(i)).b));
    ASSERT_TRUE(taken.after(peer));
    flood("N", 20, {"n=new"});
    until(l, [&] { return listed_as(l, "new") >= 20; });
    EXPECT_EQ(listed_as(l, "new"), 20u);
    EXPECT_LE(l.largest_node_bytes(), mdns_listener::max_node_bytes);
    set_log_sink(nullptr);
}

// Many instances in one datagram, each on an address of its own (its own A
// record), all announced from the responder's host.
wire::bytes many_addresses(std::size_t first, std::size_t count, uint32_t ttl)
{
    wire::bytes m = wire::header(0, 0x8400, 0, uint16_t(count * 4), 0, 0);
    for (std::size_t i = first; i < first + count; ++i) {
        const std::string n = "flood" + std::to_string(i), host = "fh" + std::to_string(i);
        const wire::bytes target = wire::labels({n, "_zav", "_tcp", "local"});
        wire::record(m, wire::labels({"_zav", "_tcp", "local"}), 12, 1, ttl, target);
        wire::record(m, target, 33, 0x8001, ttl, wire::srv_data(5961, {host, "local"}));
        wire::record(m, target, 16, 0x8001, ttl, wire::txt_data({"n=" + n}));
        wire::record(m, wire::labels({host, "local"}), 1, 0x8001, ttl, wire::a_data(0x0AC80000u + uint32_t(i)));
    }
    return m;
}

TEST(mdns_listener, one_host_announcing_many_addresses_keeps_no_new_source_out)
{
    ZAV_IN_NETNS();
    sandbox_configuration();
    set_log_sink([](const char*) {});
    set_mdns_clock(test_clock);
    netns_test::responder flooder(netns_test::addr_b);
    netns_test::responder newcomer(netns_test::addr_a);
    mdns_listener l;
    worked_through taken;
    constexpr std::size_t flood = 1100, per_datagram = 100;
    for (std::size_t i = 0; i < flood; i += per_datagram) ASSERT_TRUE(flooder.send(many_addresses(i, per_datagram, 120).b));
    ASSERT_TRUE(taken.after(flooder));
    EXPECT_EQ(l.node_count(), mdns_listener::max_nodes_per_sender) << "one host gets a share of the table";

    const uint32_t a_host = ntohl(newcomer.address());
    ASSERT_TRUE(newcomer.send(wire::announcement("NEW", "host-a", a_host, 5961, 120, {"n=newcomer"}, true).b));
    EXPECT_TRUE(until(l, [&] { return listed_as(l, "newcomer") != 0; }, 5s)) << "a new source is listed in its usual time";

    // Withdrawn addresses leave the table (ten of those it kept).
    wire::bytes goodbyes = wire::header(0, 0x8400, 0, 10, 0, 0);
    std::size_t withdrawn = 0;
    for (const auto& e : sources_of(l)) {
        if (e.name.rfind("flood", 0) != 0 || withdrawn == 10) continue;
        wire::record(goodbyes, wire::labels({"_zav", "_tcp", "local"}), 12, 1, 0,
                     wire::labels({e.name, "_zav", "_tcp", "local"}));
        ++withdrawn;
    }
    ASSERT_EQ(withdrawn, 10u);
    ASSERT_TRUE(flooder.send(goodbyes.b));
    until(l, [&] { return l.node_count() <= mdns_listener::max_nodes_per_sender + 1 - 10; });
    EXPECT_EQ(l.node_count(), mdns_listener::max_nodes_per_sender + 1 - 10);

    // And so do expired ones, all of them.
    clock_offset.store(121'000);
    until(l, [&] { return l.node_count() == 0; });
    EXPECT_EQ(l.node_count(), 0u);
    EXPECT_EQ(l.table_bytes(), 0u);
    set_mdns_clock(nullptr);
    set_log_sink(nullptr);
}

TEST(mdns_listener, asks_again_soon_after_a_flood_made_it_drop_announcements)
{
    ZAV_IN_NETNS();
    sandbox_configuration();
    set_log_sink([](const char*) {});
    set_mdns_clock(test_clock);
    netns_test::responder flooder(netns_test::addr_b);
    mdns_listener l;
    worked_through taken;
    const auto any = [](const rfc::message&) { return true; };
    ASSERT_TRUE(next_query(flooder, any)) << "the first query";
    // The host's first addresses change the table, which brings a follow-up
    // query at once; every address past its share is dropped and changes
    // nothing.
    ASSERT_TRUE(flooder.send(many_addresses(0, 100, 120).b));
    ASSERT_TRUE(next_query(flooder, [](const rfc::message& m) { return !m.answers.empty(); }, 2000ms));
    for (std::size_t first = 100; first < 1000; first += 100) ASSERT_TRUE(flooder.send(many_addresses(first, 100, 120).b));
    ASSERT_TRUE(taken.after(flooder));
    EXPECT_EQ(l.node_count(), mdns_listener::max_nodes_per_sender);
    while (next_query(flooder, any, 300ms)) {
    }
    // What was dropped is asked for again 4 s later, not at the next
    // scheduled query 35 minutes away.
    EXPECT_EQ(l.query_interval(), 2'100'000u);
    clock_offset.store(4100);
    EXPECT_TRUE(next_query(flooder, any, 2000ms));
    // And no more often while nothing else is dropped (the query's further
    // packets are passed over first).
    while (next_query(flooder, any, 300ms)) {
    }
    clock_offset.store(8300);
    EXPECT_FALSE(next_query(flooder, any, 500ms));
    set_mdns_clock(nullptr);
    set_log_sink(nullptr);
}

// A listener fed straight through on_message, as the engine hands messages
// on, with an engine that has no interfaces: nothing reaches the network.
// Its socket is still bound to the protocol's port, where a unicast datagram
// meant for another program of the machine can land; the tests that count
// the table's entries exactly run in a namespace of their own.
class direct_listener {
public:
    direct_listener()
    {
        set_log_sink([](const char*) {});
        set_mdns_engine_sources([](std::vector<mdns_adapter>& out) { out.clear(); return true; },
                                [](uint32_t) { return false; });
        l = std::make_unique<mdns_listener>();
    }
    ~direct_listener()
    {
        l.reset();
        set_mdns_engine_sources({}, {});
        set_log_sink(nullptr);
    }
    // One instance on an address of its own, announced by sender.
    void announce(uint32_t sender, uint32_t address, const std::string& name,
                  const std::vector<std::string>& txt = {}, uint16_t port = 5961)
    {
        announce_many(sender, address, {name}, txt, port);
    }
    // Instances on one address, in one message, on ports from first_port up.
    void announce_many(uint32_t sender, uint32_t address, const std::vector<std::string>& names,
                       const std::vector<std::string>& txt, uint16_t first_port = 6000)
    {
        mdns_message m;
        m.source = sender;
        wire::bytes w = wire::header(0, 0x8400, 0, uint16_t(names.size()), 0, uint16_t(2 * names.size() + 1));
        for (const auto& name : names)
            wire::record(w, wire::labels({"_zav", "_tcp", "local"}), 12, 1, 120,
                         wire::labels({name, "_zav", "_tcp", "local"}));
        for (const auto& name : names) {
            const wire::bytes target = wire::labels({name, "_zav", "_tcp", "local"});
            wire::record(w, target, 33, 0x8001, 120, wire::srv_data(uint16_t(first_port + (&name - names.data())), {"host", "local"}));
            wire::bytes txt_data;
            const std::string own = "n=" + name;
            txt_data.u8(uint8_t(own.size())).raw({own.begin(), own.end()});
            for (const auto& t : txt) txt_data.u8(uint8_t(t.size())).raw({t.begin(), t.end()});
            wire::record(w, target, 16, 0x8001, 120, txt_data);
        }
        wire::record(w, wire::labels({"host", "local"}), 1, 0x8001, 120, wire::a_data(address));
        ASSERT_NE(m.parse(w.b.data(), w.size()), mdns_parse::refused);
        m.received = mdns_now_ms();
        l->on_message(&m);
    }
    // The names published once a tick has built the list.
    std::set<std::string> names()
    {
        l->on_message(nullptr);
        std::set<std::string> out;
        for (const auto& e : sources_of(*l)) out.insert(e.name);
        return out;
    }
    bool listed(const std::string& name) { return names().count(name) != 0; }
    static std::size_t with_prefix(const std::set<std::string>& names, const std::string& prefix)
    {
        return std::size_t(std::count_if(names.begin(), names.end(),
                                         [&](const std::string& n) { return n.rfind(prefix, 0) == 0; }));
    }
    std::unique_ptr<mdns_listener> l;
};

TEST(mdns_listener, a_flood_from_many_hosts_within_their_shares_pushes_out_only_its_own_addresses)
{
    ZAV_IN_NETNS();
    // 17 hosts (more than the table holds at 64 each) and 64 hosts (a share
    // of 16 each), every one announcing its 64 addresses over and over; a
    // source listed before the flood refreshes rarely, one more starts
    // half-way through it.
    struct flood_case {
        std::size_t hosts, addresses_each;
    };
    for (const flood_case c : {flood_case{17, mdns_listener::max_nodes_per_sender}, flood_case{64, 32}}) {
        const std::size_t hosts = c.hosts;
        SCOPED_TRACE(hosts);
        direct_listener d;
        const uint32_t real_host = 0x0B000001u, late_host = 0x0B000002u;
        d.announce(real_host, 0x0A640001u, "listed");
        std::this_thread::sleep_for(2ms);
        const std::size_t rounds = c.addresses_each * 3 / 2;
        for (std::size_t r = 0; r < rounds; ++r) {
            if (r == rounds / 2) d.announce(late_host, 0x0A640002u, "late");
            for (std::size_t h = 0; h < hosts; ++h) {
                const std::size_t i = r % c.addresses_each;
                d.announce(0x0C000000u + uint32_t(h), 0x0AC80000u + uint32_t(h << 8) + uint32_t(i),
                           "f" + std::to_string(h) + "-" + std::to_string(i));
            }
            const auto now = d.names();
            EXPECT_TRUE(now.count("listed")) << "round " << r;
            if (r >= rounds / 2) {
                EXPECT_TRUE(now.count("late")) << "round " << r;
            }
        }
        EXPECT_EQ(d.l->node_count(), mdns_listener::max_nodes);
        // The hosts share what is left between them.
        const auto last = d.names();
        const std::size_t share = (mdns_listener::max_nodes - 2) / hosts;
        for (std::size_t h = 0; h < hosts; ++h) {
            const std::size_t held = direct_listener::with_prefix(last, "f" + std::to_string(h) + "-");
            EXPECT_LE(held, std::min(share + 1, mdns_listener::max_nodes_per_sender)) << h;
            EXPECT_GE(held + 1, std::min(share, mdns_listener::max_nodes_per_sender)) << h;
        }
    }
}

TEST(mdns_listener, a_full_table_takes_from_the_host_that_holds_the_most)
{
    ZAV_IN_NETNS();
    direct_listener d;
    // 32 hosts of 32 addresses fill the table; the first address of each is
    // refreshed, so its second is the one it refreshed longest ago.
    constexpr std::size_t hosts = 32, each = mdns_listener::max_nodes / hosts;
    auto host = [](std::size_t h) { return 0x0A000000u + uint32_t(h); };
    auto flood_name = [](std::size_t h, std::size_t i) { return "s" + std::to_string(h) + "-" + std::to_string(i); };
    auto flood_address = [](std::size_t h, std::size_t i) { return 0x0AC80000u + uint32_t(h * 1000 + i); };
    for (std::size_t h = 0; h < hosts; ++h)
        for (std::size_t i = 0; i < each; ++i) d.announce(host(h), flood_address(h, i), flood_name(h, i));
    ASSERT_EQ(d.l->node_count(), mdns_listener::max_nodes);
    std::this_thread::sleep_for(3ms);
    for (std::size_t h = 0; h < hosts; ++h) d.announce(host(h), flood_address(h, 0), flood_name(h, 0));
    auto held = [](const std::set<std::string>& names, std::size_t h) {
        return direct_listener::with_prefix(names, "s" + std::to_string(h) + "-");
    };

    // A host that holds as much as any other gives up its own oldest
    // address for a new one of its own.
    d.announce(host(7), 0x0AFE0000u, "own");
    auto now = d.names();
    EXPECT_TRUE(now.count("own"));
    EXPECT_FALSE(now.count(flood_name(7, 1)));
    EXPECT_EQ(held(now, 7), each - 1);
    for (std::size_t h = 0; h < hosts; ++h) {
        if (h != 7) {
            EXPECT_EQ(held(now, h), each) << h;
        }
    }

    // New hosts take the places of addresses of the hosts that hold the
    // most, one host after another, and never of each other.
    std::vector<std::string> newcomers;
    for (std::size_t n = 0; n < hosts; ++n) {
        newcomers.push_back("new" + std::to_string(n));
        d.announce(0x0B000000u + uint32_t(n), 0x0AFF0000u + uint32_t(n), newcomers.back());
        EXPECT_EQ(d.l->node_count(), mdns_listener::max_nodes);
        now = d.names();
        for (const auto& name : newcomers) EXPECT_TRUE(now.count(name)) << name << " after " << n;
        EXPECT_TRUE(now.count("own"));
    }
    // Every flood host gave up one address (host 7 one more, its own, for
    // "own"), its oldest.
    now = d.names();
    for (std::size_t h = 0; h < hosts; ++h) {
        EXPECT_EQ(held(now, h), h == 7 ? each - 2 : each - 1) << h;
        EXPECT_TRUE(now.count(flood_name(h, 0))) << h;
    }
}

TEST(mdns_listener, a_table_full_in_bytes_takes_from_the_host_that_holds_the_most_bytes)
{
    ZAV_IN_NETNS();
    direct_listener d;
    d.announce(0x0B000001u, 0x0A640001u, "listed");
    // One host fills the table's bytes with a few addresses of large TXT
    // lists (about 600 KiB each), far fewer than its share of addresses.
    const std::string filler(250, 'x');
    const std::vector<std::string> fat{filler, filler + "1", filler + "2", filler + "3", filler + "4",
                                       filler + "5", filler + "6", filler + "7"};
    std::vector<std::string> names;
    for (int i = 0; i < 250; ++i) names.push_back("fat" + std::to_string(i));
    for (uint32_t a = 0; a < 40; ++a) d.announce_many(0x0C000001u, 0x0AC80000u + a, names, fat);
    EXPECT_LT(d.l->node_count(), std::size_t(40));
    EXPECT_GT(d.l->table_bytes(), mdns_listener::max_table_bytes - mdns_listener::max_node_bytes);
    EXPECT_LE(d.l->table_bytes(), mdns_listener::max_table_bytes);
    EXPECT_TRUE(d.listed("listed"));

    // A new host's address, and a second source on the listed host's
    // address, push out the large host's bytes, not each other.
    d.announce(0x0B000002u, 0x0A640002u, "late");
    d.announce(0x0B000001u, 0x0A640001u, "second", fat, 5962);
    const auto now = d.names();
    EXPECT_TRUE(now.count("listed"));
    EXPECT_TRUE(now.count("late"));
    EXPECT_TRUE(now.count("second"));
    EXPECT_LE(d.l->table_bytes(), mdns_listener::max_table_bytes);
}

TEST(mdns_listener, hears_no_group_that_another_socket_of_the_machine_joined)
{
    // A listener told of no interfaces joins no group; a peer's socket on
    // the same machine that joined the group on one of its interfaces must
    // not make the listener hear that interface's announcements.
    ZAV_IN_NETNS();
    direct_listener d;
    netns_test::responder peer(netns_test::addr_b);
    ASSERT_TRUE(peer.send(many_addresses(0, 4, 120).b));
    ASSERT_FALSE(peer.receive(1000ms).empty()) << "the peer's own socket hears the group";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(d.l->node_count(), 0u);
    EXPECT_TRUE(d.names().empty());
}

TEST(mdns_listener, a_known_answer_query_leaves_out_names_that_cannot_be_written)
{
    ZAV_IN_NETNS();
    sandbox_configuration();
    netns_test::responder peer(netns_test::addr_b);
    mdns_listener l;
    // Built by hand: the parser would refuse such names, but a listener must
    // not rely on that.
    mdns_message m;
    m.flags = 0x8400;
    m.source = peer.address();
    const mdns_name service_name{"_zav", "_tcp", "local"};
    mdns_name wide_label{std::string(300, 'w'), "_zav", "_tcp", "local"};
    mdns_name many_labels(200, std::string(50, 'm'));
    const mdns_name good{"GOOD", "_zav", "_tcp", "local"};
    uint16_t port = 7000;
    for (const mdns_name& inst : {wide_label, many_labels, good}) {
        m.answers.push_back({service_name, mdns_type::ptr, 120, inst});
        m.services.push_back({inst, port++, {"host-b", "local"}});
    }
    m.addresses.push_back({{"host-b", "local"}, ntohl(peer.address())});
    l.on_message(&m);
    EXPECT_EQ(l.instance_count(), 3u);

    // The follow-up query carries the one instance that can be written, and
    // decodes as a whole.
    const auto known = next_query(peer, [](const rfc::message& q) { return !q.answers.empty(); }, 2000ms);
    ASSERT_TRUE(known);
    ASSERT_EQ(known->answers.size(), 1u);
    EXPECT_EQ(known->answers[0].ptr_target, (std::vector<std::string>{"GOOD", "_zav", "_tcp", "local"}));
    EXPECT_EQ(known->questions.size(), 1u);
    ASSERT_EQ(known->additional.size(), 1u);
    EXPECT_EQ(known->additional[0].type, 41);
}

// A host of "zav.networks.ips" that serves one service-list document.
class list_server {
public:
    explicit list_server(std::string document) : document_(std::move(document))
    {
        if (::pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at);
        socklen_t len = sizeof at;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &len);
        port_ = ntohs(at.sin_port);
        ::listen(fd_, 4);
        thread_ = std::thread([this] {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            ::send(c, document_.c_str(), document_.size() + 1, MSG_NOSIGNAL);  // with its NUL
            pollfd q{stop_[0], POLLIN, 0};
            ::poll(&q, 1, 5000);  // keep the connection until the test ends
            ::close(c);
        });
    }
    ~list_server()
    {
        const char x = 1;
        [[maybe_unused]] ssize_t w = ::write(stop_[1], &x, 1);
        thread_.join();
        ::close(fd_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    uint16_t port() const { return port_; }

private:
    std::string document_;
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread thread_;
};

TEST(mdns_listener, publishes_the_sources_of_configured_unicast_addresses)
{
    ZAV_IN_NETNS();
    sandbox_configuration();
    list_server server(R"(<zav_service_list><service name="CAM U" port="5999"/></zav_service_list>)");
    const std::string ips = " 127.0.0.1:" + std::to_string(server.port()) + ",127.0.0.1:" + std::to_string(server.port()) +
                            ",127.0.0.1:";
    std::shared_ptr<Config::configuration> config(
        Config::configuration::from_json(("{\"zav.networks.ips\": \"" + ips + "\"}").c_str()));
    ASSERT_TRUE(config);
    mdns_listener l(config);
    EXPECT_EQ(l.reader_count(), 2u) << "one reader per distinct address and port";
    std::vector<source_entry> list;
    until(l, [&] { return l.get_sources(list) != 0; });
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "CAM U");
    EXPECT_EQ(list[0].endpoint_text, "127.0.0.1:5999");
    EXPECT_EQ(list[0].discovery_port, server.port());
}

TEST(unicast_addresses, parsing)
{
    const ipv4_name_resolver resolver = [](const std::string& host, in_addr& out) {
        if (host != "studio.example") return false;
        inet_pton(AF_INET, "10.0.0.20", &out);
        return true;
    };
    auto text = [](const std::vector<unicast_address>& v) {
        std::string s;
        for (const auto& u : v) {
            char b[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &u.address, b, sizeof b);
            s += std::string(b) + ":" + std::to_string(u.port) + " ";
        }
        return s;
    };
    struct row {
        const char* in;
        const char* out;
    } rows[] = {
        {" 10.0.0.9,10.0.0.9:5960,studio.example:", "10.0.0.9:5960 10.0.0.20:5960 "},
        {"10.0.0.1:7000,10.0.0.2,10.0.0.1:6000,,10.0.0.1", "10.0.0.1:5960 10.0.0.1:6000 10.0.0.1:7000 10.0.0.2:5960 "},
        {"nowhere.invalid,255.255.255.255,10.0.0.3:0,10.0.0.3:70000,10.0.0.3:x", ""},
        {"", ""},
    };
    for (const row& r : rows) EXPECT_EQ(text(parse_unicast_addresses(r.in, resolver)), r.out) << r.in;
}

}  // namespace
}  // namespace Zurudezave::ZAV::Zivurav
