/*
 * Turns premultiplied 8-bit BGRA colours back into straight ones, in place or into a second
 * bitmap. The shorter undo overloads fill in the source or a guessed type and end in the
 * four-argument one, which picks a row loop or a plain copy. The row loops multiply by a shared
 * table of reciprocals instead of dividing per channel.
 */
#include "kelvo/bitmaps/premultiplied.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Kelvo::Bitmaps::premultiplied {
namespace {

// Filled on first use; a function-local static makes concurrent first uses safe.
const std::array<std::int32_t, 256>& table()
{
    static const std::array<std::int32_t, 256> t = [] {
        std::array<std::int32_t, 256> r{};
        r[0] = -1;
        for (int a = 1; a < 256; ++a) r[a] = static_cast<std::int32_t>(std::floor(16711680.0 / a + 0.5));
        return r;
    }();
    return t;
}

// over_black divides c by a; over_white first takes out the white, c + a − 255.
template <bool OverWhite>
void undo_rows(bitmap<pixel_bgra_u8>& target, const bitmap<pixel_bgra_u8>& source)
{
    const auto& t = table();
    // A target smaller than its source takes only the part it has room for.
    const int width = std::min(target.xres(), source.xres());
    const int lines = std::min(target.yres(), source.yres());
    for (int y = 0; y < lines; ++y) {
        const pixel_bgra_u8* s = source.ptr(y);
        pixel_bgra_u8* d = target.ptr(y);
        for (int x = 0; x < width; ++x) {
            // Copied first, since source and target may be the same image.
            const pixel_bgra_u8 p = s[x];
            if (p.a == 0) {
                // Nothing can be divided by alpha 0, so the target keeps whatever colour it had.
                d[x].a = 0;
                continue;
            }
            if (p.a == 255) {
                d[x] = p;
                continue;
            }
            // 64 bits wide, as 16711680 · 255 does not fit in 32.
            const std::int64_t r = t[p.a];
            const auto channel = [&](int c) {
                // Over white with alpha 128, c = 177 gives v = 50, then 130560 · 50 >> 16 = 99;
                // the shift drops the fraction.
                const int v = OverWhite ? c + p.a - 255 : c;
                return static_cast<std::uint8_t>((r * v) >> 16);
            };
            d[x] = {channel(p.b), channel(p.g), channel(p.r), p.a};
        }
    }
}

}  // namespace

const std::int32_t* reciprocal_table() { return table().data(); }

e_premult_type guess(const bitmap<pixel_bgra_u8>& image)
{
    for (int y = 0; y < image.yres(); ++y) {
        const pixel_bgra_u8* line = image.ptr(y);
        // The sum runs to 765, so 383 and up counts as the bright half.
        for (int x = 0; x < image.xres(); ++x)
            if (line[x].a == 0) return line[x].b + line[x].g + line[x].r > 382 ? over_white : over_black;
    }
    return straight;
}

void undo(bitmap<pixel_bgra_u8>& image) { undo(image, image, guess(image)); }
void undo(bitmap<pixel_bgra_u8>& image, e_premult_type type) { undo(image, image, type); }
void undo(bitmap<pixel_bgra_u8>& target, const bitmap<pixel_bgra_u8>& source) { undo(target, source, guess(source)); }

void undo(bitmap<pixel_bgra_u8>& target, const bitmap<pixel_bgra_u8>& source, e_premult_type type)
{
    switch (type) {
    case over_black:
        undo_rows<false>(target, source);
        return;
    case over_white:
        undo_rows<true>(target, source);
        return;
    case straight:
        if (target() == source()) return;
        // Only this branch allocates an empty target; undo_rows never resizes.
        if (target() == nullptr && !target.resize_in_bytes(source.xres(), source.yres(), 16, 0)) return;
        target = source;
        return;
    }
}

}  // namespace Kelvo::Bitmaps::premultiplied
