/*
 * Writes one line of a flat macroblock or of opaque alpha. The full forms ignore the context and
 * store a fixed length. The edge forms take their length from edge_units, which turns
 * mb_width_left into pixel pairs.
 */
#include "codec/vantrel/decoder/edge_stores.h"

#include <cstring>

namespace vantrel {

namespace {

// ceil(n / 2) units for 1 <= n <= 15 (the edge form is only for n below 16).
inline int edge_units(const kernel_context& k)
{
    const int n = k.mb_width_left;
    if (n <= 0) return 0;
    // Rounding up keeps the last pixel of an odd width: 5 gives 3 units.
    return n >= 16 ? 8 : (n + 1) / 2;
}

template <unsigned unit>
void store_edge(const kernel_context& k, std::uint8_t* dst, const std::uint8_t* pattern16)
{
    const int units = edge_units(k);
    // Reads only the first unit, so this matches the full line only for a pattern that repeats it.
    for (int u = 0; u < units; ++u) std::memcpy(dst + unit * u, pattern16, unit);
}

}  // namespace

void fill_row_unit2(const kernel_context&, std::uint8_t* dst, const std::uint8_t* pattern16)
{
    std::memcpy(dst, pattern16, 16);
}

void fill_row_unit2_edge(const kernel_context& k, std::uint8_t* dst, const std::uint8_t* pattern16)
{
    store_edge<2>(k, dst, pattern16);
}

void fill_row_unit4(const kernel_context&, std::uint8_t* dst, const std::uint8_t* pattern16)
{
    std::memcpy(dst, pattern16, 16);
    // Eight 4-byte units need 32 bytes, twice the pattern.
    std::memcpy(dst + 16, pattern16, 16);
}

void fill_row_unit4_edge(const kernel_context& k, std::uint8_t* dst, const std::uint8_t* pattern16)
{
    store_edge<4>(k, dst, pattern16);
}

void fill_row_opaque(const kernel_context&, std::uint8_t* dst) { std::memset(dst, 255, 16); }

void fill_row_opaque_edge(const kernel_context& k, std::uint8_t* dst)
{
    std::memset(dst, 255, 2 * std::size_t(edge_units(k)));
}

void fill_row_unit2_edge_columns(const kernel_context& k, std::uint8_t* dst, const std::uint8_t* pattern16)
{
    std::memcpy(dst, pattern16, 2 * std::size_t(edge_units(k)));
}

}  // namespace vantrel
