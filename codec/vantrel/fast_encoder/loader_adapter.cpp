#include "codec/vantrel/fast_encoder/loader_adapter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "codec/vantrel/frame/kernel_context.h"
#include "codec/vantrel/loaders/block_layout.h"
#include "codec/vantrel/loaders/macroblock_loaders.h"

namespace vantrel {

namespace {

using i16 = std::int16_t;

struct coded_form {
    coded_chroma chroma;
    alpha_form alpha;
};

coded_form form_of_mode(std::uint8_t mode)
{
    const coded_chroma chroma = mode <= 1 ? coded_chroma::c420 : mode <= 3 || mode == 7 ? coded_chroma::c422
                                                                                       : coded_chroma::c444;
    const alpha_form alpha = mode == 7 || mode == 9 ? alpha_form::blocks
                             : mode % 2 == 1        ? alpha_form::rows
                                                    : alpha_form::none;
    return {chroma, alpha};
}

void transform(kernel_context& k, const i16* samples, unsigned block, unsigned component)
{
    alignas(16) i16 rows[64];
    for (int i = 0; i < 64; ++i) rows[i] = i16(samples[i] * 8);
    const std::uint64_t zeros = k.transform_kernel(k, rows, kernel_block(k, block));
    finish_block(k, block, component, zeros);
}

// Columns from `inside` to the right end of 8-sample rows of the block pair
// (left, right), or of a lone block, repeat the last column inside, as the
// other layouts' loaders fill them: the loader's 128 there would cost the
// picture's columns precision at every quality.
void repeat_columns(i16* left, i16* right, int inside)
{
    for (int r = 0; r < 8; ++r) {
        i16* a = left + 8 * r;
        i16* b = right ? right + 8 * r : nullptr;
        const i16 last = inside <= 8 ? a[inside - 1] : b[inside - 9];
        for (int x = inside; x < (b ? 16 : 8); ++x) (x < 8 ? a[x] : b[x - 8]) = last;
    }
}

void repeat_edge(i16* blocks, const coded_form& f, int columns)
{
    auto at = [&](int b) { return blocks + 64 * b; };
    for (const auto& [l, r] : {std::pair{0, 2}, std::pair{1, 3}}) repeat_columns(at(l), at(r), columns);
    if (f.alpha == alpha_form::blocks)
        for (const auto& [l, r] : {std::pair{12, 14}, std::pair{13, 15}}) repeat_columns(at(l), at(r), columns);
    if (f.chroma == coded_chroma::c444) {
        for (const auto& [l, r] : {std::pair{4, 8}, std::pair{5, 9}, std::pair{6, 10}, std::pair{7, 11}})
            repeat_columns(at(l), at(r), columns);
        return;
    }
    const int pairs = (columns + 1) / 2;
    for (int b : {4, 6}) repeat_columns(at(b), nullptr, pairs);
    if (f.chroma == coded_chroma::c422)
        for (int b : {5, 7}) repeat_columns(at(b), nullptr, pairs);
}

// The loader writes alpha blocks in its row pairs alone: the lines below
// repeat the last of them, as the colour blocks' lines do.
void repeat_alpha_lines(i16* blocks, int rows)
{
    const int filled = std::min(16, 2 * ((rows + 1) / 2));
    auto line = [&](int y, int half) { return blocks + 64 * (12 + (y >= 8 ? 1 : 0) + 2 * half) + 8 * (y % 8); };
    for (int y = filled; y < 16; ++y)
        for (int half = 0; half < 2; ++half) std::memcpy(line(y, half), line(filled - 1, half), 8 * sizeof(i16));
}

// Edge: the right-edge macroblock, mb_width_left pixels wide; else 16.
template <loader_format F, bool Edge>
void load_macroblock(kernel_context& k)
{
    const coded_form f = form_of_mode(k.mode);
    const mb_loader_set& set = loaders_for(F, f.chroma, f.alpha, k.bt709 ? rgb_matrix::bt709 : rgb_matrix::bt601);
    const std::int32_t rows = std::clamp<std::int32_t>(k.mb_rows, 1, 16);
    const std::int32_t columns = Edge ? std::clamp<std::int32_t>(k.mb_width_left, 1, 15) : 16;
    const mb_loader load = columns < 16 ? set.edge[columns] : rows < 16 ? set.rows : set.full;
    alignas(16) i16 blocks[16 * 64];
    // The loader leaves the alpha rows below its last row pair alone.
    if (f.alpha == alpha_form::rows) std::memset(alpha_rows(blocks), 255, std::size_t(alpha_row_count) * alpha_row_bytes);
    load(blocks, k.plane0, k.plane1, nullptr, k.stride0, 0, rows);
    if (f.alpha == alpha_form::blocks && rows < 16) repeat_alpha_lines(blocks, rows);
    if (columns < 16) repeat_edge(blocks, f, columns);
    for (unsigned b : {0u, 2u, 1u, 3u}) transform(k, blocks + 64 * b, b, 0);
    static constexpr unsigned chroma[] = {4, 6, 5, 7, 8, 10, 9, 11};
    const unsigned chroma_count = f.chroma == coded_chroma::c420 ? 2 : f.chroma == coded_chroma::c422 ? 4 : 8;
    // Cb in blocks 4, 5, 8 and 9, Cr in 6, 7, 10 and 11.
    for (unsigned i = 0; i < chroma_count; ++i) transform(k, blocks + 64 * chroma[i], chroma[i], (chroma[i] - 4) / 2 % 2 + 1);
    if (f.alpha == alpha_form::blocks)
        for (unsigned b : {12u, 14u, 13u, 15u}) transform(k, blocks + 64 * b, b, 3);
    if (f.alpha == alpha_form::rows)
        std::memcpy(k.alpha_buffer.data(), alpha_rows(blocks), std::size_t(alpha_row_count) * alpha_row_bytes);
}

template <loader_format F>
constexpr block_loader_forms forms = {load_macroblock<F, false>, load_macroblock<F, true>, load_macroblock<F, false>,
                                      load_macroblock<F, true>};

}  // namespace

const block_loader_forms load_macroblock_nv12 = forms<loader_format::nv12>;
const block_loader_forms load_macroblock_nv16 = forms<loader_format::nv16>;
const block_loader_forms load_macroblock_nv24 = forms<loader_format::nv24>;

}  // namespace vantrel
