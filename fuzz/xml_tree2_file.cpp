// The compact tree reads files that may be gzip-wrapped: any file, gzip'ed
// or not, with any trailer, is read within the byte bounds or refused.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "kelvo/xml/tree2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = ::memfd_create("xml_tree2_file", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const std::wstring wide(path.begin(), path.end());
    Kelvo::xml::tree2 t;
    (void)t.read_from_file(wide.c_str());
    ::close(fd);
    return 0;
}
