/*
 * Maps FourCCs and picture-format records to the values that the slice coders' tables are indexed
 * by. A constant table ties each KVQ FourCC to its coder type, alpha and layout, and lookups fold
 * letter case before searching it. Uncompressed formats go through a chain of exact comparisons,
 * where the bit count settles FourCCs that name more than one colour space. Nothing here keeps
 * state, and unknown input gives nullopt, false or Invalid.
 */
#include "codec/vantrel/frame/format_tables.h"

#include <array>

namespace vantrel {

namespace {

// Odd types carry alpha. The last two rows reuse types 3 and 5 and differ from the earlier ones
// only in second_layout. No row ends in 6 or 8, so those digits are not found.
constexpr std::array<fourcc_entry, 8> fourcc_table{{
    {make_fourcc('K', 'V', 'Q', '0'), 0, false, false},
    {make_fourcc('K', 'V', 'Q', '1'), 1, true, false},
    {make_fourcc('K', 'V', 'Q', '2'), 2, false, false},
    {make_fourcc('K', 'V', 'Q', '3'), 3, true, false},
    {make_fourcc('K', 'V', 'Q', '4'), 4, false, false},
    {make_fourcc('K', 'V', 'Q', '5'), 5, true, false},
    {make_fourcc('K', 'V', 'Q', '7'), 3, true, true},
    {make_fourcc('K', 'V', 'Q', '9'), 5, true, true},
}};

constexpr std::uint32_t upper_case(std::uint32_t fourcc)
{
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t c = (fourcc >> (8 * i)) & 0xff;
        // Only a to z change: 'k' (0x6b) becomes 'K' (0x4b), while digits and other bytes pass
        // through.
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        out |= c << (8 * i);
    }
    return out;
}

}  // namespace

std::optional<fourcc_entry> lookup_fourcc(std::uint32_t fourcc)
{
    const std::uint32_t upper = upper_case(fourcc);
    // The entry returned holds the upper-case FourCC even when the caller passed lower case.
    for (const auto& e : fourcc_table)
        if (e.fourcc == upper) return e;
    return std::nullopt;
}

bool color_space_has_alpha(std::int32_t space)
{
    switch (space) {
    case csYA20: case csYA22: case csYA44: case csUYVA: case csAYUV: case csRGB32: case csBGR32: case csP216A:
        return true;
    default:
        return false;
    }
}

color_space color_space_of(const bitmap_info_header& format)
{
    const std::uint32_t c = format.compression;
    const int bits = format.bit_count;
    // RGB needs exactly 24 or 32 bits; a 16-bit record, for example, gives Invalid.
    auto rgb = [bits](color_space s24, color_space s32) {
        return bits == 24 ? s24 : bits == 32 ? s32 : Invalid;
    };
    // Unlike lookup_fourcc, these comparisons do not fold case, so a lower-case nv12 ends as
    // Invalid.
    if (c == make_fourcc('N', 'V', '1', '2')) return csNV12;
    if (c == make_fourcc('N', 'V', '1', '6')) return csNV16;
    if (c == make_fourcc('N', 'V', '2', '4')) return csNV24;
    if (c == make_fourcc('Y', 'A', '2', '0')) return csYA20;
    if (c == make_fourcc('Y', 'A', '2', '2')) return csYA22;
    if (c == make_fourcc('Y', 'A', '4', '4')) return csYA44;
    if (c == make_fourcc('Y', 'U', 'Y', '2') || c == make_fourcc('V', 'Y', 'U', 'Y')) return csYUY2;
    // UYVY with a bit count of 24 or more is taken as the variant with alpha: 16 gives csUYVY, 32
    // gives csUYVA.
    if (c == make_fourcc('U', 'Y', 'V', 'Y')) return bits < 24 ? csUYVY : csUYVA;
    if (c == make_fourcc('U', 'Y', 'V', 'A')) return csUYVA;
    if (c == make_fourcc('A', 'Y', 'U', 'V')) return csAYUV;
    if (c == 0 || c == 3 || c == make_fourcc('D', 'I', 'B', ' ') || c == make_fourcc('B', 'G', 'R', 'A'))
        return rgb(csBGR24, csBGR32);
    if (c == make_fourcc('R', 'G', 'B', ' ') || c == make_fourcc('R', 'G', 'B', '2') ||
        c == make_fourcc('R', 'G', 'B', 'A'))
        return rgb(csRGB24, csRGB32);
    if (c == make_fourcc('P', '2', '1', '6')) return bits == 48 ? csP216A : csP216;
    if (c == make_fourcc('P', 'A', '1', '6')) return csP216A;
    return Invalid;
}

}  // namespace vantrel
