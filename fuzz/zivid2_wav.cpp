// The WAV reader takes files from anywhere: any bytes read as samples or
// give error(), never a crash, and the samples never cost more memory than
// the file's data holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kelvo/audio/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = ::memfd_create("zivid2_wav", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const std::wstring wide(path.begin(), path.end());
    Kelvo::Zivid2::io::wav w(wide.c_str());
    ::close(fd);
    if (!w.error()) {
        // One byte of data per sample at the least.
        if (w.size() / 4 > size) std::abort();
        volatile float sink = w(w.no_channels() - 1, w.no_samples() - 1);
        (void)sink;
    }
    return 0;
}
