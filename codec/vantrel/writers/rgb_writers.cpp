/*
 * Converts the YCbCr blocks of one macroblock to RGB pixels with SSE4.1-level integer arithmetic.
 * A set_ycbcr_to_rgb function must first put a matrix and its offset unit into the kernel context,
 * since the writers read both from there for each macroblock. write_rgb then takes eight pixels at
 * a time from rgb_source, runs them through one channel object per colour, gathers a line in a
 * local buffer and copies the wanted part to plane0. rgb_writer picks the instance for a chroma
 * mode, alpha source, layout and shape from a constant table.
 */
#include "codec/vantrel/writers/rgb_writers.h"

#include <smmintrin.h>

#include <cstring>

#include "codec/vantrel/writers/writer_family.h"

namespace vantrel {

namespace {

using namespace writer_family;

// The gains carry 8 fraction bits and the samples 3 more, hence the later shift by 11. White, Y
// 1880 with Cb and Cr 1024, gives red 298 x 1880 - 1784 x 255 + 409 x 1024 = 524136, and >> 11 is
// 255.
constexpr std::int16_t bt601_rows[3][4] = {{298, -1784, 0, 409}, {298, 1088, -99, -207}, {298, -2216, 517, 0}};
constexpr std::int16_t bt709_rows[3][4] = {{298, -1984, 0, 459}, {298, 616, -54, -136}, {299, -2312, 541, 0}};

void set_matrix(kernel_context& k, const std::int16_t (&rows)[3][4])
{
    // Entries 0 to 3 serve even columns and 4 to 7 odd ones; i & 3 gives both the same
    // coefficients.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 8; ++i) k.ycbcr_to_rgb_matrix[c][i] = rows[c][i & 3];
    // The offset is a product because it would not fit a 16-bit coefficient: -1784 x 255 is
    // -454920.
    k.ycbcr_to_rgb_offset_unit.fill(255);
}

// One channel's coefficients arranged for the two multiply-adds of four
// pixels: (Y, u) pairs by (g, o) and (Cb, Cr) pairs by (kb, kr), the even
// column's set for pixels 0 and 2, the odd column's for 1 and 3.
struct channel {
    __m128i gain_offset, chroma;
    explicit channel(const std::array<std::int16_t, 8>& m)
        : gain_offset(_mm_setr_epi16(m[0], m[1], m[4], m[5], m[0], m[1], m[4], m[5])),
          chroma(_mm_setr_epi16(m[2], m[3], m[6], m[7], m[2], m[3], m[6], m[7]))
    {
    }
    // Eight bytes (low half) of eight pixels.
    __m128i convert(__m128i yu_lo, __m128i yu_hi, __m128i cc_lo, __m128i cc_hi) const
    {
        // Each multiply-add sums two 16-bit products into 32 bits, so g Y + o u and kb Cb + kr Cr
        // come out unrounded, one sum per pixel.
        const __m128i lo = _mm_add_epi32(_mm_madd_epi16(yu_lo, gain_offset), _mm_madd_epi16(cc_lo, chroma));
        const __m128i hi = _mm_add_epi32(_mm_madd_epi16(yu_hi, gain_offset), _mm_madd_epi16(cc_hi, chroma));
        // The 16-bit saturation cannot change a value that the byte clamp keeps.
        const __m128i words = _mm_packs_epi32(_mm_srai_epi32(lo, 11), _mm_srai_epi32(hi, 11));
        // Negative words become 0 and those above 255 become 255; the upper half merely repeats
        // the lower.
        return _mm_packus_epi16(words, words);
    }
};

template <writer_chroma C, rgb_alpha A>
struct rgb_source {
    const kernel_context& k;

