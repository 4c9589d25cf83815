#include "codec/vantrel/fast_encoder/rgb_loaders.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {

namespace {

using i16 = std::int16_t;
using matrix = std::array<std::array<i16, 8>, 3>;

enum class e_chroma : std::uint8_t { c420, c422, c444 };
// None; the buffer from the fourth byte or of 255; the blocks of 8 x the
// fourth byte or of 2040.
enum class e_alpha : std::uint8_t { none, buffer, buffer_opaque, blocks, blocks_opaque };
enum class e_edge : std::uint8_t { full, right, bottom, corner };

constexpr bool reads_width(e_edge e) { return e == e_edge::right || e == e_edge::corner; }
constexpr bool reads_height(e_edge e) { return e == e_edge::bottom || e == e_edge::corner; }

constexpr matrix make_matrix(i16 y0, i16 y1, i16 y2, i16 b0, i16 b1, i16 b2, i16 r0, i16 r1, i16 r2)
{
    return {{{y0, y1, y2, 0, y0, y1, y2, 0}, {b0, b1, b2, 0, b0, b1, b2, 0}, {r0, r1, r2, 0, r0, r1, r2, 0}}};
}

// Studio-range weights in 1/256: the Y weights add up to 220, the Cb
// weights to -1 and the Cr weights to 0.
constexpr matrix bt601_bgr = make_matrix(25, 129, 66, 112, -75, -38, -18, -94, 112);
constexpr matrix bt709_bgr = make_matrix(16, 157, 47, 112, -87, -26, -10, -102, 112);
constexpr matrix bt601_rgb = make_matrix(66, 129, 25, -38, -75, 112, 112, -94, -18);
constexpr matrix bt709_rgb = make_matrix(47, 157, 16, -26, -87, 112, 112, -102, -10);

// One sample of a pixel: weights w (one copy of a matrix row), no rounding
// term before the shift, so that a negative sum goes towards minus infinity.
template <int Bytes>
i16 convert(const i16* w, const std::uint8_t* p, int bias)
{
    const int b3 = Bytes == 4 ? p[3] : 0;
    const std::int32_t s = w[0] * p[0] + w[1] * p[1] + w[2] * p[2] + w[3] * b3;
    const std::int32_t q = std::clamp<std::int32_t>(s >> 5, -32768, 32767);
    return i16(std::uint16_t(q + bias));
}

// The macroblock's samples before they are cut into blocks: 16 lines of 16
// luma and alpha samples, chroma at its own width (8 or 16) and height (8
// or 16).
struct planes {
    alignas(16) i16 y[16][16];
    alignas(16) i16 cb[16][16];
    alignas(16) i16 cr[16][16];
    alignas(16) i16 a[16][16];
};

constexpr int chroma_columns(e_chroma c) { return c == e_chroma::c444 ? 16 : 8; }
constexpr bool alpha_from_pixels(e_alpha a) { return a == e_alpha::buffer || a == e_alpha::blocks; }

template <int Bytes, e_chroma C, e_alpha A, e_edge E>
void convert_macroblock(const kernel_context& k, planes& s)
{
    const int W = reads_width(E) ? std::clamp<int>(k.mb_width_left, 1, 16) : 16;
    const int H = reads_height(E) ? std::clamp<int>(k.mb_rows, 1, 16) : 16;
    // Pixel pairs past the width repeat the last pair read; the column past
    // an odd width copies the last column inside.
    int column[16];
    const int last_pair = (W - 1) & ~1;
    for (int c = 0; c < 16; ++c) column[c] = std::min((c & ~1) < W ? c : last_pair + (c & 1), W - 1);
    const auto& m = k.rgb_to_ycbcr_matrix;
    for (int l = 0; l < H; ++l) {
        const std::uint8_t* line = k.plane0 + std::ptrdiff_t(l) * k.stride0;
        for (int c = 0; c < 16; ++c) {
            const std::uint8_t* p = line + Bytes * column[c];
            const i16* copy = &m[0][4 * (c & 1)];
            s.y[l][c] = convert<Bytes>(copy, p, 128);
            if constexpr (alpha_from_pixels(A)) s.a[l][c] = p[3];
        }
        for (int j = 0; j < chroma_columns(C); ++j) {
            // 4:2:0 and 4:2:2 site chroma on the even columns.
            const int c = C == e_chroma::c444 ? j : 2 * j;
            const std::uint8_t* p = line + Bytes * column[c];
            const int copy = 4 * (c & 1);
            const i16 cb = convert<Bytes>(&m[1][copy], p, 1024), cr = convert<Bytes>(&m[2][copy], p, 1024);
            if constexpr (C == e_chroma::c420) {
                if (l % 2 == 0) {
                    s.cb[l / 2][j] = cb;
                    s.cr[l / 2][j] = cr;
                } else {
                    s.cb[l / 2][j] = i16((std::uint32_t(std::uint16_t(s.cb[l / 2][j])) + std::uint16_t(cb) + 1) >> 1);
                    s.cr[l / 2][j] = i16((std::uint32_t(std::uint16_t(s.cr[l / 2][j])) + std::uint16_t(cr) + 1) >> 1);
                }
            } else {
                s.cb[l][j] = cb;
                s.cr[l][j] = cr;
            }
        }
    }
    for (int l = H; l < 16; ++l) {
        std::memcpy(s.y[l], s.y[H - 1], sizeof s.y[l]);
        if constexpr (alpha_from_pixels(A)) std::memcpy(s.a[l], s.a[H - 1], sizeof s.a[l]);
        if constexpr (C != e_chroma::c420) {
            std::memcpy(s.cb[l], s.cb[H - 1], sizeof s.cb[l]);
            std::memcpy(s.cr[l], s.cr[H - 1], sizeof s.cr[l]);
        }
    }
    if constexpr (C == e_chroma::c420) {
        // An odd last line has its chroma line to itself.
        const int last = (H - 1) / 2;
        for (int l = last + 1; l < 8; ++l) {
            std::memcpy(s.cb[l], s.cb[last], sizeof s.cb[l]);
            std::memcpy(s.cr[l], s.cr[last], sizeof s.cr[l]);
        }
    }
}

// One block's 64 samples from an area of the macroblock, transformed and
// finished with its predictor.
void finish_from(kernel_context& k, const i16 (*area)[16], int x0, int y0, unsigned block, unsigned component)
{
    alignas(16) i16 rows[64];
    for (int r = 0; r < 8; ++r) std::memcpy(rows + 8 * r, &area[y0 + r][x0], 16);
    const std::uint64_t zeros = k.transform_kernel(k, rows, kernel_block(k, block));
    finish_block(k, block, component, zeros);
}

template <int Bytes, e_chroma C, e_alpha A, e_edge E>
void load_mb(kernel_context& k)
{
    planes s;
    convert_macroblock<Bytes, C, A, E>(k, s);
    // Luma, chroma and alpha in the order of the blocks' reference records.
    finish_from(k, s.y, 0, 0, 0, 0);
    finish_from(k, s.y, 8, 0, 2, 0);
    finish_from(k, s.y, 0, 8, 1, 0);
    finish_from(k, s.y, 8, 8, 3, 0);
    finish_from(k, s.cb, 0, 0, 4, 1);
    finish_from(k, s.cr, 0, 0, 6, 2);
    if constexpr (C != e_chroma::c420) {
        finish_from(k, s.cb, 0, 8, 5, 1);
        finish_from(k, s.cr, 0, 8, 7, 2);
    }
    if constexpr (C == e_chroma::c444) {
        finish_from(k, s.cb, 8, 0, 8, 1);
        finish_from(k, s.cr, 8, 0, 10, 2);
        finish_from(k, s.cb, 8, 8, 9, 1);
        finish_from(k, s.cr, 8, 8, 11, 2);
    }
    if constexpr (A == e_alpha::buffer) {
        for (int l = 0; l < 16; ++l)
            for (int c = 0; c < 16; ++c) k.alpha_buffer[std::size_t(16 * l + c)] = std::uint8_t(s.a[l][c]);
    } else if constexpr (A == e_alpha::buffer_opaque) {
        std::memset(k.alpha_buffer.data(), 255, 256);
    } else if constexpr (A == e_alpha::blocks || A == e_alpha::blocks_opaque) {
        for (int l = 0; l < 16; ++l)
            for (int c = 0; c < 16; ++c) s.a[l][c] = A == e_alpha::blocks ? i16(8 * s.a[l][c]) : i16(2040);
        finish_from(k, s.a, 0, 0, 12, 3);
        finish_from(k, s.a, 8, 0, 14, 3);
        finish_from(k, s.a, 0, 8, 13, 3);
        finish_from(k, s.a, 8, 8, 15, 3);
    }
}

template <int Bytes, e_chroma C, e_alpha A>
constexpr block_loader_forms forms = {load_mb<Bytes, C, A, e_edge::full>, load_mb<Bytes, C, A, e_edge::right>,
                                      load_mb<Bytes, C, A, e_edge::bottom>, load_mb<Bytes, C, A, e_edge::corner>};

}  // namespace

