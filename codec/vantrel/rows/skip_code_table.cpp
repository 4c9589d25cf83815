/*
 * Builds the table at compile time by decoding each 9-bit prefix once, so reading a skip code
 * takes one lookup.
 */
#include "codec/vantrel/rows/skip_code_table.h"

namespace vantrel {

namespace {

constexpr std::array<std::uint16_t, 512> build_skip_codes()
{
    std::array<std::uint16_t, 512> t{};
    for (unsigned i = 0; i < 512; ++i) {
        unsigned k = 0;
        while (k < 5 && ((i >> k) & 1) == 0) ++k;
        if (k == 5) {
            t[i] = static_cast<std::uint16_t>(skip_escape_run << 8 | skip_escape_bits);
            continue;
        }
        // i = 12 has k = 2 and v = 1: run 3 + 1 = 4, length 5, entry 0x0405.
        const unsigned v = (i >> (k + 1)) & ((1u << k) - 1);
        const unsigned run = (1u << k) - 1 + v;
        t[i] = static_cast<std::uint16_t>(run << 8 | (2 * k + 1));
    }
    return t;
}

}  // namespace

const std::array<std::uint16_t, 512> mb_skip_code_table = build_skip_codes();

}  // namespace vantrel
