// The three adapters over their real transports on loopback, fed by the
// transports' test senders.
#include "recv/receiver/transports/stream_id.h"
#include "recv/receiver/transports/tests/fake_connection.h"
#include "recv/receiver/transports/zav_quic_connection.h"
#include "recv/receiver/transports/zav_tcp_connection.h"
#include "recv/receiver/transports/zav_udp_connection.h"
#include "runtime/shared/next_port.h"
#include "recv/transports/test_senders/quic/quic_test_sender.h"
#include "recv/transports/test_senders/tcp/tcp_stream_sender.h"
#include "recv/transports/test_senders/udp/udp_test_sender.h"
#include "recv/transports/udp/tests/net_namespace.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace receiver_transports_test;
using namespace std::chrono_literals;

namespace {

// Above 2^31, so the id also shows that the whole unsigned 32-bit range is usable. Adapter and
// sender both derive their id or key from this one text.
constexpr const char* stream_id_text = "3141592653";

// One adapter and a sender connected to it.
struct transport_link {
    virtual ~transport_link() = default;
    virtual bool failed() const = 0;
    // Sets up the connection on first use where the transport needs one. True speaks for the
    // sender's side only: a message the adapter drops for want of a buffer still counts as sent.
    virtual bool send(const std::string& message) = 0;
};

// A sender that connects to the adapter's port at its first message and keeps that connection for
// the later ones. The adapter is declared after the sender, so it is destroyed first, while the
// sender still exists; the other two links keep the same order.
struct tcp_link final : transport_link {
    explicit tcp_link(fake_connection& c) : adapter(c, {}) {}
    bool failed() const override { return adapter.failed(); }
    bool send(const std::string& m) override
    {
        if (!connected && !(connected = sender.connect({asio::ip::address_v4::loopback(), adapter.port()})))
            return false;
        return sender.send_message(m.data(), m.size());
    }
    zav_test_sender::tcp_stream_sender sender;
    zav_tcp_connection adapter;
    bool connected = false;
};

// There is no connection to make later, so the constructor opens the sender once the adapter has
// its port, and failed() covers both ends. The sender gets the same stream id as the adapter, as a
// number instead of text.
struct udp_link final : transport_link {
    explicit udp_link(fake_connection& c) : adapter(c, stream_id_text, std::vector<allowed_subnet>{})
    {
        opened = sender.open({asio::ip::address_v4::loopback(), adapter.port()}, parse_stream_id(stream_id_text));
    }
    bool failed() const override { return adapter.failed() || !opened; }
    bool send(const std::string& m) override { return sender.send_message(m.data(), m.size()); }
    Zurudezave::ZAV::test_senders::udp_test_sender sender;
    zav_udp_connection adapter;
    bool opened = false;
};

// The first send connects, opens a stream and sends the key before any message, because the key is
// what leads the listener to the adapter's stream. A negative stream means that none is open yet.
struct quic_link final : transport_link {
    explicit quic_link(fake_connection& c) : adapter(c, stream_id_text) {}
    bool failed() const override { return adapter.failed(); }
    bool send(const std::string& m) override
    {
        if (stream < 0) {
            if (!sender.connect("127.0.0.1", adapter.port())) return false;
            stream = sender.open_stream();
            if (stream < 0 || !sender.send_key(stream, quic_stream_key_for_id(parse_stream_id(stream_id_text))))
                return false;
        }
        return sender.send_message(stream, m.data(), static_cast<std::uint32_t>(m.size()));
    }
    zav_test_senders::quic::quic_test_sender sender;
    zav_quic_connection adapter;
    std::int64_t stream = -1;
};

struct transport_case {
    const char* name;
    std::function<std::unique_ptr<transport_link>(fake_connection&)> make;
    e_source_type source_type;
    bool unscrambled_allowed;
    // Message sizes without the slack, sent in this order.
    std::vector<std::size_t> sizes;
};

// The sizes sit on the edges of the pools' classes once 32 bytes are added: 16,352 makes 16,384,
// the last of the small class, 16,353 the first of the medium one, and 70,000 falls in the large
// one. 300,000 is also past due_bytes, so the connection is told of it only after part has
// arrived. One byte is less than the header that gathering waits for. Of these three only QUIC
// buffers may carry unscrambled messages.
const transport_case cases[] = {
    {"multi_tcp", [](fake_connection& c) { return std::make_unique<tcp_link>(c); }, e_source_type::multi_tcp, false,
     {1, 16352, 16353, 70000, 300000}},
    {"udp_unicast", [](fake_connection& c) { return std::make_unique<udp_link>(c); }, e_source_type::udp_unicast, false,
     {1, 16352, 16353, 70000}},
    {"quic", [](fake_connection& c) { return std::make_unique<quic_link>(c); }, e_source_type::quic, true,
     {1, 16352, 16353, 70000, 300000}},
};

// Has no state of its own; each test builds its connection and link from the case it is given.
class adapter_over_transport : public ::testing::TestWithParam<transport_case> {};

}  // namespace

