#include "kelvo/bitmaps/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kelvo/bitmaps/wide_text.h"

namespace Kelvo::Bitmaps::io {

namespace {

// Unbuffered reads move whole pages into page-aligned memory.
constexpr std::size_t page = 4096;

struct descriptor {
    int fd = -1;
    ~descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

file_buffer::file_buffer(const wchar_t* path, std::uint32_t max_bytes)
{
    if (path == nullptr) return;
    const std::string narrow = wide_to_narrow(path);
    descriptor f;
    f.fd = ::open(narrow.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT);
    // Some file systems (tmpfs among them) refuse direct I/O; read through the
    // cache there.
    if (f.fd < 0 && errno == EINVAL) f.fd = ::open(narrow.c_str(), O_RDONLY | O_CLOEXEC);
    if (f.fd < 0) return;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > max_bytes) return;
    const auto file_size = static_cast<std::size_t>(st.st_size);
    const std::size_t block = (file_size + page) / page * page;
    if (!allocate(block, page)) return;
    capacity = block;

    std::size_t got = 0;
    while (got < block) {
        const ssize_t n = ::read(f.fd, data + got, block - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // A file that changed size under us, or a failed read, gives nothing.
    if (got != file_size) {
        release();
        capacity = 0;
        return;
    }
    size = static_cast<std::uint32_t>(file_size);
}

}  // namespace Kelvo::Bitmaps::io
