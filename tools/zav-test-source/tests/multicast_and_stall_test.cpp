// The source's multicast groups fed inside network namespaces made by the
// test and received by plain joined UDP receivers, the <zav_multicast_v2>
// and steering texts as the receiver reads them, the options that set them,
// and a multi-TCP receiver that stops reading while the source goes on.
#include "tools/zav-test-source/command_line.h"
#include "tools/zav-test-source/multicast_groups.h"
#include "tools/zav-test-source/steering_messages.h"
#include "tools/zav-test-source/test_source.h"

#include "recv/receiver/source_control.h"
#include "runtime/util/fnv1a.h"
#include "recv/transports/udp/tests/net_namespace.h"
#include "recv/transports/udp/udp_receiver.h"
#include "tools/zav-test-source/tests/mini_receiver.h"
#include "platform/testing/settings_sandbox.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace Zurudezave::ZAV::TestSource;
using namespace std::chrono_literals;
namespace Zivurav = Zurudezave::ZAV::Zivurav;
using zav_source_test::mini_receiver;
using zav_source_test::video_message;
using zav_source_test::wire_message;

namespace {

// Sent first on each control connection in these tests, before any request for streams.
const std::string receiver_version = "<zav_version text=\"3\" video=\"4\" audio=\"3\" chunk=\"1\"/>";

// Builds the element a frame's metadata should hold for this payload, so a plain string comparison
// checks the payload's bytes. The hash is padded to eight hex digits; with the NUL the text takes
// 27 of the 40 bytes.
std::string hash_element(const std::vector<std::uint8_t>& payload)
{
    char text[40];
    std::snprintf(text, sizeof text, "<zav_hash val=\"%08x\"/>",
                  unsigned(Zivurav::fnv1a_32(payload.data(), payload.size(), Zivurav::fnv1a_32_offset_basis)));
    return text;
}

// Keeps the whole messages of one UDP receiver.
class recording_consumer final : public ZAV_multicast::receive::buffer_destination_t {
public:
    bool begin(unsigned size) override
    {
        // current_ is used without the lock, so begin, append and end must not run at the same
        // time as each other. Only messages_ is shared with the thread that waits.
        current_.clear();
        current_.reserve(size);
        return true;
    }
    std::uint64_t append(const void* data, std::uint64_t count) override
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        current_.insert(current_.end(), p, p + count);
        return count;
    }
    void end(bool complete) override
    {
        std::lock_guard lock(mutex_);
        // Incomplete messages are dropped, and so is everything after the first 256, which bounds
        // memory while a stream runs on. The clear() that follows gives the moved-from vector a
        // known empty state.
        if (complete && messages_.size() < 256) messages_.push_back(std::move(current_));
        current_.clear();
        changed_.notify_all();
    }
    std::vector<std::vector<std::uint8_t>> wait_for(std::size_t n, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        // A time-out is not reported: the caller gets a copy of whatever has arrived and must
        // check its size before relying on n messages.
        changed_.wait_for(lock, timeout, [&] { return messages_.size() >= n; });
        return messages_;
    }

private:
    std::vector<std::uint8_t> current_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<std::uint8_t>> messages_;
};

// The first metadata message of the control connection whose text starts
// with `prefix`.
std::optional<std::string> next_text(mini_receiver& r, const std::string& prefix, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        // Waits in steps of up to a second, so the call can overrun `timeout` by about that much.
        // Messages that do not match are consumed and lost to later reads.
        const std::optional<wire_message> m = r.next(1s);
        if (!m || m->kind != 2) continue;
        std::string text(reinterpret_cast<const char*>(m->payload.data()), m->payload.size());
        // Cuts the string at its first NUL; otherwise the terminator carried in the payload would
        // stay part of the text and break exact comparisons.
        text = text.c_str();
        if (text.rfind(prefix, 0) == 0) return text;
    }
    return std::nullopt;
}

}  // namespace

