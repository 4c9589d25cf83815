/*
 * Loads a whole WAV file into float rows while the object is constructed. read() checks the fixed
 * header, sizes the inherited buffer, loads the interleaved samples into a temporary block and
 * spreads them over one row per channel. Every early return leaves no samples behind, and that is
 * the state error() tests.
 */
#include "kelvo/audio/wav.h"

#include "platform/text/code_page.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace Kelvo::Zivid2::io {

namespace {

constexpr std::size_t header_bytes = 44;

std::uint32_t le32(const unsigned char* p)
{
    return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

bool read_exactly(int fd, unsigned char* out, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t r = ::read(fd, out + got, size - got);
        // A short count only moves the loop on; end of file (0) or an error (negative) fails the
        // whole read.
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

// Closes the descriptor on every return path of read().
struct file {
    int fd = -1;
    ~file()
    {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

wav::wav(const wchar_t* path)
{
    if (path != nullptr) read(path);
}

wav& wav::operator=(const wav& other)
{
    if (this != &other) {
        buffer<float>::operator=(static_cast<const buffer<float>&>(other));
        m_sample_rate = other.m_sample_rate;
    }
    return *this;
}

void wav::read(const wchar_t* path)
{
    file f;
    f.fd = ::open(zav::platform::utf8_from_wide(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (f.fd < 0) return;
    struct stat st {};
    // Only a regular file has a size that the bounds below can rest on.
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    const auto file_size = static_cast<std::uint64_t>(st.st_size);
    unsigned char h[header_bytes];
    if (file_size < header_bytes || !read_exactly(f.fd, h, header_bytes)) return;
    const std::uint16_t channels = le16(h + 22);
    const std::uint16_t bits = le16(h + 34);
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0 || std::memcmp(h + 12, "fmt ", 4) != 0 ||
        le32(h + 16) != 16 || le16(h + 20) != 1)
        return;
    if (std::memcmp(h + 36, "data", 4) != 0) return;
    // Stored before the remaining checks, so a 24-bit file gives error() but still reports its
    // rate.
    m_sample_rate = static_cast<std::int32_t>(le32(h + 24));
    if (bits != 8 && bits != 16) return;
    if (channels == 0) return;
    // The data must be in the file before anything is allocated for it.
    const std::uint32_t data_size = le32(h + 40);
    // The subtraction cannot wrap, as the file is known to hold the header. Extra bytes after the
    // data are allowed.
    if (data_size > file_size - header_bytes) return;
    const std::uint32_t frame_bytes = channels * (bits / 8u);
    // A partial last frame is dropped: 10 bytes of 16-bit stereo make 2 frames, and 8 bytes are
    // used.
    const std::uint32_t frames = data_size / frame_bytes;
    // The upper limit keeps a row of 4-byte floats within a 32-bit int.
    if (frames == 0 || frames > static_cast<std::uint32_t>(INT32_MAX / 4)) return;
    const std::size_t used = static_cast<std::size_t>(frames) * frame_bytes;
    // The samples first: they are the larger block, and bounded like any buffer.
    if (!resize_in_bytes(channels, static_cast<int>(frames), 16, 0) || m_data == nullptr) {
        clear();
        return;
    }
    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[used]);
    // The file may have shrunk since fstat(), so a short read is still possible and must drop the
    // rows already allocated.
    if (!data || !read_exactly(f.fd, data.get(), used)) {
        clear();
        return;
    }
    for (int c = 0; c < channels; ++c) {
        float* row = (*this)(c);
        if (bits == 8) {
            const unsigned char* s = data.get() + c;
            // Steps one frame at a time: channel 1 of a stereo file takes bytes 1, 3, 5. Unsigned
            // 8-bit samples have silence at 128.
            for (std::uint32_t k = 0; k < frames; ++k, s += channels)
                row[k] = static_cast<float>(static_cast<int>(*s) - 128) * 0.0078125f;
        } else {
            const unsigned char* s = data.get() + 2 * c;
            // The cast to int16_t restores the sign before scaling by 1/32768: 0x8000 becomes
            // -32768 and then -1.0.
            for (std::uint32_t k = 0; k < frames; ++k, s += 2u * channels)
                row[k] = static_cast<float>(static_cast<std::int16_t>(le16(s))) * 0.000030517578125f;
        }
    }
}

}  // namespace Kelvo::Zivid2::io
