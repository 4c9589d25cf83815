/*
 * Loads a regular file into memory and, if it starts with the gzip signature, inflates it under a
 * size limit. `read_text_file` checks the size before allocating, reads the bytes and hands gzip
 * data to `inflate_gzip`, which grows its output step by step. Failures leave the output string
 * empty, except that a damaged gzip stream is handed back as raw bytes.
 */
#include "kelvo/xml/gzip_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Kelvo::xml::detail {

inflate_result inflate_gzip(const unsigned char* data, std::size_t size, std::size_t max_inflated, std::string& out)
{
    out.clear();
    // Also keeps `size - 4` and the other trailer offsets from wrapping below zero.
    if (size < 18) return inflate_result::damaged;
    // Little-endian: the bytes 00 10 00 00 give 0x1000, that is 4096.
    const std::uint32_t stated = data[size - 4] | (std::uint32_t(data[size - 3]) << 8) |
                                 (std::uint32_t(data[size - 2]) << 16) | (std::uint32_t(data[size - 1]) << 24);
    z_stream z{};
    if (inflateInit2(&z, 47) != Z_OK) return inflate_result::damaged;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);  // callers bound the file far below 4 GiB
    // The trailer only guides the first guess; inflation stops at the bound whatever it says.
    out.resize(std::min<std::size_t>(std::max<std::size_t>(stated, 4096), max_inflated));
    std::size_t used = 0;
    int r = Z_OK;
    inflate_result result = inflate_result::ok;
    for (;;) {
        if (used == out.size()) {
            if (out.size() >= max_inflated) {
                // Full at the bound: one more byte would pass it.
                unsigned char probe;
                // A one-byte buffer tells an output that fits exactly from one that is too long:
                // the stream must end here without filling it.
                z.next_out = &probe;
                z.avail_out = 1;
                r = inflate(&z, Z_NO_FLUSH);
                if (r != Z_STREAM_END || z.avail_out == 0) result = inflate_result::refused;
                if (r == Z_DATA_ERROR || r == Z_NEED_DICT || r == Z_MEM_ERROR) result = inflate_result::damaged;
                break;
            }
            // Doubles when the trailer understated the size: 4096 becomes 8192, and so on up to
            // the bound.
            out.resize(std::min(out.size() * 2, max_inflated));
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        // Each step offers at most 1 MiB of room, which also keeps the cast to uInt from
        // truncating.
        z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - used, 1u << 20));
        const uInt before = z.avail_out;
        r = inflate(&z, Z_NO_FLUSH);
        used += before - z.avail_out;
        if (r == Z_STREAM_END) break;
        // No progress with no input left means the end of the stream is missing.
        if (r == Z_BUF_ERROR && z.avail_in == 0) {
            result = inflate_result::damaged;  // cut short
            break;
        }
        if (r != Z_OK && r != Z_BUF_ERROR) {
            result = inflate_result::damaged;
            break;
        }
    }
    // Every exit from the loop is a break, so zlib's state is released on success and failure
    // alike.
    inflateEnd(&z);
    if (result != inflate_result::ok) {
        out.clear();
        return result;
    }
    out.resize(used);
    // The loop stops at the end of the first gzip member, while `stated` comes from the last four
    // bytes of the input. Extra data after that member is therefore refused unless the two sizes
    // happen to agree.
    if (static_cast<std::uint32_t>(used) != stated) {
        out.clear();
        return inflate_result::refused;
    }
    return inflate_result::ok;
}

file_result read_text_file(const std::string& path, std::size_t max_file, std::size_t max_inflated, std::string& out)
{
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return file_result::unreadable;
    struct stat st {};
    // Checks the opened descriptor rather than the path, so the answer concerns the file that is
    // then read. An empty file counts as unreadable.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return file_result::unreadable;
    }
    if (static_cast<std::uint64_t>(st.st_size) > max_file) {
        ::close(fd);
        return file_result::refused;
    }
    std::string raw(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    // One read may deliver less than asked for. If the file shrank since `fstat`, the zero result
    // ends the loop and `raw` is cut to what arrived.
    while (got < raw.size()) {
        const ssize_t r = ::read(fd, raw.data() + got, raw.size() - got);
        if (r < 0) {
            ::close(fd);
            return file_result::unreadable;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    raw.resize(got);
    if (got == 0) return file_result::unreadable;
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
    if (got >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
        switch (inflate_gzip(bytes, got, max_inflated, out)) {
        case inflate_result::ok: return file_result::ok;
        case inflate_result::refused: return file_result::refused;
        case inflate_result::damaged: break;  // parsed as it is, and refused by the parser
        }
    }
    // Reached by plain text and by damaged gzip data; `max_inflated` does not apply to either,
    // only `max_file`.
    out = std::move(raw);
    return file_result::ok;
}

}  // namespace Kelvo::xml::detail
