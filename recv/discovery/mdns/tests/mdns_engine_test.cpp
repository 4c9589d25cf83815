// The engine on real multicast inside a namespace of the test's own: shared
// lifetime, delivery, cached replay, assembly of truncated queries, the
// header checks, idle ticks and the interface table.
#include "recv/discovery/mdns/mdns_engine.h"
#include "recv/discovery/mdns/tests/crafted.h"
#include "recv/discovery/mdns/tests/heap_counter.h"
#include "recv/discovery/mdns/tests/netns.h"
#include "recv/discovery/mdns/tests/responder.h"
#include "recv/discovery/mdns/tests/wire.h"
#include "runtime/log/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Zurudezave::ZAV::Zivurav {
namespace {

using namespace std::chrono_literals;

// A listener that keeps a copy of every message it is handed.
class probe : public Utilities::mDNS::mDNS_interface_desc {
public:
    probe() { register_listener(); }
    ~probe() override { unregister_listener(); }

    uint32_t on_message(const mdns_message* m) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!m) ++ticks_;
        else messages_.push_back(*m);
        cv_.notify_all();
        return 2'100'000;
    }

    // Waits until some message satisfies pred; true when one did. The wait is
    // long because the sanitizer builds on a busy machine take seconds over
    // the costly datagrams of the hostile tests; a passing wait ends early.
    template <class Pred>
    bool wait_for(Pred pred, std::chrono::milliseconds wait = 10000ms)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, wait, [&] { return std::any_of(messages_.begin(), messages_.end(), pred); });
    }
    template <class Pred>
    std::size_t count(Pred pred)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::size_t(std::count_if(messages_.begin(), messages_.end(), pred));
    }
    uint64_t ticks()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return ticks_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<mdns_message> messages_;
    uint64_t ticks_ = 0;
};

auto announces(const std::string& instance)
{
    return [instance](const mdns_message& m) {
        return m.is_service_response() &&
               std::any_of(m.answers.begin(), m.answers.end(), [&](const mdns_answer& a) {
                   return a.type == mdns_type::ptr && first_label_is(a.target, instance);
               });
    };
}

TEST(mdns_engine, listeners_share_one_engine_and_late_ones_get_the_cache)
{
    ZAV_IN_NETNS();
    netns_test::responder peer(netns_test::addr_b);
    auto first = std::make_unique<probe>();
    ASSERT_TRUE(mdns_engine_running());
    auto second = std::make_unique<probe>();

    ASSERT_TRUE(peer.send(wire::announcement("CAM1", "host-b", 0x0AE70101, 5961, 120, {"n=Cam"}, true).b));
    EXPECT_TRUE(first->wait_for(announces("CAM1"))) << "both listeners see the announcement";
    EXPECT_TRUE(second->wait_for(announces("CAM1")));
    const auto at_first = [](const mdns_message& m) { return m.source != 0 && m.received != 0; };
    EXPECT_TRUE(first->wait_for(at_first, 10ms));

    // A listener that comes later gets the cached response without new
    // traffic, and so do the ones already there.
    first->clear();
    auto late = std::make_unique<probe>();
    EXPECT_TRUE(late->wait_for(announces("CAM1")));
    EXPECT_TRUE(first->wait_for(announces("CAM1")));

    first.reset();
    EXPECT_TRUE(mdns_engine_running()) << "the first one leaving keeps the engine";
    late.reset();
    second.reset();
    EXPECT_FALSE(mdns_engine_running()) << "the last one leaving stops it";
}