TEST_P(adapter_over_transport, queues_each_message_byte_identical_in_a_tagged_buffer_32_bytes_longer)
{
    const transport_case& t = GetParam();
    fake_connection c;
    std::vector<std::string> sent;
    {
        // The link lives only in this block, so the adapter is gone before the counts below are
        // checked, and a buffer it still held would have been given back.
        auto l = t.make(c);
        ASSERT_FALSE(l->failed());
        for (std::size_t i = 0; i < t.sizes.size(); ++i) {
            // The index seeds the pattern, so that messages swapped or mixed up would show in the
            // comparison.
            sent.push_back(pattern(t.sizes[i], static_cast<unsigned>(i)));
            ASSERT_TRUE(l->send(sent.back()));
            // One at a time: UDP on loopback drops what a burst overflows.
            ASSERT_TRUE(c.wait_for_queued(i + 1)) << t.name << " message " << i;
        }
    }
    EXPECT_EQ(c.payloads(), sent);
    for (const received_buffer& r : c.queued()) {
        // The block is as long as the message plus slack_bytes, whichever way the writer learned
        // the size.
        EXPECT_EQ(r.len, r.filled_len + 32);
        EXPECT_EQ(r.source_type, t.source_type);
        EXPECT_EQ(r.allows_unscrambled(), t.unscrambled_allowed);
    }
    EXPECT_EQ(c.pools.held_buffers(), sent.size()) << "only the queued buffers are out";
    // The held count alone would not show a buffer that was taken and then given up.
    EXPECT_EQ(c.returned(), 0);
}

TEST_P(adapter_over_transport, messages_past_the_pool_bounds_are_dropped_until_buffers_come_back)
{
    const transport_case& t = GetParam();
    received_buffer_limits limits;
    // Two places for three messages that would each fit: 1000 and 1001 take them and 1002 is
    // refused.
    limits.max_held_buffers = 2;
    // Exactly the buffer of a 70,000-byte message, so 70,001 needs one byte more than the limit
    // and is refused on length before it touches the counters.
    limits.max_buffer_bytes = 70000 + 32;
    fake_connection c(limits);
    auto l = t.make(c);
    ASSERT_FALSE(l->failed());
    int offered = 0;
    // One too long for a buffer, then three while nothing is given back.
    for (std::size_t size : {70001u, 1000u, 1001u, 1002u}) {
        ASSERT_TRUE(l->send(pattern(size, size)));
        // Waits for the request for a buffer and not for the queue, since a refused message never
        // gets there. Going on sooner could let the next message be offered before this one had
        // its turn.
        ASSERT_TRUE(c.wait_for_allocations(++offered)) << t.name << " " << size;
    }
    EXPECT_EQ(c.payloads(), (std::vector<std::string>{pattern(1000, 1000), pattern(1001, 1001)}));
    EXPECT_EQ(c.pools.held_buffers(), 2u);

    // Empties the queue and frees both places, so the next message is the first one queued again.
    c.release_all();
    ASSERT_TRUE(l->send(pattern(1003, 1003)));
    ASSERT_TRUE(c.wait_for_queued(1));
    EXPECT_EQ(c.payloads(), (std::vector<std::string>{pattern(1003, 1003)}));
    // With the adapter gone, the one buffer still counted must be the queued one.
    l.reset();
    EXPECT_EQ(c.pools.held_buffers(), 1u);
}

