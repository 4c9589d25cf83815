#include "platform/thread/thread_name.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace platform {

unsigned long current_thread_id()
{
    return static_cast<unsigned long>(gettid());
}

namespace {

// The longest prefix of name that fits the kernel's limit and does not end
// in the middle of a UTF-8 sequence.
std::string kernel_name(const char* name)
{
    size_t length = std::strlen(name);
    if (length <= thread_name_limit) return std::string(name, length);
    length = thread_name_limit;
    // name[length] is the first byte cut away; while it continues a
    // sequence, the sequence it belongs to is cut too.
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    return std::string(name, length);
}

}  // namespace

bool name_thread(unsigned long thread_id, const char* name)
{
    if (!name) return false;
    const std::string cut = kernel_name(name);
    if (thread_id == current_thread_id()) return pthread_setname_np(pthread_self(), cut.c_str()) == 0;

    // Another thread of this process is addressed through its task entry.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%lu/comm", thread_id);
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t written = ::write(fd, cut.data(), cut.size());
    ::close(fd);
    return written == static_cast<ssize_t>(cut.size());
}

}  // namespace platform