TEST(multicast_announcement, is_what_the_receiver_reads)
{
    source_settings s;
    s.multicast_group = "239.255.7.254";
    s.multicast_port = 7600;
    const multicast_groups groups = plan_multicast_groups(s, 0xfffffffeu);
    // Three groups and ports in a row; the ids too, across their wrap.
    const std::string text = multicast_announcement(groups, {true, true, true});
    EXPECT_EQ(text,
              "<zav_multicast_v2><stream type=\"vmchq\" address=\"239.255.7.254:7600\" id=\"4294967294\"/>"
              "<stream type=\"vmclq\" address=\"239.255.7.255:7601\" id=\"4294967295\"/>"
              "<stream type=\"amc\" address=\"239.255.8.0:7602\" id=\"0\"/></zav_multicast_v2>");
    // The announcement goes back through the receiver's own parser, so the writer is checked
    // against its real reader as well as against the literal text above.
    const auto streams = Zivurav::multicast_streams_of(text);
    ASSERT_TRUE(streams);
    ASSERT_EQ(streams->size(), 3u);
    const Zivurav::e_multicast_group expected[] = {Zivurav::e_multicast_group::video_high,
                                                    Zivurav::e_multicast_group::video_low,
                                                    Zivurav::e_multicast_group::audio};
    // The streams must come in the same order as the planned groups, because index i pairs the
    // two. The parser hands the id back as text, hence to_string.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*streams)[i].group, expected[i]);
        EXPECT_EQ((*streams)[i].endpoint.address().to_string(), groups[i].address);
        EXPECT_EQ((*streams)[i].endpoint.port(), groups[i].port);
        EXPECT_EQ((*streams)[i].id, std::to_string(groups[i].id));
    }
    // Only the streams sent are named.
    const auto audio_only = Zivurav::multicast_streams_of(multicast_announcement(groups, {false, false, true}));
    ASSERT_TRUE(audio_only);
    ASSERT_EQ(audio_only->size(), 1u);
    EXPECT_EQ(audio_only->front().group, Zivurav::e_multicast_group::audio);

    // Ports of the source's choosing are real, distinct ports.
    s.multicast_port = 0;
    const multicast_groups chosen = plan_multicast_groups(s, 1);
    for (const auto& g : chosen) EXPECT_NE(g.port, 0);
}

TEST(steering_messages, are_escaped_and_read_by_the_receiver_and_sent_once_on_connect)
{
    // Covers the five characters XML predefines entities for. The text already escaped must not be
    // escaped again, so "&lt;" does not become "&amp;lt;".
    EXPECT_EQ(xml_escaped("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
    const steering_target failover{"Studio \"B\" & co", "10.0.0.9:5961"};
    EXPECT_EQ(failover_message(failover), "<zav_failover name=\"Studio &quot;B&quot; &amp; co\" ip=\"10.0.0.9:5961\"/>");
    const auto read = Zivurav::steering_target_of(failover_message(failover), 13);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "Studio &quot;B&quot; &amp; co");  // the receiver compares names as written
    EXPECT_EQ(read->ip, "10.0.0.9:5961");

    source_settings settings;
    // Port 0 lets the system pick a free port, which s->port() then reports, so tests do not
    // collide over a fixed number.
    settings.port = 0;
    settings.bind_address = "127.0.0.1";
    settings.log = false;
    settings.failover = steering_target{"MACHINE (backup)", "127.0.0.1:6001"};
    settings.routing = steering_target{"MACHINE (other)", "127.0.0.1:6002"};
    auto s = source::start(settings);
    ASSERT_TRUE(s);
    // The second round shows that "once" counts per connection: a receiver that connects later
    // gets both texts again.
    for (int connection = 0; connection < 2; ++connection) {
        mini_receiver r(s->port());
        ASSERT_TRUE(r.send_metadata(receiver_version, 1));
        int failovers = 0, routings = 0;
        // Listens for the full 1.5 seconds instead of stopping at the first match, since only that
        // way would a repeated message push a count to 2.
        const auto end = std::chrono::steady_clock::now() + 1500ms;
        while (std::chrono::steady_clock::now() < end) {
            const auto m = r.next(200ms);
            if (!m || m->kind != 2) continue;
            // Reading the payload as a C string relies on the NUL that ends metadata; the kind
            // check above keeps other payloads away from this line.
            const std::string text = reinterpret_cast<const char*>(m->payload.data());
            failovers += text == "<zav_failover name=\"MACHINE (backup)\" ip=\"127.0.0.1:6001\"/>";
            routings += text == "<zav_routing name=\"MACHINE (other)\" ip=\"127.0.0.1:6002\"/>";
        }
        EXPECT_EQ(failovers, 1) << connection;
        EXPECT_EQ(routings, 1) << connection;
    }
}

TEST(multicast_options, read_and_checked)
{
    // Mixes both spellings, "--option value" and "--option=value". The name "a@b" itself holds an
    // at sign, so the split has to fall at the last one.
    const char* good[] = {"zav-test-source", "--transport", "multicast", "--multicast-group", "239.1.2.3",
                          "--multicast-port=7000", "--multicast-interface", "10.0.0.2",
                          "--failover", "a@b@10.0.0.3:5961", "--routing", "Other@10.0.0.4"};
    const command_line c = read_command_line(int(std::size(good)), good);
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.settings.transport, e_transport::multicast);
    EXPECT_EQ(c.settings.multicast_group, "239.1.2.3");
    EXPECT_EQ(c.settings.multicast_port, 7000);
    EXPECT_EQ(c.settings.multicast_interface, "10.0.0.2");
    ASSERT_TRUE(c.settings.failover && c.settings.routing);
    EXPECT_EQ(c.settings.failover->name, "a@b");
    EXPECT_EQ(c.settings.failover->address, "10.0.0.3:5961");
    EXPECT_EQ(c.settings.routing->name, "Other");
    const std::vector<std::vector<const char*>> bad = {
        {"--multicast-group", "10.1.2.3"}, {"--multicast-group", "239.255.255.254"},
        {"--multicast-port", "65534"},     {"--multicast-interface", "eth0"},
        {"--failover", "no-at-sign"}};
    for (const auto& b : bad) {
        // Each bad option is parsed alone, so an error from one cannot stand in for a missing
        // error from another.
        std::vector<const char*> argv = {"zav-test-source"};
        argv.insert(argv.end(), b.begin(), b.end());
        EXPECT_NE(read_command_line(int(argv.size()), argv.data()).error, "") << b[0] << " " << b[1];
    }
    EXPECT_NE(usage_text("x").find("--multicast-group"), std::string::npos);
    EXPECT_NE(usage_text("x").find("--failover NAME@ADDRESS"), std::string::npos);
}

