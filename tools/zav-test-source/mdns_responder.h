#pragma once
// The test source's own mDNS responder: announces the source as an instance
// of "_zav._tcp.local" named "MACHINE (name)", answers queries for it, and
// withdraws it with goodbye records when stopped. It lives beside a source
// (its port is the source's control port) and runs one thread of its own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::TestSource {

struct mdns_responder_settings {
    std::string name = "ZAV test source";   // the source's own name, the part in brackets
    std::string machine;                     // empty: this computer's host name in capitals
    std::uint16_t port = 5961;               // the source's control port
    std::string interface_address;           // IPv4 literal; empty or "0.0.0.0": every IPv4
                                             // interface that is up and takes multicast
    std::vector<std::string> groups{"public"};  // listed in the TXT record as "groups="
    bool log = true;
};

// Datagrams larger than this are not read: a query of ours fits a few
// hundred bytes, and the protocol's own packets stay below 9000.
inline constexpr std::size_t max_mdns_datagram = 9000;
// A record set is multicast on an interface at most once in this time, so a
// flood of queries costs at most one answer per second per interface.
inline constexpr int mdns_answer_interval_ms = 1000;
// Unsolicited announcements at start, after 0, 1 and 3 seconds (each gap
// twice the one before, as the protocol asks of announcements).
inline constexpr int mdns_announcements = 3;
// TTLs: records that carry the host name live 120 s, the others 75 min.
inline constexpr std::uint32_t mdns_host_ttl = 120;
inline constexpr std::uint32_t mdns_service_ttl = 4500;

class mdns_responder {
public:
    // Joins 224.0.0.251:5353 on the chosen interfaces and starts announcing.
    // Null with `error` filled when the name does not fit one label, the
    // address is no interface of this machine, or no interface takes
    // multicast.
    static std::unique_ptr<mdns_responder> start(const mdns_responder_settings& settings,
                                                 std::string* error = nullptr);
    ~mdns_responder();  // stops, with goodbyes
    mdns_responder(const mdns_responder&) = delete;
    mdns_responder& operator=(const mdns_responder&) = delete;

    // "MACHINE (name)", the name receivers connect by.
    const std::string& instance_name() const;
    // Responses multicast or sent so far (announcements included).
    std::uint64_t responses_sent() const;

    // Sends the goodbye records (TTL 0) on every interface, then ends the
    // thread and closes the socket. Safe to call twice.
    void stop();
    // Ends without goodbyes, as a source that was killed: receivers keep the
    // instance until its records expire or a new announcement replaces it.
    void abandon();

    struct state;

private:
    explicit mdns_responder(std::unique_ptr<state> s);
    std::unique_ptr<state> state_;
};

// This computer's host name in capitals, cut before its first "." and
// without "(" and ")", as the instance name's MACHINE part.
std::string local_machine_name();

}  // namespace Zurudezave::ZAV::TestSource
