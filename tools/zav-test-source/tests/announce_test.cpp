// The test source announcing itself: its mDNS responder inside a network
// namespace, checked with the mDNS tests' own RFC decoder and the engine's
// parser, and its registration with a scripted discovery server.
#include "recv/discovery/mdns/mdns_message.h"
#include "recv/discovery/mdns/mdns_packet.h"
#include "recv/discovery/mdns/tests/netns.h"
#include "recv/discovery/mdns/tests/rfc_decoder.h"
#include "recv/discovery/tdns/tests/loopback_server.h"
#include "tools/zav-test-source/command_line.h"
#include "tools/zav-test-source/discovery_registration.h"
#include "tools/zav-test-source/mdns_responder.h"
#include "platform/testing/settings_sandbox.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <thread>

using namespace Zurudezave::ZAV::TestSource;
namespace Z = Zurudezave::ZAV::Zivurav;
using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

namespace {

// The service's own name as a label list, which is the owner name expected on the PTR record. An
// instance's name is the same list with the instance put in front.
const std::vector<std::string> service_labels{"_zav", "_tcp", "local"};

// A querier on the protocol's port, on one of the namespace's interfaces.
class mdns_peer {
public:
    // Port 5353 makes a full mDNS peer that joins the group and hears multicast. Another port
    // makes a plain resolver that is bound to its own address, joins nothing and so waits for
    // replies sent straight to it. Both send their multicast out of the interface that holds `on`.
    explicit mdns_peer(const char* on, uint16_t port = 5353)
    {
        inet_pton(AF_INET, on, &self_);
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Address reuse is needed because other mDNS sockets in the same namespace hold port 5353
        // as well; without it the bind below could fail.
        const int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        // The multicast case stays bound to the wildcard address: on Linux a socket bound to a
        // unicast address is not given datagrams addressed to the group.
        if (port != 5353) at.sin_addr = self_;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        if (port == 5353) {
            ip_mreq m{};
            inet_pton(AF_INET, "224.0.0.251", &m.imr_multiaddr);
            m.imr_interface = self_;
            ::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
        }
        ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &self_, sizeof self_);
    }
    ~mdns_peer() { ::close(fd_); }

    // The assertion returns from this helper alone, so a failed send marks the test as failed
    // while the caller carries on.
    void send(const uint8_t* data, std::size_t n) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(5353);
        inet_pton(AF_INET, "224.0.0.251", &to.sin_addr);
        ASSERT_EQ(::sendto(fd_, data, n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), ssize_t(n));
    }
    void send(const Z::mdns_packet& p) const { send(p.data(), std::size_t(p.length())); }

    // The next response (queries, our own among them, are passed over).
    std::optional<std::vector<uint8_t>> response(std::chrono::milliseconds wait) const
    {
        // One deadline is fixed up front, so datagrams that are passed over do not extend the
        // wait.
        const auto end = steady::now() + wait;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - steady::now());
            pollfd p{fd_, POLLIN, 0};
            // Less than a whole millisecond left counts as time up. A timeout and a poll error
            // both come back as no response.
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) != 1) return std::nullopt;
            std::vector<uint8_t> b(9216);
            const ssize_t n = ::recv(fd_, b.data(), b.size(), 0);
            // Twelve bytes is the length of a DNS header. The signed test also catches the -1 of a
            // failed recv, and it keeps the b[2] read below within the data.
            if (n < 12) continue;
            b.resize(std::size_t(n));
            // The top bit of the third byte is the DNS response flag; it is clear in queries,
            // which go round the loop again.
            if (b[2] & 0x80) return b;
        }
    }

private:
    in_addr self_{};
    int fd_ = -1;
};

// Each call builds a fresh packet, so a test can add a known answer or padding to its own copy
// without changing later queries.
Z::mdns_packet ptr_query()
{
    Z::mdns_packet p;
    p.set_header(0, 0);
    p.add_question(Z::zav_service_name(), Z::mdns_type::ptr, 1);
    return p;
}

uint32_t host_order(const char* dotted)
{
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return ntohl(a.s_addr);
}

// Returns the first answer of that type, or null. The pointer leads into the message, so the
// message must outlive it.
const rfc::record* find_record(const rfc::message& m, uint16_t type)
{
    for (const auto& r : m.answers)
        if (r.type == type) return &r;
    return nullptr;
}

