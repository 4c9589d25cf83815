// Gzip resources of the OpenGL library: any bytes given as a resource either
// inflate within the bound their length allows or stay as they are.
#include "kelvo/opengl/resource.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Kelvo::OpenGL::resource::resource r(data, size);
    if (r.size() > size * Kelvo::OpenGL::resource::max_inflate_ratio) __builtin_trap();
    // Touch a byte of every page and the last byte, so a resource shorter
    // than it claims shows under the sanitizer.
    unsigned sum = 0;
    for (std::uint64_t i = 0; i < r.size(); i += 4096) sum += static_cast<unsigned char>(r()[i]);
    if (r.size()) sum += static_cast<unsigned char>(r()[r.size() - 1]);
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