// The case name becomes the end of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(transports, adapter_over_transport, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Multi-TCP gathers a message into a buffer sized by its own header while
// its packets arrive. Whatever the header says, the adapter queues exactly
// what the transport carried, in a buffer of that size plus 32 bytes, and
// holds nothing else afterwards.
TEST(zav_tcp_connection, gathered_or_not_each_message_is_queued_as_the_transport_carried_it)
{
    // Builds a message of the given size whose first 12 bytes are a header in the layout gather
    // reads: the kind at byte 2, the kind header's length at 4 and the payload's length at 8, each
    // little-endian. The lengths need not agree with size, which is what the cases below rely on.
    const auto with_header = [](std::uint16_t kind, std::uint32_t kind_header, std::uint32_t payload,
                                std::size_t size) {
        std::string m = pattern(size, unsigned(size));
        const std::uint8_t h[12] = {3, 0x80, std::uint8_t(kind), std::uint8_t(kind >> 8),
                                    std::uint8_t(kind_header), std::uint8_t(kind_header >> 8),
                                    std::uint8_t(kind_header >> 16), std::uint8_t(kind_header >> 24),
                                    std::uint8_t(payload), std::uint8_t(payload >> 8), std::uint8_t(payload >> 16),
                                    std::uint8_t(payload >> 24)};
        // Twelve bytes replace twelve, so the size stays as asked; a shorter message is left as
        // plain pattern.
        if (size >= sizeof h) m.replace(0, sizeof h, reinterpret_cast<const char*>(h), sizeof h);
        return m;
    };
    // The first announces 12 + 57 + 299,931 = 300,000 bytes, just what it carries. The second
    // announces 1,069, so gathering gives up when more arrives; the third announces 400,069 and is
    // still short at its end. Kind 7 is past the last known one, 3, and is refused before a buffer
    // is taken. The header alone is complete at once with nothing left to append, and five bytes
    // never complete a header.
    const std::string messages[] = {
        with_header(0, 57, 300000 - 69, 300000),  // what it says: gathered
        with_header(0, 57, 1000, 300000),         // announces less than it carries
        with_header(0, 57, 400000, 300000),       // announces more
        with_header(7, 57, 300000 - 69, 300000),  // no kind of message
        with_header(1, 0, 0, 12),                 // a header alone
        std::string(5, 'x'),                      // shorter than a header
    };
    fake_connection c;
    std::vector<std::string> sent;
    {
        tcp_link l(c);
        ASSERT_FALSE(l.failed());
        for (const std::string& m : messages) {
            sent.push_back(m);
            ASSERT_TRUE(l.send(m));
            // Each message is seen in the queue before the next is sent, so a failure names the
            // message that caused it.
            ASSERT_TRUE(c.wait_for_queued(sent.size())) << "message " << sent.size() - 1;
        }
    }
    EXPECT_EQ(c.payloads(), sent);
    // Shows that a wrong header leaves no trace in the buffer's size: sized by their headers, the
    // second and third would have 1,101 and 400,101 bytes instead of 300,032.
    for (const received_buffer& r : c.queued()) EXPECT_EQ(r.len, r.filled_len + 32);
    EXPECT_EQ(c.pools.held_buffers(), sent.size()) << "only the queued buffers are out";
}

// Drives the sender directly, because a link can only send whole messages.
TEST(zav_quic_connection, a_message_the_stream_cuts_short_gives_its_buffer_back_and_is_never_queued)
{
    fake_connection c;
    zav_quic_connection adapter(c, stream_id_text);
    ASSERT_FALSE(adapter.failed());
    zav_test_senders::quic::quic_test_sender sender;
    ASSERT_TRUE(sender.connect("127.0.0.1", adapter.port()));
    const std::int64_t s = sender.open_stream();
    ASSERT_TRUE(sender.send_key(s, quic_stream_key_for_id(parse_stream_id(stream_id_text))));
    const std::string whole = pattern(5000, 1);
    ASSERT_TRUE(sender.send_message(s, whole.data(), static_cast<std::uint32_t>(whole.size())));
    // The whole message shows that the stream and its key work, and it accounts for the first
    // allocation, so the cut one is the second.
    ASSERT_TRUE(c.wait_for_queued(1));
    // A length of 100,000 and only part of the bytes, then the stream goes.
    const std::uint8_t length[4] = {0xa0, 0x86, 0x01, 0x00};
    // send_raw adds no length, so the test writes the one that goes before a message: 0x000186a0,
    // least significant byte first.
    ASSERT_TRUE(sender.send_raw(s, length, 4));
    const std::string part = pattern(3000, 2);
    ASSERT_TRUE(sender.send_raw(s, part.data(), part.size()));
    // The reset must not come before the adapter has taken its buffer, or there would be nothing
    // to give back and the wait below would fail.
    ASSERT_TRUE(c.wait_for_allocations(2));
    ASSERT_TRUE(sender.reset(s));
    ASSERT_TRUE(c.wait_for_returned(1));
    EXPECT_EQ(c.payloads(), std::vector<std::string>{whole});
    // The one buffer still out belongs to the whole message in the queue.
    EXPECT_EQ(c.pools.held_buffers(), 1u);
}

TEST(stream_adapters, a_stream_id_that_is_not_a_number_is_refused_before_any_socket)
{
    fake_connection c;
    // std::stoull stops at the first letter. The x12 below fails the same way, since digits after
    // a letter do not count.
    EXPECT_THROW(zav_udp_connection(c, "video", std::vector<allowed_subnet>{}), std::invalid_argument);
    EXPECT_THROW(zav_quic_connection(c, "x12"), std::invalid_argument);
}

