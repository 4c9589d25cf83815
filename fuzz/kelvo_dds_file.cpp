// DDS data into CPU images: any bytes either make no image or an image that
// holds no more than six times the bytes given (cube faces absent from the
// data are zero-filled), with every level readable.
#include "kelvo/opengl/array_all.h"
#include "kelvo/opengl/resource.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Kelvo::OpenGL::resource::resource r(data, size);
    Kelvo::OpenGL::array_all image(r, L"dds");
    if (!image.holds()) return 0;
    if (image.size_in_bytes(-1) > 6 * std::uint64_t(r.size())) __builtin_trap();
    // Touch each level's first and last byte, so a level shorter than it
    // claims shows under the sanitizer.
    for (int l = 0; l < image.no_mipmap_levels(); ++l) {
        const unsigned char* p = image(0, 0, 0, l);
        const std::uint64_t n = image.size_in_bytes(l);
        if (n) {
            volatile unsigned char first = p[0], last = p[n - 1];
            (void)first;
            (void)last;
        }
    }
    return 0;
}
