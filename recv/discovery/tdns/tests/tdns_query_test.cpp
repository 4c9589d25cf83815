// Server documents applied to one server's source list.
#include "recv/discovery/tdns/tdns_query.h"
#include "runtime/log/log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using Zurudezave::ZAV::tDNS::client;
using Zurudezave::ZAV::tDNS::discovery_source;

namespace {

// Address and port are strings so that tests can write values that do not parse. Nothing is
// escaped, so names must be free of markup.
std::string source_xml(const std::string& name, const std::string& address = "10.0.0.1", const std::string& port = "5961",
                       const std::string& groups = "<groups><group>public</group></groups>")
{
    return "<source><name>" + name + "</name><address>" + address + "</address><port>" + port + "</port>" + groups +
           "</source>";
}

// The notify callback captures this, so a fixture must stay where it was built. A plain int is
// enough for the count because the tests call on_text directly and read the count after it
// returns.
struct fixture {
    client::query query;
    int notified = 0;
    fixture() { query.set_notify([this] { ++notified; }); }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const discovery_source& s : query.snapshot()) out.push_back(s.name);
        return out;
    }
};

}  // namespace

TEST(tdns_query, reads_every_field_of_a_source)
{
    fixture f;
    // Packs the odd cases into one source: a scoped IPv6 address, a port above 16 bits, an empty
    // group between two real ones and an escaped ampersand.
    f.query.on_text("<sources><source><name>CAM 1</name><address>fe80::1%7</address><port>70000</port>"
                    "<groups><group>a</group><group></group><group>B</group></groups>"
                    "<metadata>m&amp;d</metadata></source></sources>");
    const std::vector<discovery_source> list = f.query.snapshot();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "CAM 1");
    ASSERT_TRUE(list[0].address.is_v6());
    EXPECT_EQ(list[0].address.to_v6().scope_id(), 7u);
    // The port is kept modulo 65536 instead of being refused: 70000 becomes 4464.
    EXPECT_EQ(list[0].port, 70000 % 65536);
    EXPECT_EQ(list[0].groups, (std::vector<std::string>{"a", "B"}));
    EXPECT_EQ(list[0].metadata, "m&d");
    EXPECT_EQ(f.notified, 1);
}

TEST(tdns_query, sources_add_and_remove_follow_the_server)
{
    fixture f;
    // The third source has a port but no name and is skipped without ending the document, so the
    // second "two" after it still arrives.
    f.query.on_text(("<sources>" + source_xml("one") + source_xml("two") + "<source><port>1</port></source>" +
                     source_xml("two") + "</sources>").c_str());
    EXPECT_EQ(f.names(), (std::vector<std::string>{"one", "two", "two"})) << "nameless dropped, repeats kept";

    // An add takes out the existing source of that name and appends the new one, so "one" moves
    // from the front to the back with its new address.
    f.query.on_text(("<add_source>" + source_xml("one", "10.0.0.9") + "</add_source>").c_str());
    EXPECT_EQ(f.names(), (std::vector<std::string>{"two", "two", "one"}));
    EXPECT_EQ(f.query.snapshot().back().address.to_string(), "10.0.0.9");

    f.query.on_text("<REMOVE_Source><source><name>two</name></source></REMOVE_Source>");
    EXPECT_EQ(f.names(), (std::vector<std::string>{"two", "one"})) << "the first of that name goes";

    f.query.on_text("<Sources>" "</Sources>");
    EXPECT_TRUE(f.names().empty()) << "root names are compared without case";
    // One notification for each of the four documents, however many sources it carried.
    EXPECT_EQ(f.notified, 4);
}

