/*
 * Saves the input and the start of the output of a failed decode to two files, without ever
 * replacing a file that is already there. capture_crash works out how much of each buffer to keep,
 * and the helpers form the paths and do the writing.
 */
#include "codec/vantrel/bitstream/crash_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace vantrel {

namespace {

// Creates `path` only when it is absent and writes `bytes` into it.
bool write_new_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    // O_EXCL makes the existence test and the creation one step.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A failed write leaves the file short; the result still reports that it was created.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return true;
}

std::string in_directory(const std::string& directory, const char* name) {
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

}  // namespace

bool capture_crash(std::span<const std::uint8_t> frame, std::span<const std::uint8_t> output_plane,
                   const std::string& directory) {
    std::fputs("ExceptCatch: Called\n", stderr);
    std::size_t input_bytes = 0;
    if (frame.size() >= 3) {
        const std::size_t field = frame[0] | (std::size_t{frame[1]} << 8) | (std::size_t{frame[2]} << 16);
        // Leading bytes 10 02 00 (hex) give 528, so 2641 bytes are kept if the frame has them. A
        // frame under three bytes yields an empty file.
        input_bytes = std::min(frame.size(), 5 * field + 1);
    }
    const bool input = write_new_file(in_directory(directory, crash_input_file), frame.first(input_bytes));
    // Evaluated before the || below, so a failure of the first file does not skip the second.
    const bool output = write_new_file(in_directory(directory, crash_output_file),
                                       output_plane.first(std::min(output_plane.size(), crash_output_bytes)));
    return input || output;
}

}  // namespace vantrel
