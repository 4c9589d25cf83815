#pragma once
// The address a user gives on the command line, checked before anything is
// started, so that a text that can never connect is refused at once instead
// of after the connection's 30 s wait.
#include <string>

namespace latency_app {

// HOST:PORT with a host (a dotted IPv4 address or a name that resolves to
// one) and a decimal port from 1 to 65535, or a URL ("scheme://...") that
// the receive library reads itself. False with why saying what is wrong.
bool check_source_address(const std::string& text, std::string& why);

}  // namespace latency_app
