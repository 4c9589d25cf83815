#pragma once
// The test source's registration with a discovery server: a TCP connection
// that carries the source's own record in the form servers list sources in
// ("<add_source><source>...</source></add_source>" and a NUL), stays open
// while the source runs, is made again a few seconds after it drops, and is
// ended with "<remove_source>" on stop. One thread of its own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::TestSource {

struct discovery_registration_settings {
    std::string server;                      // "HOST:PORT" ("[V6]:PORT" for IPv6); port 5959 when absent
    std::string name;                        // the source's full name, "MACHINE (name)"
    std::uint16_t port = 5961;               // the source's control port
    std::string address;                     // the address to list; empty: the connection's own local address
    std::vector<std::string> groups{"public"};
    int retry_ms = 3000;                     // wait before connecting again
    bool log = true;
};

// What the server sends us is read and dropped in blocks of this size; none
// of it is kept, so a talkative server costs no memory.
inline constexpr std::size_t registration_read_block = 4096;
// A connect that takes longer than this is given up and tried again later.
inline constexpr int registration_connect_timeout_ms = 3000;

class discovery_registration {
public:
    // Starts connecting. Null with `error` filled when the server text has no
    // usable host and port, or the name is empty.
    static std::unique_ptr<discovery_registration> start(const discovery_registration_settings& settings,
                                                         std::string* error = nullptr);
    ~discovery_registration();  // stops
    discovery_registration(const discovery_registration&) = delete;
    discovery_registration& operator=(const discovery_registration&) = delete;

    // Whether the record has been sent over the current connection.
    bool registered() const;
    // Connections made so far.
    std::uint64_t connections() const;

    // Sends "<remove_source>" when connected, closes the connection and ends
    // the thread. Safe to call twice.
    void stop();

    struct state;

private:
    explicit discovery_registration(std::unique_ptr<state> s);
    std::unique_ptr<state> state_;
};

// The documents sent, each without its NUL (for tests and the log).
std::string registration_document(const std::string& name, const std::string& address, std::uint16_t port,
                                  const std::vector<std::string>& groups);
std::string removal_document(const std::string& name);

}  // namespace Zurudezave::ZAV::TestSource
