// Image files decoded from memory through the bitmap library's own loader,
// then turned into 4:2:2 video with alpha and a small icon. The first byte
// picks the format by a file name; the rest is the file.
#include "fuzz/picture_reader_fuzz.h"

namespace {

// Formats whose header FreeImage can read on its own, so that the loader
// checks the picture's size before any pixel is allocated. PNM and TGA files
// are read by the library's own readers, which have targets of their own.
const wchar_t* const names[] = {L"f.png", L"f.jpg", L"f.bmp"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Kelvo::Bitmaps;
    if (size < 1) return 0;
    // 4 MiB of decoded picture (1024 x 1024 at 32 bits) is plenty to reach
    // every decoder path; the options file sets the malloc limit above it.
    static const bool bounded = (io::set_max_decoded_image_bytes(4u << 20), true);
    (void)bounded;
    const wchar_t* name = names[data[0] % (sizeof names / sizeof names[0])];
    io::read_with_info image(name, data + 1, size - 1);
    if (!image.error()) use_loaded_image(image);
    return 0;
}
