/*
 * Makes one source findable by mDNS on the local IPv4 networks. Starting builds the names and the
 * TXT string, picks the interfaces, and binds and joins one socket before the worker thread
 * begins. The worker sends the first announcements, then answers queries on the interface they
 * came in on, spacing its multicasts and delaying those that come too soon. Stopping wakes and
 * joins the worker first and only then sends goodbyes from the caller's thread, so the interface
 * list and the sending never need a lock.
 */
#include "tools/zav-test-source/mdns_responder.h"

#include "recv/discovery/mdns/mdns_message.h"
#include "recv/discovery/mdns/mdns_name.h"
#include "recv/discovery/mdns/mdns_packet.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace Zurudezave::ZAV::TestSource {

using Zivurav::mdns_name;
using Zivurav::mdns_packet;
namespace mdns_type = Zivurav::mdns_type;

namespace {

using steady = std::chrono::steady_clock;

constexpr uint16_t mdns_port = 5353;
constexpr const char* mdns_group = "224.0.0.251";
constexpr uint16_t type_any = 255;
constexpr uint16_t class_in = 1;
// The top bit of the class field has two meanings: in a record it tells caches to replace what
// they hold, in a question it asks for a direct answer.
constexpr uint16_t cache_flush = 0x8000;
constexpr uint16_t unicast_response = 0x8000;
constexpr uint16_t response_flags = 0x8400;  // a response, authoritative

// One address to answer with, and the pacing of multicasts on it. Only the worker changes these
// while it runs; finish does so after joining it.
struct interface_entry {
    in_addr address{};
    unsigned index = 0;
    steady::time_point last_multicast{};
    // While this is false, last_multicast means nothing and a first query is answered at once.
    bool multicast_yet = false;
    // A query came within the interval after the last multicast: it is
    // answered once the interval has passed, however many came meanwhile.
    bool answer_due = false;
};

// The IPv4 interfaces that are up and take multicast; with a wanted address,
// only the one that holds it.
std::vector<interface_entry> usable_interfaces(const std::string& wanted)
{
    std::vector<interface_entry> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    in_addr want{};
    const bool any = wanted.empty() || wanted == "0.0.0.0";
    if (!any && ::inet_pton(AF_INET, wanted.c_str(), &want) != 1) {
        ::freeifaddrs(list);
        return out;
    }
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        // ifa_addr can be null for an interface without an address.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        const in_addr a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
        if (any ? !(i->ifa_flags & IFF_MULTICAST) || (i->ifa_flags & IFF_LOOPBACK) : a.s_addr != want.s_addr) continue;
        const unsigned index = ::if_nametoindex(i->ifa_name);
        // Zero means the lookup failed. Leaving it out also keeps 0 free to mean "arrival
        // interface unknown" in run.
        if (index == 0) continue;
        if (std::any_of(out.begin(), out.end(), [&](const interface_entry& e) { return e.address.s_addr == a.s_addr; }))
            continue;
        interface_entry e;
        e.address = a;
        e.index = index;
        out.push_back(e);
    }
    ::freeifaddrs(list);
    return out;
}

// A resource record whose data the callable writes; its length is measured
// on a copy of the packet first, so that compressed names inside the data
// count exactly as they are written.
template <class Data>
void add_record(mdns_packet& p, const mdns_name& owner, uint16_t type, uint16_t klass, uint32_t ttl, Data&& data)
{
    // The data callable runs twice, once on the probe and once on the real packet, so it must
    // write the same bytes each time and have no other effect.
    p.write_name(owner);
    p.write_u16(type);
    p.write_u16(klass);
    p.write_u32(ttl);
    mdns_packet probe = p;
    // Takes the place of the length field, so that the data starts at the same offset in the probe
    // as in the packet.
    probe.write_u16(0);
    const uint64_t before = probe.length();
    data(probe);
    p.write_u16(uint16_t(probe.length() - before));
    data(p);
    p.add_count(1);
}

}  // namespace

