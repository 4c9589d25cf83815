#include "platform/names/name_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {

// A racing release may remove the file between our open and our lock; then
// we try again. Only a name that keeps changing hands runs out of attempts.
constexpr int attempts = 64;

bool kept_byte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

}  // namespace

std::string name_directory()
{
    const char* dir = std::getenv("ZAV_NAME_DIR");
    return dir && *dir ? std::string(dir) : std::string("/dev/shm");
}

std::string name_file_of(const std::string& name)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string file = "zav-name-";
    for (unsigned char c : name) {
        if (kept_byte(c)) {
            file += char(c);
        } else {
            file += '%';
            file += hex[c >> 4];
            file += hex[c & 15];
        }
    }
    return file;
}

name_claim::~name_claim()
{
    close();
}

name_claim::name_claim(name_claim&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_))
{
    other.fd_ = -1;
}

name_claim& name_claim::operator=(name_claim&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

name_claim_status name_claim::claim(const std::string& name)
{
    close();
    const std::string path = name_directory() + "/" + name_file_of(name);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return name_claim_status::failed;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? name_claim_status::already_exists : name_claim_status::failed;
        }
        // The lock counts only if the path still names the file we locked;
        // a holder removes its file while it still holds the lock.
        struct stat locked, named;
        if (::fstat(fd, &locked) == 0 && ::lstat(path.c_str(), &named) == 0 && locked.st_ino == named.st_ino &&
            locked.st_dev == named.st_dev) {
            fd_ = fd;
            path_ = path;
            return name_claim_status::created;
        }
        ::close(fd);
    }
    return name_claim_status::already_exists;
}

name_claim_status name_claim::claim_within(const std::string& name, unsigned milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const name_claim_status s = claim(name);
        if (s != name_claim_status::already_exists || std::chrono::steady_clock::now() >= deadline) return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void name_claim::close()
{
    if (fd_ < 0) return;
    // Removed while still locked, so that a claimer who opened the old file
    // sees, after locking it, that the path no longer names it.
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

}  // namespace platform