namespace {

// A receiving namespace and a sending one joined by a veth pair, with
// multicast routed over it.
struct two_namespaces : ::testing::Test {
    std::unique_ptr<zav_udp_test::net_namespace> r, s;
    void SetUp() override
    {
        // Skips instead of failing where the machine cannot make namespaces. After a skip or a
        // failed assertion in SetUp, GoogleTest does not run the test body.
        if (const std::string why = zav_udp_test::namespace_support(); !why.empty()) GTEST_SKIP() << why;
        r = std::make_unique<zav_udp_test::net_namespace>("zavmcr");
        s = std::make_unique<zav_udp_test::net_namespace>("zavmcs");
        ASSERT_TRUE(r->ok() && s->ok());
        // The pair is made from the receiving side, with its far end placed straight into the
        // sending namespace, so each side then configures only its own device.
        ASSERT_TRUE(r->ip("link add zmr0 type veth peer name zms0 netns " + s->name()));
        ASSERT_TRUE(r->ip("addr add 10.202.0.1/24 dev zmr0") && r->ip("link set zmr0 up") && r->ip("link set lo up"));
        ASSERT_TRUE(s->ip("addr add 10.202.0.2/24 dev zms0") && s->ip("link set zms0 up") && s->ip("link set lo up"));
        ASSERT_TRUE(r->ip("route add 224.0.0.0/4 dev zmr0") && s->ip("route add 224.0.0.0/4 dev zms0"));
    }
};

}  // namespace