// Cuts the host name at its first dot and puts it in capitals: "box-3.lan" becomes "BOX-3". Round
// brackets are dropped, which leaves those in "MACHINE (name)" to the source's name.
std::string local_machine_name()
{
    // One byte is held back because gethostname need not terminate a name it cuts short.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !host[0]) return "LOCALHOST";
    std::string out;
    for (const char* c = host; *c && *c != '.'; ++c)
        if (*c != '(' && *c != ')') out.push_back(char(std::toupper(static_cast<unsigned char>(*c))));
    return out.empty() ? "LOCALHOST" : out;
}

// What the worker and the controlling threads share. It stays at one heap address for its whole
// life, since the worker keeps a plain pointer to it.
struct mdns_responder::state {
    mdns_responder_settings settings;
    std::string instance;
    mdns_name service, instance_name, host_name;
    std::vector<std::string> txt;
    std::vector<interface_entry> interfaces;
    int socket = -1;
    int wake = -1;
    std::thread worker;
    std::mutex stop_lock;
    // Guarded by stop_lock, while the two atomics below are read without it.
    bool stopped = false;
    std::atomic<bool> ending{false};
    std::atomic<uint64_t> responses{0};

    // Also cleans up when start fails halfway, hence the tests for descriptors that were never
    // opened. A running worker has to be joined before this, as it polls both.
    ~state()
    {
        if (socket >= 0) ::close(socket);
        if (wake >= 0) ::close(wake);
    }

    // The four records of the instance, with the interface's own address.
    void compose(mdns_packet& p, const interface_entry& iface, bool goodbye) const
    {
        p.set_header(0, response_flags);
        // A TTL of 0 is mDNS's goodbye: listeners drop the record instead of keeping it for its
        // usual time.
        const uint32_t host_ttl = goodbye ? 0 : mdns_host_ttl, service_ttl = goodbye ? 0 : mdns_service_ttl;
        p.add_ptr_answer(service, service_ttl, instance_name);
        // The names of the SRV, TXT and A records belong to this source alone, so the flush bit
        // may replace older copies. The service name of the PTR is shared with other sources.
        add_record(p, instance_name, mdns_type::srv, cache_flush | class_in, host_ttl, [&](mdns_packet& q) {
            q.write_u16(0);  // priority
            q.write_u16(0);  // weight
            q.write_u16(settings.port);
            q.write_name(host_name);
        });
        add_record(p, instance_name, mdns_type::txt, cache_flush | class_in, service_ttl, [&](mdns_packet& q) {
            for (const std::string& s : txt) {
                // A TXT string has a one-byte length in front, as in 13 for "groups=public"; start
                // refuses a string over 255 bytes.
                q.write_u8(uint8_t(s.size()));
                q.write_bytes(s.data(), s.size());
            }
        });
        // s_addr is already in network order, so its bytes go out as they are.
        add_record(p, host_name, mdns_type::a, cache_flush | class_in, host_ttl,
                   [&](mdns_packet& q) { q.write_bytes(&iface.address.s_addr, 4); });
    }

    bool send_on(interface_entry& iface, bool goodbye, const sockaddr_in& to)
    {
        mdns_packet p;
        compose(p, iface, goodbye);
        // A packet that ran out of room is not sent at all, rather than cut.
        if (p.overflowed()) return false;
        ::setsockopt(socket, IPPROTO_IP, IP_MULTICAST_IF, &iface.address, sizeof iface.address);
        // One socket serves all interfaces, so the outgoing one is chosen anew just before each
        // send.
        const ssize_t n = ::sendto(socket, p.data(), std::size_t(p.length()), MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (n != ssize_t(p.length())) return false;
        ++responses;
        return true;
    }

    bool multicast_on(interface_entry& iface, bool goodbye)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(mdns_port);
        ::inet_pton(AF_INET, mdns_group, &to.sin_addr);
        // The time is taken before sending and whatever the result, so a failing interface is not
        // retried faster than the interval.
        iface.last_multicast = steady::now();
        iface.multicast_yet = true;
        iface.answer_due = false;  // what goes out now answers what waited
        return send_on(iface, goodbye, to);
    }