TEST(tdns_query, documents_that_change_nothing)
{
    struct row {
        const char* what;
        std::string text;
        int notified;  // 1 when notify still runs
    };
    // A document that parses notifies even when its root is unknown; one refused by the parser or
    // lacking a root does not. Child names, unlike root names, are compared with case, so "Source"
    // is not read as a source.
    const std::vector<row> rows = {
        {"a root named source is not sources", "<source><name>x</name></source>", 1},
        {"an unknown root", "<hello/>", 1},
        {"malformed XML", "<sources><source>", 0},
        {"no root element", "", 0},
        {"stray brackets", std::string(2000, '<'), 0},
        {"child elements of another name", "<sources><Source><name>x</name></Source></sources>", 1},
    };
    for (const row& r : rows) {
        fixture f;
        f.query.on_text(("<sources>" + source_xml("kept") + "</sources>").c_str());
        // Discards the notification from the seeding document, so only the row's own text is
        // counted.
        f.notified = 0;
        f.query.on_text(r.text.c_str());
        // Two rows start with "<sources>", but the malformed one never reaches the list. Only the
        // row that also notifies replaces the list, here with an empty one.
        const bool clears = r.text.rfind("<sources>", 0) == 0 && r.notified;
        EXPECT_EQ(f.names(), clears ? std::vector<std::string>{} : std::vector<std::string>{"kept"}) << r.what;
        EXPECT_EQ(f.notified, r.notified) << r.what;
    }
    fixture deep;
    std::string nested;
    for (int i = 0; i < 5000; ++i) nested += "<a>";
    deep.query.on_text(nested.c_str());  // refused before the recursive parser sees it
    EXPECT_EQ(deep.notified, 0);
}

TEST(tdns_query, a_bad_address_or_port_abandons_the_rest_of_the_document)
{
    // An unresolved name, an octet above 255, a port without a leading digit, and a port one above
    // the largest 32-bit int.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"host.example", "5961"}, {"10.0.0.256", "5961"}, {"10.0.0.1", "x12"}, {"10.0.0.1", "2147483648"}};
    for (const auto& [address, port] : bad) {
        fixture f;
        // Sources are applied one by one: "a" is already in the list when "b" fails, and "c" is
        // never read. The early exit also skips the notification, although the list has changed.
        f.query.on_text(("<sources>" + source_xml("a") + source_xml("b", address, port) + source_xml("c") + "</sources>").c_str());
        EXPECT_EQ(f.names(), std::vector<std::string>{"a"}) << address << " " << port;
        EXPECT_EQ(f.notified, 0);
    }
    fixture f;
    // Reading skips the blanks, takes the sign and stops at "t", giving -1, which wraps to 65535.
    f.query.on_text(("<sources>" + source_xml("a", "10.0.0.1", "  -1tail") + "</sources>").c_str());
    ASSERT_EQ(f.query.snapshot().size(), 1u);
    EXPECT_EQ(f.query.snapshot()[0].port, 65535) << "a sign and blanks may precede the number; kept modulo 65536";
}

TEST(tdns_query, lists_past_their_bounds_are_dropped_and_logged)
{
    // Guards the collected lines in case the sink is called from another thread.
    std::mutex m;
    std::vector<std::string> lines;
    Zurudezave::ZAV::Zivurav::set_log_sink([&](const char* line) {
        std::lock_guard g(m);
        lines.emplace_back(line);
    });
    fixture f;
    f.query.on_text(("<sources>" + source_xml("kept") + "</sources>").c_str());
    f.notified = 0;

    std::string many = "<sources>";
    // The <= writes one source more than the bound. The whole document is then dropped, leaving
    // "kept" in place instead of a cut-off list.
    for (size_t i = 0; i <= client::query::max_sources; ++i) many += "<source><name>s</name></source>";
    many += "</sources>";
    f.query.on_text(many.c_str());
    EXPECT_EQ(f.names(), std::vector<std::string>{"kept"});

    std::string groups = "<groups>";
    // Again one past the bound, this time in the groups of a single source, which makes the add
    // fail as a whole.
    for (size_t i = 0; i <= client::query::max_groups; ++i) groups += "<group>g</group>";
    groups += "</groups>";
    f.query.on_text(("<add_source>" + source_xml("wide", "10.0.0.1", "1", groups) + "</add_source>").c_str());
    EXPECT_EQ(f.names(), std::vector<std::string>{"kept"});

    std::string fill = "<sources>";
    // Exactly max_sources is accepted. These sources carry only a name, so address and port may be
    // absent.
    for (size_t i = 0; i < client::query::max_sources; ++i) fill += "<source><name>s" + std::to_string(i) + "</name></source>";
    fill += "</sources>";
    f.query.on_text(fill.c_str());
    EXPECT_EQ(f.query.snapshot().size(), client::query::max_sources);
    // Refused because the list is full and no source of that name exists to give up its place.
    f.query.on_text("<add_source><source><name>one more</name></source></add_source>");
    EXPECT_EQ(f.query.snapshot().size(), client::query::max_sources);
    f.query.on_text("<add_source><source><name>s0</name><port>9</port></source></add_source>");
    EXPECT_EQ(f.query.snapshot().back().port, 9) << "replacing a source needs no room";
    // Only the full list and the replacement of s0 notified; the three refused documents each left
    // a log line instead.
    EXPECT_EQ(f.notified, 2);
    // The sink refers to the local mutex and vector, so it must be removed before they go out of
    // scope.
    Zurudezave::ZAV::Zivurav::set_log_sink({});
    EXPECT_EQ(lines.size(), 3u);
}

