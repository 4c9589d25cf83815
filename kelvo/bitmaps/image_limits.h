#pragma once
// How large a decoded picture may be. Sizes come from file headers that a
// peer or a file chooses, so the loader checks what the decoder will allocate
// before it decodes the pixels, and refuses pictures past the bound.
#include <cstdint>

namespace Kelvo::Bitmaps::io {

// 512 MiB: a 16384 x 8192 picture of 32 bits, or 8192 x 8192 of 64 bits; also
// keeps every line pitch and view stride far inside 32 bits.
inline constexpr std::uint64_t default_max_decoded_image_bytes = 512ull << 20;

std::uint64_t max_decoded_image_bytes();
// For tests and fuzzing, which need a smaller bound; not part of the interface.
void set_max_decoded_image_bytes(std::uint64_t bytes);

// Bytes a FreeImage picture of this size costs once adopted: its own pixels,
// plus a 32-bit copy for the layouts that are converted on the way in. 0 for
// sizes that are not positive.
std::uint64_t decoded_image_cost(std::int64_t xres, std::int64_t yres, unsigned bits_per_pixel, bool converted_to_32_bits);

}  // namespace Kelvo::Bitmaps::io