    void announce_all(bool goodbye)
    {
        for (interface_entry& i : interfaces) multicast_on(i, goodbye);
    }

    // Whether a question asks for one of our records.
    bool asks_for_us(const Zivurav::mdns_question& q) const
    {
        const uint16_t type = uint16_t(q.type);
        // A name of ours with a type we have no record for counts as not asked, and the message
        // may then go unanswered.
        if (q.name == service) return type == mdns_type::ptr || type == type_any;
        if (q.name == instance_name) return type == mdns_type::srv || type == mdns_type::txt || type == type_any;
        if (q.name == host_name) return type == mdns_type::a || type == type_any;
        return false;
    }

    // The querier already holds our PTR with at least half its TTL left.
    bool known_answer(const Zivurav::mdns_message& m) const
    {
        return std::any_of(m.answers.begin(), m.answers.end(), [&](const Zivurav::mdns_answer& a) {
            return a.type == mdns_type::ptr && a.name == service && a.target == instance_name &&
                   a.ttl >= mdns_service_ttl / 2;
        });
    }

    void handle(const uint8_t* data, std::size_t length, const sockaddr_in& from, unsigned arrived_on)
    {
        if (!Zivurav::mdns_header_acceptable(data, length)) return;
        Zivurav::mdns_message m;
        if (m.parse(data, length) == Zivurav::mdns_parse::refused) return;
        // Without this test, responders on one network would treat each other's answers as
        // queries.
        if (m.flags & 0x8000) return;  // responses, our own looped back among them
        bool wanted = false, unicast = false;
        for (const auto& q : m.questions) {
            if (!asks_for_us(q)) continue;
            // One match is enough, because each answer carries all four records; several questions
            // in one message still give one packet.
            wanted = true;
            // The unicast-response bit asks for a direct answer (only the
            // PTR question can be answered from known answers).
            unicast |= (q.klass & unicast_response) != 0;
        }
        if (!wanted) return;
        // The answer must carry the address of the network the query came from. An unknown arrival
        // index of 0 matches no entry, so such a query is dropped.
        auto iface = std::find_if(interfaces.begin(), interfaces.end(),
                                  [&](const interface_entry& i) { return i.index == arrived_on; });
        if (iface == interfaces.end()) return;
        if (known_answer(m)) return;
        // A querier on another port than the protocol's is a plain resolver
        // and is answered directly too.
        if (unicast || ntohs(from.sin_port) != mdns_port) {
            // A direct answer leaves last_multicast alone, so it neither waits for the interval
            // nor delays the next multicast.
            send_on(*iface, false, from);
            return;
        }
        // Dropping a query that comes too soon would leave a finder started
        // just after another without an answer until it asks again, which
        // can be many minutes later: it is answered late instead.
        if (iface->multicast_yet && steady::now() < answer_time(*iface)) {
            // The worker's next call of answer_waiting takes this into account. More queries only
            // set the same flag, so one multicast serves them all.
            iface->answer_due = true;
            return;
        }
        multicast_on(*iface, false);
    }

    static steady::time_point answer_time(const interface_entry& iface)
    {
        return iface.last_multicast + std::chrono::milliseconds(mdns_answer_interval_ms);
    }

    // Sends the answers that waited for their interval; gives the time until
    // the next one is due, at most limit.
    std::chrono::milliseconds answer_waiting(std::chrono::milliseconds limit)
    {
        const auto now = steady::now();
        for (interface_entry& i : interfaces) {
            if (!i.answer_due) continue;
            if (now >= answer_time(i)) {
                multicast_on(i, false);
                continue;
            }
            // The cast rounds down, so 400.7 ms would become 400 and the poll would end just too
            // early; the extra millisecond makes it 401.
            limit = std::min(limit, std::chrono::duration_cast<std::chrono::milliseconds>(answer_time(i) - now) +
                                        std::chrono::milliseconds(1));
        }
        return limit;
    }

