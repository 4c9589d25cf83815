#pragma once
// Reads what a child process writes to a pipe until its first line ends, for
// at most `within`: the text read, its newline included, or short of one
// when the writer closed the pipe or the time ran out. A server started with
// -displayfd says its display number this way once it takes connections.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace platform::testing {

inline std::string read_line_within(int fd, std::chrono::milliseconds within)
{
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[16];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;  // closed without a line: the writer ended
        said.append(buffer, std::size_t(n));
    }
    return said;
}

}  // namespace platform::testing
