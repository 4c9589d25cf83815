// The response cache: merging, replacing and expiring instance sets, and
// its bounds.
#include "recv/discovery/mdns/response_cache.h"
#include "recv/discovery/mdns/tests/wire.h"

#include <gtest/gtest.h>

namespace Zurudezave::ZAV::Zivurav {
namespace {

// A parsed response as the worker offers it: received when it was parsed.
mdns_message response(const wire::bytes& w, uint32_t source, uint32_t received = 1)
{
    mdns_message m;
    m.parse(w.b.data(), w.size());
    m.source = source;
    m.received = received;
    return m;
}

mdns_message announce(const std::string& inst, uint16_t port, uint32_t ttl, uint32_t source = 0x0100000A,
                      uint32_t received = 1000)
{
    return response(wire::announcement(inst, "host-" + inst, 0x0A000001, port, ttl, {"n=" + inst}, true), source, received);
}

std::vector<std::string> instances(const mdns_message& m)
{
    std::vector<std::string> out;
    for (const auto& a : m.answers) out.push_back(a.target.empty() ? "" : a.target.front());
    return out;
}

TEST(response_cache, merge_replaces_same_port_appends_new_port_and_marks_goodbyes)
{
    response_cache c;
    EXPECT_FALSE(c.offer(announce("A", 5961, 1), 100)) << "a new responder's TTL-1 answer is not cached";
    EXPECT_TRUE(c.messages().empty());

    ASSERT_TRUE(c.offer(announce("A", 5961, 120), 100));
    ASSERT_EQ(c.messages().size(), 1u);

    // A new instance name on the same port replaces the set.
    EXPECT_TRUE(c.offer(announce("A2", 5961, 120), 200));
    ASSERT_EQ(c.messages().size(), 1u);
    EXPECT_EQ(instances(*c.messages()[0]), std::vector<std::string>{"A2"});
    EXPECT_EQ(c.messages()[0]->texts[0].strings, std::vector<std::string>{"n=A2"});
    EXPECT_EQ(c.messages()[0]->received, 200u);

    // Another port of the same responder is appended to the same message.
    EXPECT_TRUE(c.offer(announce("B", 5962, 120), 300));
    ASSERT_EQ(c.messages().size(), 1u);
    EXPECT_EQ(instances(*c.messages()[0]), (std::vector<std::string>{"A2", "B"}));

    // A bare goodbye for B overwrites its PTR with TTL 0.
    wire::bytes g = wire::header(0, 0x8400, 0, 1, 0, 0);
    wire::record(g, wire::labels({"_zav", "_tcp", "local"}), 12, 1, 0, wire::labels({"B", "_zav", "_tcp", "local"}));
    EXPECT_TRUE(c.offer(response(g, 0x0100000A), 400));
    EXPECT_EQ(c.messages()[0]->answers[1].ttl, 0u);

    // Another responder gets its own message; non-service responses and
    // queries are ignored.
    EXPECT_TRUE(c.offer(announce("C", 5961, 120, 0x0200000A), 500));
    EXPECT_EQ(c.messages().size(), 2u);
    mdns_message q = announce("D", 1, 120, 0x0300000A);
    q.flags = 0;
    EXPECT_FALSE(c.offer(q, 500));
    mdns_message other = response(wire::announcement("D", "h", 1, 1, 120, {}), 0x0300000A);
    other.answers[0].name = {"_other", "_tcp", "local"};
    EXPECT_FALSE(c.offer(other, 500));
    EXPECT_EQ(c.messages().size(), 2u);
}

TEST(response_cache, expiry_removes_lined_up_sets_after_their_ttl)
{
    response_cache c;
    ASSERT_TRUE(c.offer(announce("A", 1, 10), 1000));
    ASSERT_TRUE(c.offer(announce("B", 2, 100), 1000));
    c.expire(1000 + 10000);
    EXPECT_EQ(instances(*c.messages()[0]), (std::vector<std::string>{"A", "B"})) << "not yet past 10 s";
    c.expire(1000 + 10001);
    EXPECT_EQ(instances(*c.messages()[0]), std::vector<std::string>{"B"});
    EXPECT_EQ(c.messages()[0]->services.size(), 1u);
    EXPECT_EQ(c.messages()[0]->addresses.size(), 1u);
    EXPECT_EQ(c.messages()[0]->texts.size(), 1u);
    c.expire(1000 + 100001);
    EXPECT_TRUE(c.messages()[0]->answers.empty());
    EXPECT_EQ(c.messages().size(), 1u) << "the entry stays, only its records go";

    // Sets that do not line up at one index are never removed.
    mdns_message m = announce("X", 1, 1, 0x0500000A);
    m.answers[0].ttl = 5;
    m.texts[0].name = {"Y"};
    response_cache d;
    ASSERT_TRUE(d.offer(m, 0));
    d.expire(60000);
    EXPECT_EQ(d.messages()[0]->answers.size(), 1u);

    // The clock wraps: a set cached just before the wrap expires after it.
    response_cache w;
    ASSERT_TRUE(w.offer(announce("W", 1, 2, 9, 0xFFFFFF00u), 0xFFFFFF00u));
    w.expire(0xFFFFFF00u + 1000u);
    EXPECT_EQ(w.messages()[0]->answers.size(), 1u);
    w.expire(0xFFFFFF00u + 3000u);
    EXPECT_TRUE(w.messages()[0]->answers.empty());
}

TEST(response_cache, is_bounded_per_responder_and_in_total)
{
    // Responses the merge cannot place (no SRV) add a copy each; the copies
    // stop at the bound.
    auto unplaceable = [](uint32_t source) {
        wire::bytes w = wire::header(0, 0x8400, 0, 1, 0, 0);
        wire::record(w, wire::labels({"_zav", "_tcp", "local"}), 12, 1, 120, wire::labels({"P", "_zav", "_tcp", "local"}));
        return response(w, source);
    };
    response_cache c;
    for (int i = 0; i < 50; ++i) c.offer(unplaceable(7), 1);
    EXPECT_EQ(c.messages().size(), response_cache::max_per_source);
    for (uint32_t s = 100; s < 100 + 2 * response_cache::max_messages; ++s) c.offer(unplaceable(s), 1);
    EXPECT_EQ(c.messages().size(), response_cache::max_messages);

    // Appends to one message stop at the message bound too.
    response_cache one;
    ASSERT_TRUE(one.offer(announce("I0", 1, 120), 0));
    for (int port = 2; port < 3000; ++port) one.offer(announce("I" + std::to_string(port), uint16_t(port), 120), 0);
    EXPECT_LE(one.messages()[0]->record_count(), max_message_records);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Zivurav