void set_matrix_bt601_bgr(kernel_context& k) { k.rgb_to_ycbcr_matrix = bt601_bgr; }
void set_matrix_bt709_bgr(kernel_context& k) { k.rgb_to_ycbcr_matrix = bt709_bgr; }
void set_matrix_bt601_rgb(kernel_context& k) { k.rgb_to_ycbcr_matrix = bt601_rgb; }
void set_matrix_bt709_rgb(kernel_context& k) { k.rgb_to_ycbcr_matrix = bt709_rgb; }

void set_rgb_matrix(kernel_context& k)
{
    switch (k.layout) {
    case layout_bgra: case layout_bgr24: (k.bt709 ? set_matrix_bt709_bgr : set_matrix_bt601_bgr)(k); break;
    case layout_rgba: case layout_rgb24: (k.bt709 ? set_matrix_bt709_rgb : set_matrix_bt601_rgb)(k); break;
    default: break;
    }
}

const block_loader_forms load_mb_rgb32_420 = forms<4, e_chroma::c420, e_alpha::none>;
const block_loader_forms load_mb_rgb32_420a = forms<4, e_chroma::c420, e_alpha::buffer>;
const block_loader_forms load_mb_rgb32_420_opaque = forms<4, e_chroma::c420, e_alpha::buffer_opaque>;
const block_loader_forms load_mb_rgb32_420_alphadct = forms<4, e_chroma::c420, e_alpha::blocks>;
const block_loader_forms load_mb_rgb24_420 = forms<3, e_chroma::c420, e_alpha::none>;
const block_loader_forms load_mb_rgb24_420_opaque = forms<3, e_chroma::c420, e_alpha::buffer_opaque>;