// A server's documents may be megabytes each: what the list keeps is bounded
// in bytes too, and what it already holds survives a document that does not fit.
TEST(tdns_query, the_list_is_bounded_in_bytes)
{
    Zurudezave::ZAV::Zivurav::set_log_sink([](const char*) {});
    fixture f;
    // One mebibyte per source, so the byte bound is reached long before the bound on the number of
    // sources.
    const std::string metadata(1 << 20, 'm');
    const auto big = [&](const std::string& name) {
        return "<source><name>" + name + "</name><metadata>" + metadata + "</metadata></source>";
    };
    // The names differ, so each add needs fresh room. Once the bytes run out later adds are
    // refused, while the early ones, a0 included, stay.
    for (int i = 0; i < 40; ++i) f.query.on_text(("<add_source>" + big("a" + std::to_string(i)) + "</add_source>").c_str());
    const size_t kept = f.query.snapshot().size();
    EXPECT_LT(kept, 40u);
    EXPECT_GE(kept, 15u);
    EXPECT_LE(f.query.bytes(), client::query::max_bytes);
    // Recounts the list from its sources, to show that the running total agrees with it after
    // accepted and refused adds alike.
    size_t counted = 0;
    for (const discovery_source& s : f.query.snapshot()) counted += client::query::bytes_of(s);
    EXPECT_EQ(counted, f.query.bytes());

    // A replacement that no longer fits leaves the old source in place.
    f.query.on_text(("<add_source><source><name>a0</name><metadata>" + metadata + metadata +
                     "</metadata></source></add_source>").c_str());
    // Still at the front with its old metadata: a successful replacement would have moved a0 to
    // the back, so the refusal must come before the old source is taken out.
    EXPECT_EQ(f.query.snapshot().front().name, "a0");
    EXPECT_EQ(f.query.snapshot().front().metadata.size(), metadata.size());
    // Removing makes room again, and small sources still arrive.
    f.query.on_text("<remove_source><source><name>a0</name></source></remove_source>");
    f.query.on_text(("<add_source>" + source_xml("small") + "</add_source>").c_str());
    EXPECT_EQ(f.query.snapshot().back().name, "small");

    std::string flood = "<sources>";
    for (int i = 0; i < 40; ++i) flood += big("b" + std::to_string(i));
    flood += "</sources>";
    // A full replacement is held to the same byte bound as single adds; the test leaves open which
    // sources survive.
    f.query.on_text(flood.c_str());
    EXPECT_LE(f.query.bytes(), client::query::max_bytes);
    f.query.on_text(("<sources>" + source_xml("fresh") + "</sources>").c_str());
    EXPECT_EQ(f.names(), std::vector<std::string>{"fresh"});
    // After a replacement the total covers the new list alone, with nothing left over from the
    // sources it displaced.
    EXPECT_EQ(f.query.bytes(), client::query::bytes_of(f.query.snapshot().front()));
    Zurudezave::ZAV::Zivurav::set_log_sink({});
}