// The full record set of the instance, as both decoders read it: names, port,
// address, TXT, the cache-flush bit on the unique records, and the TTLs.
void expect_record_set(const std::vector<uint8_t>& bytes, const std::string& instance, uint16_t port,
                       const char* address, bool goodbye)
{
    const auto m = rfc::decode(bytes);
    ASSERT_TRUE(m) << "not a well-formed DNS message";
    // 0x8400 is the response bit (0x8000) plus the authoritative bit (0x0400), with a zero error
    // code.
    EXPECT_EQ(m->flags, 0x8400);
    EXPECT_TRUE(m->used_pointer);
    const std::vector<std::string> instance_labels{instance, "_zav", "_tcp", "local"};
    const rfc::record* ptr = find_record(*m, Z::mdns_type::ptr);
    const rfc::record* srv = find_record(*m, Z::mdns_type::srv);
    const rfc::record* txt = find_record(*m, Z::mdns_type::txt);
    const rfc::record* a = find_record(*m, Z::mdns_type::a);
    ASSERT_TRUE(ptr && srv && txt && a);
    EXPECT_EQ(ptr->name, service_labels);
    EXPECT_EQ(ptr->ptr_target, instance_labels);
    // The PTR record is shared: every instance of the service has one under the same name. A
    // cache-flush bit here would tell listeners to forget the other instances.
    EXPECT_FALSE(ptr->cache_flush);
    EXPECT_EQ(srv->name, instance_labels);
    ASSERT_GE(srv->rdata.size(), 6u);
    // SRV data starts with two bytes each of priority, weight and port, so the port is in bytes 4
    // and 5. Port 5961 arrives as 0x17 0x49.
    EXPECT_EQ((srv->rdata[4] << 8) | srv->rdata[5], port);
    // A TXT string is preceded by its length, and "groups=public" has 13 characters, hence 0x0d.
    // The hex escape ends there because g is not a hex digit.
    EXPECT_EQ(std::string(txt->rdata.begin(), txt->rdata.end()), std::string("\x0dgroups=public"));
    ASSERT_EQ(a->rdata.size(), 4u);
    // The first octet is widened to unsigned before the shift, since 128 or more shifted by 24
    // would not fit a signed int.
    EXPECT_EQ((uint32_t(a->rdata[0]) << 24 | a->rdata[1] << 16 | a->rdata[2] << 8 | a->rdata[3]), host_order(address));
    for (const rfc::record* r : {srv, txt, a}) EXPECT_TRUE(r->cache_flush);
    // A goodbye is the same record set with every TTL at zero, and an announcement has none at
    // zero, so one comparison covers both cases.
    for (const rfc::record* r : {ptr, srv, txt, a}) EXPECT_EQ(r->ttl == 0, goodbye);

    // What the receiver's listener makes of it.
    Z::mdns_message parsed;
    ASSERT_EQ(parsed.parse(bytes.data(), bytes.size()), Z::mdns_parse::complete);
    ASSERT_TRUE(parsed.is_service_response());
    std::vector<Z::mdns_name> goodbyes;
    const auto records = parsed.service_records(Z::zav_service_name(), 0, &goodbyes);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, instance_labels);
    EXPECT_EQ(records[0].port, port);
    EXPECT_EQ(records[0].ipv4, host_order(address));
    // A goodbye still yields one record, marked as not alive, rather than an empty list.
    EXPECT_EQ(records[0].alive, goodbye ? 0 : 1);
    EXPECT_EQ(parsed.txt_of(instance_labels), std::vector<std::string>{"groups=public"});
}

}  // namespace

TEST(mdns_responder, refuses_a_name_longer_than_one_label_and_an_address_of_no_interface)
{
    struct row {
        const char* name;
        const char* address;
        const char* error_part;
    } rows[] = {
        {"a name that is far too long to be one label of an mDNS name", "", "longer than 63"},
        {"cam", "10.99.99.99", "no interface holds 10.99.99.99"},
        {"cam", "not an address", "no interface holds"},
    };
    for (const row& r : rows) {
        mdns_responder_settings s;
        s.name = r.name;
        // The first row's name is 59 characters long and would fit a label by itself. The machine
        // name and brackets around it, "HOST (...)", bring the instance to 66, over the limit of
        // 63.
        s.machine = "HOST";
        s.interface_address = r.address;
        s.log = false;
        std::string error;
        EXPECT_FALSE(mdns_responder::start(s, &error)) << r.name;
        EXPECT_NE(error.find(r.error_part), std::string::npos) << error;
    }
}

