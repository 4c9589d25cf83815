#include "platform/named/named_mapping.h"

#include "platform/names/name_claim.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::named {

namespace {

constexpr const char* object_prefix = "zav-obj-";
constexpr size_t file_name_limit = 255;

// Opening, first set-up and removal of objects take this directory-wide lock
// exclusively, so that an object is never seen half set up and a last holder
// leaving never races a newcomer. The kernel drops it with a crashed holder.
// Each user has a lock of their own, as each uses only their own objects.
// The lock's file goes with the user's last object, so a folder that no
// process uses is empty: it is removed while still locked, by a taker that
// made the file or removed an object and then finds none of the user's
// objects left, and a taker that finds the file it locked removed (or
// replaced) meanwhile takes the lock again on the file now under the name.
class directory_guard {
public:
    directory_guard() : path_(name_directory() + "/zav-objects-" + std::to_string(::geteuid()) + ".lock")
    {
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            bool made = false;
            int fd = ::open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) {
                fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                made = fd >= 0;
                if (fd < 0 && errno == EEXIST) continue;
            }
            if (fd < 0) return;
            struct stat held, named;
            if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
                held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
                fd_ = fd;
                made_ = made;
            } else {
                ::close(fd);
            }
        }
    }
    ~directory_guard()
    {
        if (fd_ < 0) return;
        // A lock taken where no object was, or that took the last one away,
        // leaves no file behind.
        if (made_ || check_) remove_if_unused();
        ::close(fd_);
    }
    bool held() const { return fd_ >= 0; }
    // Asks for the lock's file to go at release if no object is left then
    // (an object file was removed under this lock, say).
    void may_be_unused() { check_ = true; }

private:
    // Removes the lock's file when none of this user's object files is left.
    void remove_if_unused()
    {
        DIR* d = ::opendir(name_directory().c_str());
        if (!d) return;
        bool used = false;
        while (const dirent* e = ::readdir(d)) {
            struct stat st;
            if (std::strncmp(e->d_name, object_prefix, std::strlen(object_prefix)) == 0 &&
                ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == ::geteuid()) {
                used = true;
                break;
            }
        }
        ::closedir(d);
        if (!used) ::unlink(path_.c_str());
    }

    std::string path_;
    int fd_ = -1;
    bool made_ = false;
    bool check_ = false;
};

// Ours and private: a regular file of this user with no access for others.
bool owned_privately(int fd, struct stat& st)
{
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
}

