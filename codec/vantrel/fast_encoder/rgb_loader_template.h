#pragma once
// The one template of the RGB macroblock loaders (see rgb_loaders.h), over
// pixel size, chroma form, alpha output and edge form, with the conversion
// of a line of 16 pixels as a parameter: the reference form converts pixel
// by pixel, the vector forms four pixels at a time, with the same results.
// Included only by the translation units of the forms.
#include <algorithm>
#include <array>
#include <cstring>

#include "codec/vantrel/fast_encoder/rgb_loaders.h"
#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel::rgb_loader_forms {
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

// The samples of one line of 16 pixels: Y of every column, odd columns with
// the second copy of each matrix row; Cb and Cr of every column, or with
// even_chroma of the even columns alone (with the first copy), packed into
// their first eight entries.
template <int Bytes>
void convert_line_scalar(const matrix& m, const std::uint8_t* pixels, i16* y, i16* cb, i16* cr, bool even_chroma)
{
    for (int c = 0; c < 16; ++c) y[c] = convert<Bytes>(&m[0][4 * (c & 1)], pixels + Bytes * c, 128);
    for (int j = 0; j < (even_chroma ? 8 : 16); ++j) {
        const int c = even_chroma ? 2 * j : j;
        const std::uint8_t* p = pixels + Bytes * c;
        cb[j] = convert<Bytes>(&m[1][4 * (c & 1)], p, 1024);
        cr[j] = convert<Bytes>(&m[2][4 * (c & 1)], p, 1024);
    }
}

template <int Bytes, e_chroma C, e_alpha A, e_edge E, const auto& Line>
void convert_macroblock(const kernel_context& k, planes& s)
{
    const int W = reads_width(E) ? std::clamp<int>(k.mb_width_left, 1, 16) : 16;
    const int H = reads_height(E) ? std::clamp<int>(k.mb_rows, 1, 16) : 16;
    // Pixel pairs past the width repeat the last pair read; the column past
    // an odd width copies the last column inside. Such a line is gathered
    // first, so that the conversion never reads outside the picture.
    int column[16];
    const int last_pair = (W - 1) & ~1;
    for (int c = 0; c < 16; ++c) column[c] = std::min((c & ~1) < W ? c : last_pair + (c & 1), W - 1);
    alignas(16) std::uint8_t gathered[64];
    alignas(16) i16 cb[16], cr[16];
    for (int l = 0; l < H; ++l) {
        const std::uint8_t* line = k.plane0 + std::ptrdiff_t(l) * k.stride0;
        if (W < 16) {
            for (int c = 0; c < 16; ++c) std::memcpy(gathered + Bytes * c, line + Bytes * column[c], Bytes);
            line = gathered;
        }
        // Chroma goes straight to its line, but for the second line of a
        // 4:2:0 pair, which is averaged with the first: 4:2:0 and 4:2:2
        // site chroma on the even columns, which the conversion gives alone.
        const bool second_of_pair = C == e_chroma::c420 && l % 2 == 1;
        const int chroma_line = C == e_chroma::c420 ? l / 2 : l;
        Line(k.rgb_to_ycbcr_matrix, line, s.y[l], second_of_pair ? cb : s.cb[chroma_line],
             second_of_pair ? cr : s.cr[chroma_line], C != e_chroma::c444);
        if constexpr (alpha_from_pixels(A))
            for (int c = 0; c < 16; ++c) s.a[l][c] = line[Bytes * c + 3];
        if (second_of_pair)
            for (int j = 0; j < 8; ++j) {
                s.cb[l / 2][j] = i16((std::uint32_t(std::uint16_t(s.cb[l / 2][j])) + std::uint16_t(cb[j]) + 1) >> 1);
                s.cr[l / 2][j] = i16((std::uint32_t(std::uint16_t(s.cr[l / 2][j])) + std::uint16_t(cr[j]) + 1) >> 1);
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

template <int Bytes, e_chroma C, e_alpha A, e_edge E, const auto& Line>
void load_mb(kernel_context& k)
{
    planes s;
    convert_macroblock<Bytes, C, A, E, Line>(k, s);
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

template <int Bytes, e_chroma C, e_alpha A, const auto& Line>
constexpr block_loader_forms forms = {load_mb<Bytes, C, A, e_edge::full, Line>, load_mb<Bytes, C, A, e_edge::right, Line>,
                                      load_mb<Bytes, C, A, e_edge::bottom, Line>, load_mb<Bytes, C, A, e_edge::corner, Line>};

// Every named loader of one form, its lines converted by Line32 and Line24.
template <const auto& Line32, const auto& Line24>
constexpr rgb_loader_table loader_table = {
    forms<4, e_chroma::c420, e_alpha::none, Line32>,   forms<4, e_chroma::c420, e_alpha::buffer, Line32>,
    forms<4, e_chroma::c420, e_alpha::buffer_opaque, Line32>, forms<4, e_chroma::c420, e_alpha::blocks, Line32>,
    forms<3, e_chroma::c420, e_alpha::none, Line24>,   forms<3, e_chroma::c420, e_alpha::buffer_opaque, Line24>,
    forms<4, e_chroma::c422, e_alpha::none, Line32>,   forms<4, e_chroma::c422, e_alpha::buffer, Line32>,
    forms<4, e_chroma::c422, e_alpha::blocks, Line32>, forms<3, e_chroma::c422, e_alpha::none, Line24>,
    forms<3, e_chroma::c422, e_alpha::blocks_opaque, Line24>, forms<3, e_chroma::c422, e_alpha::buffer_opaque, Line24>,
    forms<4, e_chroma::c444, e_alpha::none, Line32>,   forms<4, e_chroma::c444, e_alpha::buffer, Line32>,
    forms<4, e_chroma::c444, e_alpha::blocks, Line32>, forms<3, e_chroma::c444, e_alpha::none, Line24>,
    forms<3, e_chroma::c444, e_alpha::blocks_opaque, Line24>, forms<3, e_chroma::c444, e_alpha::buffer_opaque, Line24>};

}  // namespace
}  // namespace vantrel::rgb_loader_forms