const block_loader_forms load_mb_rgb32_422 = forms<4, e_chroma::c422, e_alpha::none>;
const block_loader_forms load_mb_rgb32_422a = forms<4, e_chroma::c422, e_alpha::buffer>;
const block_loader_forms load_mb_rgb32_422_alphadct = forms<4, e_chroma::c422, e_alpha::blocks>;
const block_loader_forms load_mb_rgb24_422 = forms<3, e_chroma::c422, e_alpha::none>;
const block_loader_forms load_mb_rgb24_422_opaquedct = forms<3, e_chroma::c422, e_alpha::blocks_opaque>;
const block_loader_forms load_mb_rgb24_422_opaque = forms<3, e_chroma::c422, e_alpha::buffer_opaque>;

const block_loader_forms load_mb_rgb32_444 = forms<4, e_chroma::c444, e_alpha::none>;
const block_loader_forms load_mb_rgb32_444a = forms<4, e_chroma::c444, e_alpha::buffer>;
const block_loader_forms load_mb_rgb32_444_alphadct = forms<4, e_chroma::c444, e_alpha::blocks>;
const block_loader_forms load_mb_rgb24_444 = forms<3, e_chroma::c444, e_alpha::none>;
const block_loader_forms load_mb_rgb24_444_opaquedct = forms<3, e_chroma::c444, e_alpha::blocks_opaque>;
const block_loader_forms load_mb_rgb24_444_opaque = forms<3, e_chroma::c444, e_alpha::buffer_opaque>;

const block_loader_forms* rgb_loaders_for(unsigned pixel_bytes, unsigned chroma, unsigned alpha)
{
    // [pixel size: 32, 24][chroma][alpha: none, run-coded, DCT]
    static const block_loader_forms* const table[2][3][3] = {
        {{&load_mb_rgb32_420, &load_mb_rgb32_420a, &load_mb_rgb32_420_alphadct},
         {&load_mb_rgb32_422, &load_mb_rgb32_422a, &load_mb_rgb32_422_alphadct},
         {&load_mb_rgb32_444, &load_mb_rgb32_444a, &load_mb_rgb32_444_alphadct}},
        {{&load_mb_rgb24_420, &load_mb_rgb24_420_opaque, nullptr},
         {&load_mb_rgb24_422, &load_mb_rgb24_422_opaque, &load_mb_rgb24_422_opaquedct},
         {&load_mb_rgb24_444, &load_mb_rgb24_444_opaque, &load_mb_rgb24_444_opaquedct}}};
    if ((pixel_bytes != 3 && pixel_bytes != 4) || chroma > 2 || alpha > 2) return nullptr;
    return table[pixel_bytes == 4 ? 0 : 1][chroma][alpha];
}

}  // namespace vantrel
