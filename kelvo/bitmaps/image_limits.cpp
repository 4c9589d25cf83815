/*
 * Keeps the process-wide bound on decoded picture bytes and works out what a picture of given
 * dimensions costs against it.
 */
#include "kelvo/bitmaps/image_limits.h"

#include <atomic>

namespace Kelvo::Bitmaps::io {

namespace {
// Relaxed order is enough, since no other data is published through this value.
std::atomic<std::uint64_t> limit{default_max_decoded_image_bytes};
}

std::uint64_t max_decoded_image_bytes() { return limit.load(std::memory_order_relaxed); }
void set_max_decoded_image_bytes(std::uint64_t bytes) { limit.store(bytes, std::memory_order_relaxed); }

std::uint64_t decoded_image_cost(std::int64_t xres, std::int64_t yres, unsigned bits_per_pixel, bool converted_to_32_bits)
{
    // Dimensions are at most 32 bits each, so the products below stay inside 64 bits.
    if (xres <= 0 || yres <= 0 || xres > INT32_MAX || yres > INT32_MAX) return 0;
    const auto pixels = static_cast<std::uint64_t>(xres) * static_cast<std::uint64_t>(yres);
    const std::uint64_t line_bits = static_cast<std::uint64_t>(xres) * (bits_per_pixel == 0 ? 1 : bits_per_pixel);
    // Each line is rounded up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, so (72 + 31)
    // / 32 = 3 words, 12 bytes.
    std::uint64_t bytes = (line_bits + 31) / 32 * 4 * static_cast<std::uint64_t>(yres);
    if (converted_to_32_bits) bytes += pixels * 4;
    return bytes;
}

}  // namespace Kelvo::Bitmaps::io
