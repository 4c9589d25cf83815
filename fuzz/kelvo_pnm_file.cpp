// Portable anymaps from any bytes, through the library's own reader.
#include "fuzz/picture_reader_fuzz.h"
#include "kelvo/bitmaps/pnm_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz_picture_reader(data, size, Kelvo::Bitmaps::io::read_pnm, L"f.ppm", {8, 24});
}
