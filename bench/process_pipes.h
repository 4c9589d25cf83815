#pragma once
// What the benchmarks between processes share: the monotonic clock the two
// sides stamp, and whole reads and writes over the pipes that carry the
// stamps and the go-ahead between them.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace bench_processes {

inline int64_t now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// False when the pipe closed or nothing came within timeout_ms of a read.
inline bool read_all(int fd, void* p, size_t n, int timeout_ms)
{
    auto* b = static_cast<uint8_t*>(p);
    while (n) {
        pollfd pf{fd, POLLIN, 0};
        if (::poll(&pf, 1, timeout_ms) <= 0) return false;
        const ssize_t r = ::read(fd, b, n);
        if (r <= 0) return false;
        b += r;
        n -= size_t(r);
    }
    return true;
}

inline bool write_all(int fd, const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    while (n) {
        const ssize_t w = ::write(fd, b, n);
        if (w <= 0) return false;
        b += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace bench_processes
