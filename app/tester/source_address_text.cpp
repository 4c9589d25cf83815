/*
 * Refuses a text that could not lead to a connection, going from the cheapest test to the dearest.
 * Form comes first, then the port's range, then a dotted IPv4 parse; the resolver is asked last
 * because its lookup can block. The first failing test writes why and ends the check, and success
 * leaves why untouched.
 */
#include "app/tester/source_address_text.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace latency_app {

bool check_source_address(const std::string& text, std::string& why) {
    if (text.empty()) {
        why = "the source address is empty (HOST:PORT)";
        return false;
    }
    // A URL skips every later test, so neither its host nor its port is looked at here.
    if (text.find("://") != std::string::npos) return true;
    const std::string quoted = "\"" + text + "\"";
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= ' ') {
            why = "the source address " + quoted + " holds a blank or control character (HOST:PORT)";
            return false;
        }
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        why = "the source address " + quoted + " has no port (HOST:PORT)";
        return false;
    }
    const std::string host = text.substr(0, colon), port = text.substr(colon + 1);
    if (host.empty()) {
        why = "the source address " + quoted + " has no host (HOST:PORT)";
        return false;
    }
    unsigned long value = 0;
    // The length limit also rejects a run of digits long enough to wrap value. "00080" passes as
    // 80, while "70000" has an acceptable form and fails the range test below.
    bool digits = !port.empty() && port.size() <= 5;
    for (const char c : port) {
        if (c < '0' || c > '9') digits = false;
        else value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (!digits || value == 0 || value > 65535) {
        why = "the port \"" + port + "\" of the source address " + quoted + " is not a number from 1 to 65535";
        return false;
    }
    in_addr literal{};
    if (inet_pton(AF_INET, host.c_str(), &literal) == 1) return true;
    // The receive library connects over IPv4 only, so a name must give an
    // IPv4 address.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (found) freeaddrinfo(found);
    if (error != 0) {
        why = "the host \"" + host + "\" of the source address " + quoted + " has no IPv4 address: " +
              gai_strerror(error);
        return false;
    }
    return true;
}

}  // namespace latency_app
