#include "runtime/log/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace Zurudezave::ZAV::Zivurav {

namespace {

struct sink_slot {
    std::shared_mutex lock;
    log_sink sink;
};

sink_slot& slot()
{
    static sink_slot s;
    return s;
}

// Formats "[tag] message" with exactly one line feed at its end, whatever the
// message ended with; null when the format fails.
std::unique_ptr<char[]> format_line(const char* tag, const char* format, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    const int message_length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (message_length < 0) return nullptr;
    const size_t tag_length = std::strlen(tag ? tag : "");
    const size_t size = tag_length + size_t(message_length) + 5;
    std::unique_ptr<char[]> line(new char[size]);
    const int head = std::snprintf(line.get(), size, "[%s] ", tag ? tag : "");
    std::vsnprintf(line.get() + head, size - size_t(head), format, args);

    size_t end = size_t(head) + size_t(message_length);
    while (end > size_t(head) && (line[end - 1] == '\n' || line[end - 1] == '\r')) --end;
    line[end] = '\n';
    line[end + 1] = '\0';
    return line;
}

void vlog(bool to_stderr_without_sink, const char* tag, const char* format, va_list args)
{
    sink_slot& s = slot();
    std::shared_lock guard(s.lock);
    if (!s.sink && !to_stderr_without_sink) return;
    const std::unique_ptr<char[]> line = format_line(tag, format, args);
    if (!line) return;
    if (s.sink)
        s.sink(line.get());
    else
        std::fputs(line.get(), stderr);
}

}  // namespace

void log_printf(const char* tag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vlog(false, tag, format, args);
    va_end(args);
}

void log_security_printf(const char* tag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vlog(true, tag, format, args);
    va_end(args);
}

void init_log_sink_slot() { (void)slot(); }

void set_log_sink(log_sink sink)
{
    sink_slot& s = slot();
    std::unique_lock guard(s.lock);
    s.sink = std::move(sink);
}

}  // namespace Zurudezave::ZAV::Zivurav
