// Pictures from any bytes through one of the library's own readers: the
// reader either refuses them with a reason or gives a whole picture of the
// header's size, and the loaded image built on the same bytes agrees and
// delivers video and an icon. No input may make the reader hold more than
// the decoded-image bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/bitmap_422.h"
#include "kelvo/bitmaps/image_limits.h"
#include "kelvo/bitmaps/loaded_image.h"
#include "kelvo/bitmaps/picture_read.h"

// What a program does with a loaded picture: its video with alpha, and an icon.
inline void use_loaded_image(const Kelvo::Bitmaps::io::read_with_info& image)
{
    using namespace Kelvo::Bitmaps;
    bitmap_422<pixel_ycbcr_u8> video;
    bitmap<pixel_a_u8> alpha;
    image.get(video, alpha);
    std::unique_ptr<io::read_with_info> icon(image.p_icon(16));
}

template <typename Reader>
int fuzz_picture_reader(const std::uint8_t* data, std::size_t size, Reader read, const wchar_t* file_name,
                        std::initializer_list<unsigned> depths)
{
    using namespace Kelvo::Bitmaps;
    // 4 MiB of decoded picture is plenty to reach every path; the options
    // file sets the malloc limit above it.
    static const bool bounded = (io::set_max_decoded_image_bytes(4u << 20), true);
    (void)bounded;
    const io::picture_read r = read(data, size);
    if ((r.image == nullptr) == (r.error == nullptr) || r.offset > size) __builtin_trap();
    if (r.image != nullptr) {
        const unsigned bpp = FreeImage_GetBPP(r.image.get());
        bool known = false;
        for (unsigned d : depths) known |= d == bpp;
        if (!known) __builtin_trap();
        // The last byte of the top line is readable.
        const unsigned h = FreeImage_GetHeight(r.image.get());
        volatile BYTE last = FreeImage_GetScanLine(r.image.get(), static_cast<int>(h) - 1)
                                 [FreeImage_GetWidth(r.image.get()) * bpp / 8 - 1];
        (void)last;
    }
    io::read_with_info image(file_name, data, size);
    if (image.error() != (r.image == nullptr)) __builtin_trap();
    if (!image.error()) use_loaded_image(image);
    return 0;
}
