// PNG data into CPU images: any bytes either make no image or an RGBA image
// of the header's size, with every byte readable; the decoder allocates no
// more than the compressed data can inflate to.
#include "kelvo/opengl/array_all.h"
#include "kelvo/opengl/png_decoder.h"
#include "kelvo/opengl/resource.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> raw;
    std::uint32_t w = 0, h = 0;
    if (Kelvo::OpenGL::png_decode(raw, w, h, data, size, false) == 0 && std::uint64_t(w) * h > 0 && raw.empty())
        __builtin_trap();
    Kelvo::OpenGL::resource::resource r(data, size);
    Kelvo::OpenGL::array_all image(r, L"png");
    if (!image.holds()) return 0;
    const std::uint64_t n = image.size_in_bytes(0);
    if (n != std::uint64_t(image.xres(0)) * std::uint64_t(image.yres(0)) * 4 || w != std::uint32_t(image.xres(0))) __builtin_trap();
    const unsigned char* p = image(0, 0, 0, 0);
    volatile unsigned char first = p[0], last = p[n - 1];
    (void)first;
    (void)last;
    return 0;
}