    __m128i row16(int b, int r) const
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.blocks[b].data() + 8 * r));
    }
    // Words of pixels 8h to 8h + 7 of line n.
    __m128i y(int n, int h) const { return row16((n >> 3) + 2 * h, n & 7); }
    // base is 4 for Cb and 6 for Cr. In 4:4:4 the right half lies four blocks further on, so Cb
    // uses blocks 4, 5, 8, 9 and Cr 6, 7, 10, 11.
    __m128i chroma(int base, int n, int h) const
    {
        if constexpr (C == writer_chroma::c444) {
            return row16(base + 4 * h + (n >> 3), n & 7);
        } else {
            const __m128i c = C == writer_chroma::c420 ? row16(base, n >> 1) : row16(base + (n >> 3), n & 7);
            // Interleaving a row with itself doubles its samples: the left half gets samples 0 to
            // 3 twice, the right half 4 to 7.
            return h == 0 ? _mm_unpacklo_epi16(c, c) : _mm_unpackhi_epi16(c, c);
        }
    }
    // Alpha bytes of the same pixels, in the low half.
    __m128i alpha(int n, int h) const
    {
        if constexpr (A == rgb_alpha::opaque) {
            return _mm_set1_epi8(-1);
        } else if constexpr (A == rgb_alpha::runs) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k.alpha_buffer.data() + 16 * n + 8 * h));
        } else {
            const std::uint8_t* at = k.alpha_buffer.data() + 128 * (n >> 3) + 256 * h + 16 * (n & 7);
            const __m128i w = _mm_srai_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), 3);
            return _mm_packus_epi16(w, w);
        }
    }
};

template <pixel_layout L>
constexpr int rgb_pixel_bytes()
{
    return L == layout_bgra || L == layout_rgba ? 4 : 3;
}

template <writer_chroma C, rgb_alpha A, pixel_layout L, bool Edge, bool Rows>
void write_rgb(kernel_context& k)
{
    constexpr int pixel_bytes = rgb_pixel_bytes<L>();
    constexpr bool blue_first = L == layout_bgra || L == layout_bgr24;
    const int px = Edge ? clamp16(k.mb_width_left) : 16;
    const int lines = Rows ? clamp16(k.mb_rows) : 16;
    // An empty macroblock skips the conversion but still reaches the plane0 step below, so the
    // next one lands in its place.
    if (px > 0 && lines > 0) {
        const channel red(k.ycbcr_to_rgb_matrix[0]), green(k.ycbcr_to_rgb_matrix[1]), blue(k.ycbcr_to_rgb_matrix[2]);
        // This aligned load needs the offset unit on a 16-byte boundary in the context.
        const __m128i unit = _mm_load_si128(reinterpret_cast<const __m128i*>(k.ycbcr_to_rgb_offset_unit.data()));
        const rgb_source<C, A> s{k};
        // Drops the fourth byte of every pixel: four 24-bit pixels in 12 bytes.
        const __m128i pack24 = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        for (int n = 0; n < lines; ++n) {
            // Whole lines are built here, whatever the edge, so the vector stores cannot touch
            // picture bytes past px. The last 24-bit store covers bytes 36 to 51, beyond the 48 of
            // a line.
            alignas(16) std::uint8_t line[80];
            for (int h = 0; h < 2; ++h) {
                const __m128i y = s.y(n, h), cb = s.chroma(4, n, h), cr = s.chroma(6, n, h);
                const __m128i yu_lo = _mm_unpacklo_epi16(y, unit), yu_hi = _mm_unpackhi_epi16(y, unit);
                const __m128i cc_lo = _mm_unpacklo_epi16(cb, cr), cc_hi = _mm_unpackhi_epi16(cb, cr);
                const __m128i r = red.convert(yu_lo, yu_hi, cc_lo, cc_hi);
                const __m128i g = green.convert(yu_lo, yu_hi, cc_lo, cc_hi);
                const __m128i b = blue.convert(yu_lo, yu_hi, cc_lo, cc_hi);
                // Byte pairs (first colour, G) and (last colour, alpha) are joined as words into
                // four-byte pixels, so swapping b and r is all that separates the BGR and RGB
                // orders.
                const __m128i first_two = _mm_unpacklo_epi8(blue_first ? b : r, g);
                const __m128i last_two = _mm_unpacklo_epi8(blue_first ? r : b, s.alpha(n, h));
                const __m128i p0 = _mm_unpacklo_epi16(first_two, last_two), p1 = _mm_unpackhi_epi16(first_two, last_two);
                if constexpr (pixel_bytes == 4) {
                    _mm_store_si128(reinterpret_cast<__m128i*>(line + 32 * h), p0);
                    _mm_store_si128(reinterpret_cast<__m128i*>(line + 32 * h + 16), p1);
                } else {
                    // The shuffle leaves four zero bytes at the end of each store, which the next
                    // one, 12 bytes on, overwrites; the stores must therefore run in ascending
                    // order.
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 24 * h), _mm_shuffle_epi8(p0, pack24));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 24 * h + 12), _mm_shuffle_epi8(p1, pack24));
                }
            }
            std::uint8_t* dst = k.plane0 + std::ptrdiff_t(n) * k.stride0;
            if (px == 16) std::memcpy(dst, line, 16 * pixel_bytes);
            else std::memcpy(dst, line, static_cast<std::size_t>(px * pixel_bytes));
        }
    }
    k.plane0 += 16 * pixel_bytes;
}

}  // namespace

