#pragma once
// What the benchmarks between processes share: a private name folder for
// the library's shared objects, the monotonic clock the two sides stamp,
// whole reads and writes over the pipes that carry the stamps and the
// go-ahead between them, and the median their figures are read from.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bench_processes {

// A fresh folder under /dev/shm named from `prefix`, made the name folder of
// this process and of the children it forks afterwards, and removed with
// everything in it when this goes; empty when it could not be made.
class private_name_dir {
public:
    explicit private_name_dir(const char* prefix)
    {
        std::string pattern = std::string("/dev/shm/") + prefix + "XXXXXX";
        if (!::mkdtemp(pattern.data())) return;
        path_ = pattern;
        ::setenv("ZAV_NAME_DIR", path_.c_str(), 1);
    }
    ~private_name_dir()
    {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    private_name_dir(const private_name_dir&) = delete;
    private_name_dir& operator=(const private_name_dir&) = delete;
    bool ok() const { return !path_.empty(); }

private:
    std::string path_;
};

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

inline double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace bench_processes