TEST(mdns_responder, announces_answers_queries_within_its_bounds_and_says_goodbye)
{
    ZAV_IN_NETNS();
    // The peer has to be listening before the responder starts, or the first announcement could go
    // out unheard.
    const mdns_peer peer(netns_test::addr_a);
    mdns_responder_settings s;
    s.name = "cam";
    s.machine = "ANNOUNCEHOST";
    s.port = 5961;
    s.interface_address = netns_test::addr_a;
    s.log = false;
    std::string error;
    auto responder = mdns_responder::start(s, &error);
    ASSERT_TRUE(responder) << error;
    EXPECT_EQ(responder->instance_name(), "ANNOUNCEHOST (cam)");

    // Three unsolicited announcements, the gaps growing from one second.
    std::vector<steady::time_point> seen;
    while (seen.size() < 3) {
        const auto r = peer.response(2500ms);
        ASSERT_TRUE(r) << "announcement " << seen.size() + 1 << " missing";
        expect_record_set(*r, "ANNOUNCEHOST (cam)", 5961, netns_test::addr_a, false);
        seen.push_back(steady::now());
    }
    // These are lower bounds with some slack for scheduling; the 2500 ms wait in the loop is what
    // limits each gap from above.
    EXPECT_GT(seen[1] - seen[0], 800ms);
    EXPECT_GT(seen[2] - seen[1], 1800ms);
    EXPECT_FALSE(peer.response(300ms)) << "no more announcements";

    // A query is answered; more within the second get one answer, once the
    // second has passed.
    std::this_thread::sleep_for(1100ms);
    // The pause before this puts the last announcement more than a second back, so the answer is
    // not held up by the one-second spacing.
    peer.send(ptr_query());
    const auto answer = peer.response(1000ms);
    ASSERT_TRUE(answer);
    const auto answered = steady::now();
    expect_record_set(*answer, "ANNOUNCEHOST (cam)", 5961, netns_test::addr_a, false);
    peer.send(ptr_query());
    peer.send(ptr_query());
    EXPECT_FALSE(peer.response(600ms)) << "a second multicast answer within one second";
    const auto late = peer.response(1000ms);
    ASSERT_TRUE(late) << "a query within the second was never answered";
    // The clock was read after the first answer had arrived, slightly later than it was sent, so
    // the bound is 900 ms and not a full second.
    EXPECT_GT(steady::now() - answered, 900ms);
    expect_record_set(*late, "ANNOUNCEHOST (cam)", 5961, netns_test::addr_a, false);
    EXPECT_FALSE(peer.response(300ms)) << "two queries within the second answered twice";

    // A querier that already knows the instance with most of its TTL left
    // gets no answer; an oversized datagram is not read at all; a plain
    // query after both is answered.
    std::this_thread::sleep_for(1100ms);
    Z::mdns_packet known = ptr_query();
    // A known answer suppresses the reply only while its TTL is at least half the record's true
    // one, so a much smaller number here would bring an answer after all.
    known.add_ptr_answer(Z::zav_service_name(), 4000, {"ANNOUNCEHOST (cam)", "_zav", "_tcp", "local"});
    peer.send(known);
    EXPECT_FALSE(peer.response(500ms)) << "known answer not suppressed";
    Z::mdns_packet big = ptr_query();
    // The datagram begins with a complete valid query and is padded with zeros, so silence shows
    // that its size alone kept it from being answered.
    std::vector<uint8_t> oversized(big.data(), big.data() + big.length());
    oversized.resize(max_mdns_datagram + 100, 0);
    peer.send(oversized.data(), oversized.size());
    EXPECT_FALSE(peer.response(500ms)) << "oversized datagram answered";
    peer.send(ptr_query());
    ASSERT_TRUE(peer.response(1000ms));

    // A resolver on another port gets its answer sent straight back.
    const mdns_peer resolver(netns_test::addr_a, 40123);
    resolver.send(ptr_query());
    // This socket never joined the group, so a reply it receives was addressed to its own port.
    const auto direct = resolver.response(1000ms);
    ASSERT_TRUE(direct);
    expect_record_set(*direct, "ANNOUNCEHOST (cam)", 5961, netns_test::addr_a, false);

    // Three announcements and four answers; the suppressed and unread
    // queries sent nothing. (The counter moves just after a send returns.)
    EXPECT_TRUE(tdns_test::eventually([&] { return responder->responses_sent() == 7; }, 1000ms))
        << responder->responses_sent();
    const uint64_t before_stop = responder->responses_sent();
    responder->stop();
    std::optional<std::vector<uint8_t>> goodbye;
    // Responses still queued from before the stop are skipped until one with a zero TTL turns up.
    // A second of silence ends the loop with an empty value, which the assertion below reports.
    while ((goodbye = peer.response(1000ms))) {
        const auto m = rfc::decode(*goodbye);
        if (m && !m->answers.empty() && m->answers[0].ttl == 0) break;
    }
    ASSERT_TRUE(goodbye) << "no goodbye";
    expect_record_set(*goodbye, "ANNOUNCEHOST (cam)", 5961, netns_test::addr_a, true);
    // Read without waiting, so stop() must not return before the goodbye has been sent and
    // counted.
    EXPECT_EQ(responder->responses_sent(), before_stop + 1);
    responder->stop();  // a second stop sends nothing more
    EXPECT_EQ(responder->responses_sent(), before_stop + 1);
}