void set_ycbcr_to_rgb_bt601(kernel_context& k) { set_matrix(k, bt601_rows); }
void set_ycbcr_to_rgb_bt709(kernel_context& k) { set_matrix(k, bt709_rows); }

#define VANTREL_RGB_WRITER_SET(set, chroma, alpha, layout)                                                       \
    void write_mb_##set##_##layout(kernel_context& k) { write_rgb<chroma, alpha, layout_##layout, false, false>(k); } \
    void write_mb_##set##_##layout##_edge(kernel_context& k) { write_rgb<chroma, alpha, layout_##layout, true, false>(k); } \
    void write_mb_##set##_##layout##_rows(kernel_context& k) { write_rgb<chroma, alpha, layout_##layout, false, true>(k); } \
    void write_mb_##set##_##layout##_edge_rows(kernel_context& k) { write_rgb<chroma, alpha, layout_##layout, true, true>(k); }
// 24-bit pixels take no alpha: every alpha set stores the opaque set's bytes.
#define VANTREL_RGB_WRITER_LAYOUTS(set, chroma, alpha)                                        \
    VANTREL_RGB_WRITER_SET(set, chroma, alpha, bgra) VANTREL_RGB_WRITER_SET(set, chroma, alpha, rgba) \
    VANTREL_RGB_WRITER_SET(set, chroma, rgb_alpha::opaque, bgr24)                              \
    VANTREL_RGB_WRITER_SET(set, chroma, rgb_alpha::opaque, rgb24)

VANTREL_RGB_WRITER_LAYOUTS(420, writer_chroma::c420, rgb_alpha::opaque)
VANTREL_RGB_WRITER_LAYOUTS(420a, writer_chroma::c420, rgb_alpha::runs)
VANTREL_RGB_WRITER_LAYOUTS(420b, writer_chroma::c420, rgb_alpha::dct)
VANTREL_RGB_WRITER_LAYOUTS(422, writer_chroma::c422, rgb_alpha::opaque)
VANTREL_RGB_WRITER_LAYOUTS(422a, writer_chroma::c422, rgb_alpha::runs)
VANTREL_RGB_WRITER_LAYOUTS(422b, writer_chroma::c422, rgb_alpha::dct)
VANTREL_RGB_WRITER_LAYOUTS(444, writer_chroma::c444, rgb_alpha::opaque)
VANTREL_RGB_WRITER_LAYOUTS(444a, writer_chroma::c444, rgb_alpha::runs)
VANTREL_RGB_WRITER_LAYOUTS(444b, writer_chroma::c444, rgb_alpha::dct)

namespace {

#define VANTREL_SHAPES(set, layout) \
    {write_mb_##set##_##layout, write_mb_##set##_##layout##_edge, write_mb_##set##_##layout##_rows, \
     write_mb_##set##_##layout##_edge_rows}
// This order must follow the pixel_layout values from layout_bgra on, as the lookup subtracts
// layout_bgra.
#define VANTREL_LAYOUTS(set) \
    {VANTREL_SHAPES(set, bgra), VANTREL_SHAPES(set, rgba), VANTREL_SHAPES(set, bgr24), VANTREL_SHAPES(set, rgb24)}
// The plain, a and b sets stand in the order of rgb_alpha: opaque, runs, dct.
#define VANTREL_ALPHAS(set) {VANTREL_LAYOUTS(set), VANTREL_LAYOUTS(set##a), VANTREL_LAYOUTS(set##b)}

// [chroma][alpha][layout - layout_bgra][shape: edge + 2 rows]
constexpr writer_kernel writers[3][3][4][4] = {VANTREL_ALPHAS(420), VANTREL_ALPHAS(422), VANTREL_ALPHAS(444)};

}  // namespace

writer_kernel rgb_writer(writer_chroma chroma, rgb_alpha alpha, pixel_layout layout, bool edge, bool rows)
{
    // The test comes before the lookup because another layout would give an index outside the four
    // entries.
    if (!is_rgb_layout(layout)) return nullptr;
    return writers[static_cast<int>(chroma)][static_cast<int>(alpha)][layout - layout_bgra]
                  [(edge ? 1 : 0) + (rows ? 2 : 0)];
}

}  // namespace vantrel