TEST(mdns_engine, header_checks_and_assembly_of_truncated_queries)
{
    ZAV_IN_NETNS();
    netns_test::responder peer(netns_test::addr_b);
    probe p;

    // Not authoritative, and a non-zero identifier: never delivered.
    wire::bytes non_aa = wire::announcement("BAD1", "h", 0x0AE70101, 1, 120, {}, true);
    non_aa.patch16(2, 0x8000);
    wire::bytes with_id = wire::announcement("BAD2", "h", 0x0AE70101, 1, 120, {}, true);
    with_id.patch16(0, 7);
    ASSERT_TRUE(peer.send(non_aa.b));
    ASSERT_TRUE(peer.send(with_id.b));
    ASSERT_TRUE(peer.send({}));  // an empty datagram does not stop the receive side

    // A query with TC set and its continuation arrive as one message.
    wire::bytes q1 = wire::header(0, 0x0200, 1, 0, 0, 0);
    q1.name({"part1", "local"}).u16(12).u16(1);
    wire::bytes q2 = wire::header(0, 0x0000, 1, 0, 0, 0);
    q2.name({"part2", "local"}).u16(12).u16(1);
    ASSERT_TRUE(peer.send(q1.b));
    ASSERT_TRUE(peer.send(q2.b));
    ASSERT_TRUE(peer.send(wire::announcement("GOOD", "h", 0x0AE70101, 1, 120, {}, true).b));

    const auto both_parts = [](const mdns_message& m) {
        auto has = [&](const char* l) {
            return std::any_of(m.questions.begin(), m.questions.end(), [&](const mdns_question& q) { return first_label_is(q.name, l); });
        };
        return has("part1") && has("part2");
    };
    EXPECT_TRUE(p.wait_for(both_parts));
    EXPECT_TRUE(p.wait_for(announces("GOOD")));
    EXPECT_EQ(p.count(announces("BAD1")), 0u);
    EXPECT_EQ(p.count(announces("BAD2")), 0u);

    // Quiet network: still called about every 10 ms although it asks for
    // 2,100,000 ms. Ten calls within seconds show it; a loaded machine (the
    // thread checker's build in parallel runs) may take longer than 100 ms.
    const uint64_t before = p.ticks();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (p.ticks() - before < 10 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_GE(p.ticks() - before, 10u);
}

TEST(mdns_engine, hostile_datagrams_are_dropped_or_bounded_and_traffic_goes_on)
{
    ZAV_IN_NETNS();
    set_log_sink([](const char*) {});
    netns_test::responder peer(netns_test::addr_b);
    probe p;
    const auto long_label = [](const mdns_message& m) {
        auto big = [](const mdns_name& n) {
            return std::any_of(n.begin(), n.end(), [](const mdns_label& l) { return l.size() > max_label_bytes; });
        };
        return std::any_of(m.questions.begin(), m.questions.end(), [&](const mdns_question& q) { return big(q.name); }) ||
               std::any_of(m.answers.begin(), m.answers.end(), [&](const mdns_answer& a) { return big(a.name); });
    };
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(peer.send(crafted::looping_query().b));
        ASSERT_TRUE(peer.send(crafted::looping_response().b));
        ASSERT_TRUE(peer.send(crafted::costly_query().b));
        ASSERT_TRUE(peer.send(crafted::costly_response().b));
    }
    ASSERT_TRUE(peer.send(wire::announcement("AFTER", "h", 0x0AE70101, 1, 120, {}, true).b));
    EXPECT_TRUE(p.wait_for(announces("AFTER")));
    EXPECT_EQ(p.count(long_label), 0u) << "labels over 63 bytes never reach a listener";
    EXPECT_EQ(p.count([](const mdns_message& m) { return m.byte_size() > max_message_bytes; }), 0u);
    EXPECT_GE(p.count([](const mdns_message& m) { return m.questions.size() > 100; }), 1u)
        << "costly but legal queries are still delivered, within their bound";
    set_log_sink(nullptr);
}

TEST(mdns_engine, the_worker_survives_running_out_of_memory)
{
    ZAV_IN_NETNS();
    std::mutex mutex;
    std::condition_variable cv;
    bool out_of_memory = false;
    struct sink_reset {
        ~sink_reset() { set_log_sink(nullptr); }
    } reset;
    set_log_sink([&](const char* line) {
        if (std::string(line).find("Out of memory") == std::string::npos) return;
        std::lock_guard<std::mutex> lock(mutex);
        out_of_memory = true;
        cv.notify_all();
    });
    netns_test::responder peer(netns_test::addr_b);
    probe p;
    // 511 questions: the list grows into a 16 KiB block, which the heap refuses.
    wire::bytes q = wire::header(0, 0, 511, 0, 0, 0);
    q.name({"q", "local"}).u16(12).u16(1);
    for (int i = 1; i < 511; ++i) q.u16(0xC000 | 12).u16(12).u16(1);
    heap_counter::fail_from(16384);
    ASSERT_TRUE(peer.send(q.b));
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(cv.wait_for(lock, 3000ms, [&] { return out_of_memory; }));
    }
    heap_counter::fail_from(0);
    ASSERT_TRUE(peer.send(wire::announcement("AFTER", "h", 0x0AE70101, 1, 120, {}, true).b));
    EXPECT_TRUE(p.wait_for(announces("AFTER")));
    set_log_sink(nullptr);
}