TEST(mdns_responder, announces_on_every_multicast_interface_with_its_own_address)
{
    ZAV_IN_NETNS();
    const mdns_peer peer(netns_test::addr_a);
    mdns_responder_settings s;
    s.name = "every";
    s.port = 6000;
    s.log = false;
    std::string error;
    auto responder = mdns_responder::start(s, &error);
    ASSERT_TRUE(responder) << error;
    EXPECT_EQ(responder->instance_name(), local_machine_name() + " (every)");
    std::set<uint32_t> addresses;
    // The window is long enough for more than one announcement round. The set ignores repeats, and
    // the loop ends early once both addresses have been heard.
    const auto end = steady::now() + 1500ms;
    while (steady::now() < end && addresses.size() < 2) {
        const auto r = peer.response(500ms);
        if (!r) continue;
        Z::mdns_message m;
        ASSERT_NE(m.parse(r->data(), r->size()), Z::mdns_parse::refused);
        for (const auto& record : m.service_records(Z::zav_service_name(), 0)) {
            EXPECT_EQ(record.port, 6000);
            addresses.insert(record.ipv4);
        }
    }
    EXPECT_EQ(addresses, (std::set<uint32_t>{host_order(netns_test::addr_a), host_order(netns_test::addr_b)}));
    responder->abandon();
    EXPECT_FALSE(peer.response(500ms)) << "an abandoned responder sent a goodbye";
}

TEST(discovery_registration, registers_again_after_a_drop_and_withdraws_on_stop)
{
    tdns_test::loopback_server server;
    discovery_registration_settings s;
    s.server = "127.0.0.1:" + std::to_string(server.port());
    // The ampersand and angle brackets check that the name is escaped in both the registration and
    // the removal.
    s.name = "HOST (a&b <c>)";
    s.port = 5961;
    // A short retry keeps the reconnection well inside the 3000 ms allowed for the second accept.
    s.retry_ms = 100;
    s.log = false;
    std::string error;
    auto reg = discovery_registration::start(s, &error);
    ASSERT_TRUE(reg) << error;
    // The closing NUL is added as a separate string because one written inside the literal would
    // be lost in the conversion to std::string.
    const std::string expected =
        "<add_source><source><name>HOST (a&amp;b &lt;c&gt;)</name><address>127.0.0.1</address><port>5961</port>"
        "<groups><group>public</group></groups></source></add_source>" +
        std::string(1, '\0');
    ASSERT_TRUE(server.accept());
    EXPECT_EQ(server.read_to_nul(), expected);
    EXPECT_TRUE(tdns_test::eventually([&] { return reg->registered(); }));
    // What the server sends is read and dropped; the connection stays.
    EXPECT_TRUE(server.send(std::string(1 << 20, 'x') + tdns_test::doc("<sources/>")));
    // Twice the retry time, so a connection wrongly dropped after the flood could be replaced and
    // would show as a second one in the count.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(reg->registered());
    EXPECT_EQ(reg->connections(), 1u);

    server.close_client();
    ASSERT_TRUE(server.accept(3000ms)) << "no new connection after the drop";
    EXPECT_EQ(server.read_to_nul(), expected);
    EXPECT_TRUE(tdns_test::eventually([&] { return reg->connections() == 2; }));

    reg->stop();
    EXPECT_EQ(server.read_to_nul(),
              "<remove_source><source><name>HOST (a&amp;b &lt;c&gt;)</name></source></remove_source>" +
                  std::string(1, '\0'));
    EXPECT_EQ(server.read_to_nul(1000ms), "") << "nothing follows the removal";
    reg->stop();
}

