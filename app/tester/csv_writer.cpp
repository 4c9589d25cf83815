/*
 * Formats each piece of text in a stack buffer, expands its line ends and hands it to a stdio
 * stream that owns the descriptor. Failures stick: fail keeps the first error, and finish reports
 * it after closing.
 */
#include "app/tester/csv_writer.h"

#include <cerrno>
#include <cstdarg>
#include <string>
#include <unistd.h>

namespace latency_app {

csv_writer::csv_writer(int fd) {
    if (fd < 0) {
        failed_ = true;
        return;
    }
    // Once fdopen succeeds, fclose closes the descriptor too; only on failure is it closed here,
    // after errno is saved.
    file_ = fdopen(fd, "wb");
    if (!file_) {
        fail(errno);
        close(fd);
    }
}

void csv_writer::fail(int error) {
    if (!failed_) error_ = error;
    failed_ = true;
}

csv_writer::~csv_writer() { finish(); }

void csv_writer::print(const char* format, ...) {
    if (!file_) return;
    char line[512];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // Every line of these files is far shorter than the buffer.
    if (length < 0 || static_cast<size_t>(length) >= sizeof line) {
        fail(EOVERFLOW);
        return;
    }
    std::string out;
    out.reserve(static_cast<size_t>(length) + 8);
    for (int i = 0; i < length; ++i) {
        if (line[i] == '\n') out.push_back('\r');
        out.push_back(line[i]);
    }
    if (fwrite(out.data(), 1, out.size(), file_) != out.size()) fail(errno);
}

bool csv_writer::finish() {
    if (file_) {
        if (fclose(file_) != 0) fail(errno);
        // Cleared so that the destructor's call after an explicit finish does not close twice.
        file_ = nullptr;
    }
    return !failed_;
}

}  // namespace latency_app