    // The worker's loop: send a due announcement, work out how long to sleep, then read what has
    // arrived. Announcements and delayed answers both depend on the poll timeout, as no other
    // timer exists.
    void run()
    {
        // The first announcement is due at once. Later times are added to this one rather than to
        // the current time, so a slow round does not push the schedule back.
        auto next_announcement = steady::now();
        int announced = 0;
        // One byte more than the largest datagram accepted.
        std::vector<uint8_t> buffer(max_mdns_datagram + 1);
        while (!ending) {
            if (announced < mdns_announcements && steady::now() >= next_announcement) {
                announce_all(false);
                // 1 s after the first, then twice the gap before.
                next_announcement += std::chrono::seconds(1 << announced);
                ++announced;
            }
            int wait = 1000;
            if (announced < mdns_announcements) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next_announcement - steady::now());
                // An announcement already overdue gives a negative time, which poll would take as
                // "wait for ever"; it is raised to 0.
                wait = int(std::clamp<long long>(left.count(), 0, 1000));
            }
            wait = int(answer_waiting(std::chrono::milliseconds(wait)).count());
            pollfd fds[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
            // A timeout and an interrupted wait both go back to the top, where due work is looked
            // at again.
            if (::poll(fds, 2, wait) <= 0) continue;
            if (fds[1].revents) break;
            if (!(fds[0].revents & POLLIN)) continue;
            // The limit of 64 lets announcements and delayed answers have their turn even when
            // datagrams keep coming.
            for (int drained = 0; drained < 64 && !ending; ++drained) {
                sockaddr_in from{};
                alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
                iovec io{buffer.data(), buffer.size()};
                // recvmsg overwrites the name and control lengths, so the header is built afresh
                // for each datagram.
                msghdr h{};
                h.msg_name = &from;
                h.msg_namelen = sizeof from;
                h.msg_iov = &io;
                h.msg_iovlen = 1;
                h.msg_control = control;
                h.msg_controllen = sizeof control;
                // The socket itself blocks, so without MSG_DONTWAIT the loop would hang here once
                // the queue is empty.
                const ssize_t n = ::recvmsg(socket, &h, MSG_DONTWAIT | MSG_TRUNC);
                if (n < 0) break;
                // Oversized datagrams are skipped whole (MSG_TRUNC gives their real length).
                if (std::size_t(n) > max_mdns_datagram || (h.msg_flags & MSG_TRUNC)) continue;
                unsigned index = 0;
                for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(&h, c))
                    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
                        index = unsigned(reinterpret_cast<const in_pktinfo*>(CMSG_DATA(c))->ipi_ifindex);
                handle(buffer.data(), std::size_t(n), from, index);
            }
        }
    }

    // Runs its steps once, whichever of stop, abandon or the destructor comes first. The lock is
    // held through the join, so a second caller returns only when the worker has ended.
    void finish(bool goodbye)
    {
        std::lock_guard g(stop_lock);
        if (stopped) return;
        stopped = true;
        ending = true;
        const uint64_t one = 1;
        // Setting the flag alone would go unnoticed until the poll times out, up to a second
        // later. The eventfd is never read, so it stays readable and the wake cannot be missed.
        [[maybe_unused]] const ssize_t w = ::write(wake, &one, sizeof one);
        if (worker.joinable()) worker.join();
        // After the join this thread is the only one using the socket and the interfaces, and no
        // late answer can follow the goodbye and bring the records back.
        if (goodbye) announce_all(true);
        if (settings.log)
            std::fprintf(stderr, "[%s] mDNS: %s withdrawn%s\n", settings.name.c_str(), instance.c_str(),
                         goodbye ? " with goodbyes" : "");
    }
};