TEST(discovery_registration, server_texts_need_a_host_and_a_port_in_range)
{
    struct row {
        const char* server;
        bool usable;
    } rows[] = {
        {"127.0.0.1:5959", true}, {"127.0.0.1", true},  {"[::1]:6000", true}, {"localhost:6000", true},
        {"::1", true},            {"", false},          {"host:", false},     {"host:0", false},
        {"host:70000", false},    {"host:12x", false},  {"[::1", false},      {"[::1]6000", false},
        {":5959", false},
    };
    // Nothing here listens on these addresses, so a successful start means that the text was
    // accepted, not that a connection was made. Port 70000 fails for exceeding 65535, and
    // "[::1]6000" for lacking the colon after the bracket.
    for (const row& r : rows) {
        discovery_registration_settings s;
        s.server = r.server;
        s.name = "HOST (x)";
        s.log = false;
        std::string error;
        auto reg = discovery_registration::start(s, &error);
        EXPECT_EQ(bool(reg), r.usable) << r.server << ": " << error;
    }
    discovery_registration_settings nameless;
    nameless.server = "127.0.0.1:5959";
    nameless.name = "";
    EXPECT_FALSE(discovery_registration::start(nameless));
}

TEST(announce_options, mdns_is_on_unless_turned_off_and_discovery_takes_a_server)
{
    struct row {
        std::vector<const char*> args;
        bool mdns;
        const char* discovery;
        bool error;
    } rows[] = {
        {{}, true, "", false},
        {{"--no-mdns"}, false, "", false},
        {{"--discovery", "10.0.0.5:6000"}, true, "10.0.0.5:6000", false},
        {{"--discovery=host", "--no-mdns"}, false, "host", false},
        {{"--discovery="}, true, "", true},
        {{"--discovery"}, true, "", true},
    };
    for (const row& r : rows) {
        std::vector<const char*> argv{"zav-test-source"};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        const command_line c = read_command_line(int(argv.size()), argv.data());
        EXPECT_EQ(!c.error.empty(), r.error) << c.error;
        // In the rows that expect an error the other two columns are not compared.
        if (r.error) continue;
        EXPECT_EQ(c.mdns, r.mdns);
        EXPECT_EQ(c.discovery, r.discovery);
    }
    const std::string help = usage_text("zav-test-source");
    for (const char* option : {"--no-mdns", "--discovery"}) EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(announce_options, the_program_registers_its_name_and_port_and_withdraws_on_sigterm)
{
    tdns_test::loopback_server server;
    const std::string discovery = "127.0.0.1:" + std::to_string(server.port());
    const char* argv[] = {ZAV_TEST_SOURCE_PROGRAM, "--port", "0", "--quiet", "--no-mdns", "--size", "64x64",
                          "--name", "prog", "--discovery", discovery.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, ZAV_TEST_SOURCE_PROGRAM, nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    // Results are kept in variables until the child has been signalled and reaped; an assertion
    // that returned here would leave the program running.
    const bool accepted = server.accept(10000ms);
    const std::string registered = accepted ? server.read_to_nul() : std::string();
    ::kill(pid, SIGTERM);
    const std::string removed = accepted ? server.read_to_nul() : std::string();
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(accepted);
    // The text stops at the opening port tag because the system picks the port and the test cannot
    // know it.
    EXPECT_NE(registered.find("<name>" + local_machine_name() + " (prog)</name><address>127.0.0.1</address><port>"),
              std::string::npos)
        << registered;
    EXPECT_EQ(registered.find("<port>0</port>"), std::string::npos) << "the port the system chose is listed";
    EXPECT_EQ(removed, "<remove_source><source><name>" + local_machine_name() + " (prog)</name></source></remove_source>" +
                           std::string(1, '\0'));
    // A process killed by SIGTERM's default action would not count as exited, so this shows that
    // the program handled the signal and ended normally.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