// True when no other open file description holds a share of the file.
bool nobody_holds(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// The owner's mark: a write lock on the object's first byte, held through
// the owner's open file description (never shared with a child after exec).
struct flock owner_lock(short type)
{
    struct flock l{};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 1;
    return l;
}

bool owner_marked(int fd)
{
    struct flock l = owner_lock(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

std::string path_of(const std::string& name)
{
    const std::string file = object_file_of(name);
    return file.empty() ? std::string() : name_directory() + "/" + file;
}

}  // namespace

std::string object_file_of(const std::string& name)
{
    // The claims' escaping with our own prefix, so objects and claims of one
    // name never share a file.
    std::string file = object_prefix + name_file_of(name).substr(std::strlen("zav-name-"));
    return file.size() > file_name_limit ? std::string() : file;
}

mapping::~mapping()
{
    close();
}

mapping::mapping(mapping&& other) noexcept
    : data_(other.data_), size_(other.size_), fd_(other.fd_), owner_(other.owner_), path_(std::move(other.path_))
{
    other.data_ = nullptr;
    other.size_ = 0;
    other.fd_ = -1;
    other.owner_ = false;
}

mapping& mapping::operator=(mapping&& other) noexcept
{
    if (this != &other) {
        close();
        data_ = other.data_;
        size_ = other.size_;
        fd_ = other.fd_;
        owner_ = other.owner_;
        path_ = std::move(other.path_);
        other.data_ = nullptr;
        other.size_ = 0;
        other.fd_ = -1;
        other.owner_ = false;
    }
    return *this;
}

bool mapping::open(const std::string& name, size_t size, open_mode mode, bool* existed, init_function init,
                   void* context)
{
    close();
    if (existed) *existed = false;
    const std::string path = path_of(name);
    if (path.empty() || size == 0) return false;
    directory_guard guard;
    if (!guard.held()) return false;
    const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (mode == open_mode::create_or_open ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) return false;
    struct stat st;
    if (!owned_privately(fd, st)) {
        ::close(fd);
        return false;
    }
    bool live = !nobody_holds(fd);
    if (!live) {
        // New, or left by holders that are all gone.
        if (mode == open_mode::must_exist || ::ftruncate(fd, 0) != 0 || ::ftruncate(fd, off_t(size)) != 0) {
            ::unlink(path.c_str());
            ::close(fd);
            guard.may_be_unused();
            return false;
        }
    } else if (size_t(st.st_size) < size) {
        ::close(fd);
        return false;
    }
    // Under the guard nobody else holds it exclusively, so this never waits.
    if (::flock(fd, LOCK_SH) != 0) {
        if (!live) {
            ::unlink(path.c_str());
            guard.may_be_unused();
        }
        ::close(fd);
        return false;
    }
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    data_ = static_cast<uint8_t*>(p);
    size_ = size;
    fd_ = fd;
    path_ = path;
    if (!live && init) init(data_, size_, context);
    if (existed) *existed = live;
    return true;
}

bool mapping::open_unnamed(size_t size, init_function init, void* context)
{
    close();
    if (size == 0) return false;
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    data_ = static_cast<uint8_t*>(p);
    size_ = size;
    if (init) init(data_, size_, context);
    return true;
}

void mapping::close()
{
    if (data_) ::munmap(data_, size_);
    if (fd_ >= 0) {
        directory_guard guard;
        // The last holder takes the file with it, and so does the owner: the
        // others only ever use an owned object while its owner is there.
        if (guard.held() && (owner_ || nobody_holds(fd_))) {
            struct stat held, named;
            if (::fstat(fd_, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
                held.st_dev == named.st_dev && ::unlink(path_.c_str()) == 0)
                guard.may_be_unused();
        }
        ::close(fd_);
    }
    data_ = nullptr;
    size_ = 0;
    fd_ = -1;
    owner_ = false;
    path_.clear();
}

bool mapping::mark_owner()
{
    if (fd_ < 0) return false;
    struct flock l = owner_lock(F_WRLCK);
    owner_ = ::fcntl(fd_, F_OFD_SETLK, &l) == 0;
    return owner_;
}

bool mapping::owner_present() const
{
    return fd_ >= 0 && owner_marked(fd_);
}

namespace {

// Looks at the named object's file with look(fd), under the directory lock;
// false when there is none. A file nobody holds is removed afterwards.
template <class F>
bool look_at(const std::string& name, F look)
{
    const std::string path = path_of(name);
    if (path.empty()) return false;
    directory_guard guard;
    if (!guard.held()) return false;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool result = false;
    if (owned_privately(fd, st)) {
        result = look(fd);
        if (nobody_holds(fd) && ::unlink(path.c_str()) == 0) guard.may_be_unused();
        ::close(fd);
        return result;
    }
    ::close(fd);
    return result;
}

}  // namespace

bool object_owned(const std::string& name)
{
    return look_at(name, owner_marked);
}

bool object_exists(const std::string& name)
{
    return look_at(name, [](int fd) { return !nobody_holds(fd); });
}

void sweep_stale()
{
    const std::string dir = name_directory();
    directory_guard guard;
    if (!guard.held()) return;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const size_t prefix = std::strlen(object_prefix);
    // A lock file left with no object (by a build that did not remove it)
    // goes too.
    guard.may_be_unused();
    while (const dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, object_prefix, prefix) != 0) continue;
        const std::string path = dir + "/" + e->d_name;
        const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st;
        if (owned_privately(fd, st) && nobody_holds(fd)) ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(d);
}

}  // namespace platform::named