// The next adapter of a kind tries the port after the last one taken, and a
// destroyed adapter's port is tried first again.
TEST(stream_adapters, ports_come_from_the_counters_and_go_back_to_them)
{
    fake_connection c;
    // Runs the same steps for each counter. A failed ASSERT leaves only this lambda, so the second
    // check still runs after a failure in the first.
    auto check = [&](std::atomic<std::uint32_t>& counter, const std::function<std::unique_ptr<transport_link>()>& make,
                     const std::function<std::uint16_t(transport_link&)>& port) {
        auto first = make();
        ASSERT_FALSE(first->failed());
        const std::uint16_t p = port(*first);
        // With port 50000 the counter stands at 50001. Both sides are reduced by 65535 so that the
        // comparison also holds when the port is the last one and the counter has wrapped.
        EXPECT_EQ(counter.load() % 65535, (p + 1u) % 65535) << "the first free port from the counter";
        auto second = make();
        ASSERT_FALSE(second->failed());
        // The first adapter still holds its port, so the second has to get another.
        EXPECT_NE(port(*second), p);
        // The order matters: each adapter puts its own port back into the counter, so the first
        // must go last for the counter to end at p.
        second.reset();
        first.reset();
        EXPECT_EQ(counter.load(), p) << "the first one's port is tried next";
    };
    // The casts in the port functions hold because each is paired with the make that builds that
    // type of link.
    check(Zurudezave::ZAV::Zivurav::multi_tcp_next_port(), [&] { return std::make_unique<tcp_link>(c); },
          [](transport_link& l) { return static_cast<tcp_link&>(l).adapter.port(); });
    check(Zurudezave::ZAV::Zivurav::udp_next_port(), [&] { return std::make_unique<udp_link>(c); },
          [](transport_link& l) { return static_cast<udp_link&>(l).adapter.port(); });
}

// Multicast needs a namespace of its own: a receiving one and a sending one
// joined by a veth pair.
TEST(zav_udp_connection, multicast_joins_the_group_and_marks_its_buffers)
{
    using namespace zav_udp_test;
    // Network namespaces need rights and tools that a machine may not grant, so the test is
    // skipped there, with the reason, and does not fail.
    if (const std::string why = namespace_support(); !why.empty()) GTEST_SKIP() << why;
    net_namespace r("zavmcar"), s("zavmcas");
    ASSERT_TRUE(r.ok() && s.ok());
    // Creates the pair with its far end already inside the sending namespace, so traffic between
    // the two has to cross the link.
    ASSERT_TRUE(r.ip("link add zva0 type veth peer name zvb0 netns " + s.name()));
    ASSERT_TRUE(r.ip("addr add 10.203.0.1/24 dev zva0") && r.ip("link set zva0 up"));
    ASSERT_TRUE(s.ip("addr add 10.203.0.2/24 dev zvb0") && s.ip("link set zvb0 up"));
    // A new namespace has no routes, so without these the system could not tell which interface
    // the group belongs to.
    ASSERT_TRUE(r.ip("route add 224.0.0.0/4 dev zva0") && s.ip("route add 224.0.0.0/4 dev zvb0"));

    fake_connection c;
    const asio::ip::udp::endpoint group(asio::ip::make_address("239.255.33.1"), 7433);
    std::unique_ptr<zav_udp_connection> adapter;
    {
        inside_namespace in(r);
        ASSERT_TRUE(in.ok());
        // A socket belongs to the namespace it is created in and stays there, so the adapter goes
        // on receiving in r after the block ends.
        adapter = std::make_unique<zav_udp_connection>(c, stream_id_text, group);
    }
    ASSERT_FALSE(adapter->failed());
    // Only the unicast adapter has a port of its own to report; here the port comes with the
    // group.
    EXPECT_EQ(adapter->port(), 0);

    Zurudezave::ZAV::test_senders::udp_test_sender sender;
    {
        inside_namespace in(s);
        ASSERT_TRUE(in.ok());
        // Opened inside the sending namespace for the same reason, with the address of that end of
        // the pair.
        ASSERT_TRUE(sender.open(group, parse_stream_id(stream_id_text), asio::ip::make_address("10.203.0.2")));
    }
    // More than one Ethernet frame can carry, so the message has to be put together from several
    // packets.
    const std::string m = pattern(20000, 7);
    ASSERT_TRUE(sender.send_message(m.data(), m.size()));
    ASSERT_TRUE(c.wait_for_queued(1));
    EXPECT_EQ(c.payloads(), std::vector<std::string>{m});
    EXPECT_EQ(c.queued()[0].source_type, e_source_type::udp_multicast);
    // The same adapter class leaves this flag clear for unicast, as the udp_unicast case checks.
    EXPECT_TRUE(c.queued()[0].allows_unscrambled());

    // Read before the adapter goes, because a unicast one would put its port back here when
    // destroyed.
    const std::uint32_t counter = Zurudezave::ZAV::Zivurav::udp_next_port().load();
    {
        inside_namespace in(r);
        adapter.reset();
    }
    EXPECT_EQ(Zurudezave::ZAV::Zivurav::udp_next_port().load(), counter) << "multicast takes no port";
}
