/*
 * Writes text to standard error only while the process is being traced. Each output call with text
 * reads the process's status from the kernel afresh and passes it to the parser, so a debugger
 * that attaches or detaches midway is noticed at the next call.
 */
#include "platform/debug/debugger_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace platform {

bool status_names_tracer(std::string_view status)
{
    constexpr std::string_view key = "TracerPid:";
    size_t at = 0;
    for (;;) {
        at = status.find(key, at);
        if (at == std::string_view::npos) return false;
        // The key counts only at the start of a line. A process name can contain the same text, so
        // such a hit is stepped over and the search goes on behind it.
        if (at == 0 || status[at - 1] == '\n') break;
        at += key.size();
    }
    size_t i = at + key.size();
    while (i < status.size() && (status[i] == ' ' || status[i] == '\t')) ++i;
    // Any digit other than 0 makes the id non-zero.
    for (; i < status.size() && status[i] >= '0' && status[i] <= '9'; ++i)
        if (status[i] != '0') return true;
    return false;
}

bool debugger_attached()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    // An unreadable status counts as not traced, which keeps the output silent.
    if (fd < 0) return false;
    char buffer[4096];
    size_t used = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer + used, sizeof buffer - used);
        if (n <= 0) break;
        used += static_cast<size_t>(n);
        if (used == sizeof buffer) break;
    }
    ::close(fd);
    return status_names_tracer(std::string_view(buffer, used));
}

void debugger_output(const char* text)
{
    if (!text || !*text || !debugger_attached()) return;
    // One write per text, so that lines from several threads stay whole.
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace platform