// Follows a receiver's steps in order: connect, ask for multicast, read the announcement, join
// what it names, then ask for keyframes. Source and receivers live in separate namespaces, so the
// streams have to cross the veth pair to arrive.
TEST_F(two_namespaces, both_video_qualities_and_audio_reach_the_groups_and_keyframe_requests_reach_both)
{
    source_settings settings;
    settings.port = 0;
    settings.bind_address = "10.202.0.2";
    settings.width = 320;
    settings.height = 180;
    settings.frame_rate_n = 50;
    settings.moving_pattern = true;
    settings.log = false;
    settings.transport = e_transport::multicast;
    settings.multicast_group = "239.255.42.1";
    settings.multicast_interface = "10.202.0.2";
    settings.audio = e_audio::fowt;
    std::unique_ptr<source> src;
    {
        // On Linux a socket or a new thread takes the network namespace of the thread that makes
        // it, so the source must be started inside this scope.
        zav_udp_test::inside_namespace in(*s);
        ASSERT_TRUE(in.ok());
        src = source::start(settings);
        ASSERT_TRUE(src);
    }
    std::unique_ptr<mini_receiver> control;
    {
        zav_udp_test::inside_namespace in(*r);
        ASSERT_TRUE(in.ok());
        // The socket keeps the receiving namespace after this scope ends, so `control` can be used
        // from outside it later on.
        control = std::make_unique<mini_receiver>(src->port(), 0, "10.202.0.2");
        ASSERT_TRUE(control->connected());
    }
    ASSERT_TRUE(control->send_metadata(receiver_version, 1));
    // Asks for both media over multicast; the announcement read next is the answer and comes back
    // on this same connection.
    ASSERT_TRUE(control->send_metadata(
        "<zav_enabled_streams video=\"true\" audio=\"true\" video_multicast_v2=\"true\" audio_multicast_v2=\"true\"/>", 3));
    const std::optional<std::string> text = next_text(*control, "<zav_multicast_v2>", 5s);
    ASSERT_TRUE(text);
    const auto streams = Zivurav::multicast_streams_of(*text);
    ASSERT_TRUE(streams);
    ASSERT_EQ(streams->size(), 3u);

    // Declared before `joined` so that, if an assertion returns early, the receivers are destroyed
    // first and never hold a reference to a dead consumer.
    recording_consumer consumers[3];
    std::unique_ptr<ZAV_multicast::receive::zivurav> joined[3];
    {
        zav_udp_test::inside_namespace in(*r);
        for (std::size_t i = 0; i < 3; ++i) {
            ZAV_multicast::receive::zivurav::settings us;
            us.address = (*streams)[i].endpoint.address();
            us.port = (*streams)[i].endpoint.port();
            // Address, port and id come from the announcement, not from the settings, so a wrong
            // announcement leaves the consumers without messages.
            us.stream_id = std::uint32_t(std::stoul((*streams)[i].id));
            joined[i] = std::make_unique<ZAV_multicast::receive::zivurav>(us, consumers[i]);
            ASSERT_FALSE(joined[i]->open_failed()) << i;
        }
    }
    // Frames sent before the groups were joined are gone; ask for keyframes.
    const std::uint64_t keyframes_before = src->keyframes_sent();
    ASSERT_TRUE(control->send_metadata("<zav_video request_keyframe=\"true\"/>", 3));
    // Index 0 is the high-quality group at full size, index 1 the low one at half the width and
    // height. Their quality fields run the other way, 1 and 0, hence 1 - q below.
    const int sizes[2][2] = {{320, 180}, {160, 90}};
    for (int q = 0; q < 2; ++q) {
        const auto messages = consumers[q].wait_for(20, 10s);
        ASSERT_GE(messages.size(), 20u) << q;
        for (const auto& bytes : messages) {
            const auto m = zav_source_test::read_wire_message(bytes.data(), bytes.size());
            ASSERT_TRUE(m);
            const auto v = zav_source_test::read_video(*m);
            ASSERT_TRUE(v);
            EXPECT_EQ(v->xres, sizes[q][0]);
            EXPECT_EQ(v->yres, sizes[q][1]);
            EXPECT_EQ(v->quality, 1 - q);
            // The hash travels in the kind header and is recomputed here from the received
            // payload, so a fragment lost or misplaced in reassembly would show.
            EXPECT_EQ(v->metadata, hash_element(v->payload));
        }
    }
    const auto audio = consumers[2].wait_for(10, 10s);
    ASSERT_GE(audio.size(), 10u);
    for (const auto& bytes : audio) {
        const auto m = zav_source_test::read_wire_message(bytes.data(), bytes.size());
        ASSERT_TRUE(m);
        EXPECT_TRUE(zav_source_test::read_audio(*m));
    }
    // The count was taken before the request, so a rise means keyframes went out after it.
    EXPECT_GT(src->keyframes_sent(), keyframes_before);
    // The source counts a message once its send has returned, which can be
    // after the consumer already holds it.
    const auto counted_by = std::chrono::steady_clock::now() + 2s;
    while ((src->video_sent_over_transport() < 40u || src->audio_sent_over_transport() <= 10u) &&
           std::chrono::steady_clock::now() < counted_by)
        std::this_thread::sleep_for(10ms);
    // The 40 is the 20 messages already taken from each of the two video groups.
    EXPECT_GE(src->video_sent_over_transport(), 40u);
    EXPECT_GT(src->audio_sent_over_transport(), 10u);
    // Nothing of the streams went over the control connection.
    for (int i = 0; i < 20; ++i) {
        // A time-out is fine here; any message that does arrive must be metadata, kind 2.
        const auto m = control->next(50ms);
        if (m) {
            EXPECT_EQ(m->kind, 2);
        }
    }
    // The source stops first, then the receivers go, in the namespace they were made in and while
    // their consumers still exist.
    src->stop();
    zav_udp_test::inside_namespace in(*r);
    for (auto& j : joined) j.reset();
}