std::unique_ptr<mdns_responder> mdns_responder::start(const mdns_responder_settings& settings, std::string* error)
{
    // Each return through this drops the state, whose destructor closes the descriptors opened so
    // far.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::unique_ptr<mdns_responder>();
    };
    auto s = std::make_unique<state>();
    s->settings = settings;
    const std::string machine = settings.machine.empty() ? local_machine_name() : settings.machine;
    s->instance = machine + " (" + settings.name + ")";
    // A DNS label holds at most 63 bytes, and the whole instance name is one label, spaces and
    // brackets included.
    if (s->instance.size() > Zivurav::max_label_bytes)
        return fail("the mDNS instance name \"" + s->instance + "\" is longer than 63 bytes");
    std::string host_label;
    // The host name has to be a single plain label, so "MY PC" becomes "MY-PC"; the instance name
    // keeps the original spelling.
    for (char c : machine) host_label.push_back(c == '.' || c == ' ' ? '-' : c);
    s->service = Zivurav::zav_service_name();
    s->instance_name = {s->instance, "_zav", "_tcp", "local"};
    s->host_name = {host_label.substr(0, Zivurav::max_label_bytes), "local"};
    if (!Zivurav::name_encodable(s->instance_name) || !Zivurav::name_encodable(s->host_name))
        return fail("the machine name cannot be an mDNS name");
    if (!settings.groups.empty()) {
        std::string g = "groups=";
        for (std::size_t i = 0; i < settings.groups.size(); ++i) g += (i ? "," : "") + settings.groups[i];
        if (g.size() > 255) return fail("the groups do not fit one TXT string");
        s->txt.push_back(g);
    }
    s->interfaces = usable_interfaces(settings.interface_address);
    if (s->interfaces.empty())
        return fail(settings.interface_address.empty() || settings.interface_address == "0.0.0.0"
                        ? "no IPv4 interface takes multicast"
                        : "no interface holds " + settings.interface_address);

    s->socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    s->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s->socket < 0 || s->wake < 0) return fail("no socket for mDNS");
    // SO_REUSEADDR lets the port be shared with another mDNS program that sets it too, and
    // IP_PKTINFO makes the kernel report the arrival interface that handle needs.
    const int on = 1;
    ::setsockopt(s->socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(s->socket, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    // With the loop on, finders on this same machine hear the answers; our own copies come back
    // too and are dropped in handle as responses.
    const unsigned char ttl = 255, loop = 1;
    ::setsockopt(s->socket, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    ::setsockopt(s->socket, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    // The address stays zero, so the socket takes datagrams from any interface, and handle sorts
    // out those of interfaces not chosen.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(mdns_port);
    if (::bind(s->socket, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0)
        return fail("cannot bind UDP port 5353");
    bool joined = false;
    for (const interface_entry& i : s->interfaces) {
        ip_mreqn m{};
        ::inet_pton(AF_INET, mdns_group, &m.imr_multiaddr);
        m.imr_address = i.address;
        m.imr_ifindex = int(i.index);
        // The call is made for each interface even after one has joined; a single success is
        // enough to go on.
        joined |= ::setsockopt(s->socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
    }
    if (!joined) return fail("could not join the mDNS group on any interface");

    if (settings.log)
        std::fprintf(stderr, "[%s] mDNS: announcing %s on port %u over %zu interface(s)\n", settings.name.c_str(),
                     s->instance.c_str(), unsigned(settings.port), s->interfaces.size());
    // Moving the unique_ptr does not move the state, so the pointer stays good. The thread starts
    // last because it reads the fields set above without a lock.
    state* raw = s.get();
    s->worker = std::thread([raw] { raw->run(); });
    return std::unique_ptr<mdns_responder>(new mdns_responder(std::move(s)));
}

mdns_responder::mdns_responder(std::unique_ptr<state> s) : state_(std::move(s)) {}
// Sends goodbyes unless stop or abandon came before, in which case finish returns at once.
mdns_responder::~mdns_responder() { stop(); }

const std::string& mdns_responder::instance_name() const { return state_->instance; }
std::uint64_t mdns_responder::responses_sent() const { return state_->responses; }
void mdns_responder::stop() { state_->finish(true); }
// Leaves without goodbyes, so listeners may keep the records until their TTL runs out, as when a
// source vanishes.
void mdns_responder::abandon() { state_->finish(false); }

}  // namespace Zurudezave::ZAV::TestSource