TEST(mdns_interface_table, scan_rules)
{
    ZAV_IN_NETNS();
    in_addr a{}, a2{}, b{};
    inet_pton(AF_INET, netns_test::addr_a, &a);
    inet_pton(AF_INET, "10.231.0.7", &a2);  // same subnet as a
    inet_pton(AF_INET, netns_test::addr_b, &b);
    std::vector<mdns_adapter> adapters;
    bool fail_query = false;
    int probes = 0;
    std::vector<uint32_t> answering;
    mdns_interface_table t(
        [&](std::vector<mdns_adapter>& out) {
            out = adapters;
            return !fail_query;
        },
        [&](uint32_t g) {
            ++probes;
            return std::find(answering.begin(), answering.end(), g) != answering.end();
        },
        0);
    const std::atomic<bool> running{false};
    auto adapter = [](uint8_t mac, std::vector<in_addr> addrs, uint32_t gateway = 0, bool up = true) {
        mdns_adapter x;
        x.up = up;
        x.ipv4_enabled = true;
        x.physical_address = {2, 0, 0, 0, 0, mac};
        x.gateway = gateway;
        for (auto& i : addrs) x.unicast.push_back({i.s_addr, 24});
        return x;
    };

    // No usable adapter: the loopback entry is enabled and joined.
    const int rs = ::socket(AF_INET, SOCK_DGRAM, 0);
    bool joined = false;
    t.scan(rs, &joined, running);
    auto s = t.snapshot();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].address, htonl(0x7F000001));
    EXPECT_EQ(s[0].disabled, 0);
    EXPECT_EQ(s[0].joined, 1);
    EXPECT_TRUE(joined);

    // Two adapters on one subnet, one on another; the first has two
    // addresses and is used with the last one.
    adapters = {adapter(1, {b, a}, a.s_addr), adapter(2, {a2}), adapter(3, {b}, b.s_addr)};
    answering = {a.s_addr};
    joined = false;
    t.scan(rs, &joined, running);
    s = t.snapshot();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].disabled, 1) << "loopback gives way to a usable adapter";
    EXPECT_EQ(s[0].joined, 1) << "its membership stays";
    EXPECT_EQ(s[1].address, a.s_addr);
    EXPECT_EQ(s[1].disabled, 0);
    EXPECT_EQ(s[2].disabled, 1) << "second on the same subnet";
    EXPECT_EQ(s[2].joined, 0);
    EXPECT_EQ(s[3].disabled, 0);
    EXPECT_TRUE(joined);
    EXPECT_EQ(s[1].probe_pending, 0) << "the answering gateway";
    EXPECT_EQ(s[3].probe_pending, 1);
    EXPECT_GE(s[1].send_socket, 0);

    // The answered gateway is not probed again; the silent one is, each scan.
    probes = 0;
    t.scan(rs, nullptr, running);
    EXPECT_EQ(probes, 1);

    // A live adapter's address change is not noticed; one going down loses
    // its entry and coming back gets a new one, joined again.
    adapters[0] = adapter(1, {a2});
    adapters[2].up = false;
    t.scan(rs, nullptr, running);
    s = t.snapshot();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1].address, a.s_addr);
    adapters[2].up = true;
    joined = false;
    t.scan(rs, &joined, running);
    s = t.snapshot();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[3].joined, 1);
    EXPECT_TRUE(joined);

    // A failed query leaves the table; a stop request or a scan within the
    // interval does nothing.
    fail_query = true;
    t.scan(rs, nullptr, running);
    EXPECT_EQ(t.snapshot().size(), 4u);
    fail_query = false;
    adapters.clear();
    const std::atomic<bool> stopping{true};
    t.scan(rs, nullptr, stopping);
    EXPECT_EQ(t.snapshot().size(), 4u);

    mdns_interface_table slow([&](std::vector<mdns_adapter>& out) { out = adapters; return true; }, {},
                              mdns_interface_table::default_scan_interval_ns);
    slow.scan(-1, nullptr, running);
    adapters = {adapter(9, {b})};
    slow.scan(-1, nullptr, running);
    EXPECT_EQ(slow.snapshot().size(), 1u) << "within 10 s of the last scan";
    ::close(rs);

    // The real echo probe: an address of the namespace answers.
    EXPECT_TRUE(icmp_gateway_probe(a.s_addr));
}

}  // namespace
}  // namespace Zurudezave::ZAV::Zivurav