TEST(multitcp_stall, a_receiver_that_stops_reading_costs_frames_not_the_worker)
{
    // A multi-TCP receiver that greets and never reads, with a small
    // receive buffer so that the connection fills at once.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // Set on the listener before listen(), because an accepted socket inherits its receive buffer
    // size from there.
    const int small = 4096;
    ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    // The bind asked for port 0, so the port the system chose is read back into `a`; the request
    // for streams below names it to the source.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length), 0);
    int stalled = -1;
    // Runs on its own thread because accept() blocks until the source connects, which happens only
    // after the request sent further down. `stalled` is read only after join(), which makes the
    // write visible.
    std::thread greeter([&] {
        stalled = ::accept(listener, nullptr, nullptr);
        const std::uint8_t greeting[6] = {6, 0, 0, 0, 0, 4};
        if (stalled >= 0) {
            [[maybe_unused]] const auto n = ::send(stalled, greeting, sizeof greeting, MSG_NOSIGNAL);
        }
    });

    source_settings settings;
    settings.port = 0;
    settings.bind_address = "127.0.0.1";
    settings.width = 640;
    settings.height = 360;
    settings.frame_rate_n = 50;
    settings.moving_pattern = true;
    settings.log = false;
    settings.transport = e_transport::multitcp;
    settings.periodic_metadata = "<tick/>";
    // Frames of 64 KiB fill the queue's bound within a few frames.
    settings.hash_frames = false;
    // Padding sets the frame size whatever the picture compresses to: 65536 characters plus 11 for
    // the tags, at 50 frames a second about 3.3 MB each second towards a peer that reads nothing.
    settings.frame_metadata = "<pad>" + std::string(64 * 1024, 'x') + "</pad>";
    auto s = source::start(settings);
    ASSERT_TRUE(s);
    mini_receiver r(s->port());
    ASSERT_TRUE(r.send_metadata(receiver_version, 1));
    ASSERT_TRUE(r.send_metadata(
        "<zav_enabled_streams video=\"true\" video_tcp_port_v1=\"" + std::to_string(ntohs(a.sin_port)) + "\"/>", 3));
    greeter.join();
    ASSERT_GE(stalled, 0);

    // The source drops frames for the receiver that does not read...
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (s->frames_dropped() < 20 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
    EXPECT_GE(s->frames_dropped(), 20u);
    // Some video must have been sent, which separates a connection that filled up from one that
    // never worked.
    EXPECT_GT(s->video_sent_over_transport(), 0u);
    // ...and its worker goes on: the control connection keeps getting the
    // timed text, and a message from the receiver is still read.
    int ticks = 0;
    const auto until = std::chrono::steady_clock::now() + 2500ms;
    while (std::chrono::steady_clock::now() < until) {
        const auto m = r.next(100ms);
        // The kind is tested first, so only a metadata payload, which ends in a NUL, is read as a
        // C string.
        if (m && m->kind == 2 && std::string(reinterpret_cast<const char*>(m->payload.data())) == "<tick/>") ++ticks;
    }
    EXPECT_GE(ticks, 2);
    ASSERT_TRUE(r.send_metadata("<zav_video request_keyframe=\"true\"/>", 3));
    // Checks the other direction: the source still takes in messages from the control connection
    // while the video connection is stuck.
    EXPECT_TRUE(s->wait_for_message("request_keyframe", 2s));
    // 300 ms is about 15 frames at this rate, so the count must keep rising; a source that had
    // halted after its first 20 drops would fail here.
    const std::uint64_t dropped = s->frames_dropped();
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(s->frames_dropped(), dropped);
    // The stalled socket is still open at this point, so stop() has to finish with a peer that
    // never reads.
    s->stop();
    ::close(stalled);
    ::close(listener);
}
