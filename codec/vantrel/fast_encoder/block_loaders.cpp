#include "codec/vantrel/fast_encoder/block_loaders.h"

#include <smmintrin.h>

#include <algorithm>
#include <cstring>

#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {

namespace {

using i16 = std::int16_t;

enum class e_source : std::uint8_t { uyvy, yuy2, p216, a8, pa16, nv12, nv16, nv24 };
enum class e_part : std::uint8_t { luma, chroma420, chroma422, chroma444, alpha_dct, alpha_buffer };
enum class e_edge : std::uint8_t { full, right, bottom, corner };

constexpr bool reads_width(e_edge e) { return e == e_edge::right || e == e_edge::corner; }
constexpr bool reads_height(e_edge e) { return e == e_edge::bottom || e == e_edge::corner; }
constexpr bool is_nv(e_source s) { return s == e_source::nv12 || s == e_source::nv16 || s == e_source::nv24; }

std::uint16_t word_at(const std::uint8_t* p)
{
    std::uint16_t w;
    std::memcpy(&w, p, 2);
    return w;
}

// One block to gather: its number, component (predictor entry), top-left
// corner in macroblock pixels and, for chroma, Cb (0) or Cr (1).
struct block_place {
    unsigned number, component;
    int x0, y0, chroma;
};

constexpr block_place luma_blocks[] = {{0, 0, 0, 0, 0}, {2, 0, 8, 0, 0}, {1, 0, 0, 8, 0}, {3, 0, 8, 8, 0}};
constexpr block_place alpha_blocks[] = {{12, 3, 0, 0, 0}, {14, 3, 8, 0, 0}, {13, 3, 0, 8, 0}, {15, 3, 8, 8, 0}};
constexpr block_place chroma420_blocks[] = {{4, 1, 0, 0, 0}, {6, 2, 0, 0, 1}};
constexpr block_place chroma422_blocks[] = {{4, 1, 0, 0, 0}, {6, 2, 0, 0, 1}, {5, 1, 0, 8, 0}, {7, 2, 0, 8, 1}};
constexpr block_place chroma444_blocks[] = {{4, 1, 0, 0, 0}, {6, 2, 0, 0, 1}, {5, 1, 0, 8, 0},  {7, 2, 0, 8, 1},
                                            {8, 1, 8, 0, 0}, {10, 2, 8, 0, 1}, {9, 1, 8, 8, 0}, {11, 2, 8, 8, 1}};

// The sample of a source at macroblock line y and column x: the pixel column
// for luma and alpha, the chroma pair for 4:2:0 and 4:2:2 (4:4:4 maps its
// pixel column to the pair before it comes here).
template <e_source S, e_part P>
int sample(const kernel_context& k, int y, int x, int chroma)
{
    if constexpr (P == e_part::alpha_dct || P == e_part::alpha_buffer) {
        const std::uint8_t* line = k.alpha_plane + std::ptrdiff_t(y) * k.alpha_stride;
        if constexpr (S == e_source::pa16) {
            const unsigned w = word_at(line + 2 * x);
            return P == e_part::alpha_dct ? int(w >> 5) : int(w >> 8);
        } else {
            return P == e_part::alpha_dct ? 8 * line[x] : line[x];
        }
    } else if constexpr (S == e_source::p216) {
        if constexpr (P == e_part::luma) return word_at(k.plane0 + std::ptrdiff_t(y) * k.stride0 + 2 * x) >> 5;
        else return word_at(k.plane1 + std::ptrdiff_t(y) * k.stride1 + 4 * x + 2 * chroma) >> 5;
    } else {
        const std::uint8_t* line = k.plane0 + std::ptrdiff_t(y) * k.stride0;
        constexpr int luma_byte = S == e_source::uyvy ? 1 : 0, cb_byte = S == e_source::uyvy ? 0 : 1;
        if constexpr (P == e_part::luma) return 8 * line[2 * x + luma_byte];
        else return 8 * line[4 * x + cb_byte + 2 * chroma];
    }
}

// The rounded average of a 4:2:0 line pair, taken on the source values
// before scaling.
template <e_source S>
int average420(const kernel_context& k, int y_upper, int y_lower, int pair, int chroma)
{
    if constexpr (S == e_source::p216) {
        const auto word = [&](int y) {
            return unsigned(word_at(k.plane1 + std::ptrdiff_t(y) * k.stride1 + 4 * pair + 2 * chroma));
        };
        return int((word(y_upper) + word(y_lower) + 1) >> 6);
    } else {
        constexpr int cb_byte = S == e_source::uyvy ? 0 : 1;
        const auto byte = [&](int y) { return unsigned(k.plane0[std::ptrdiff_t(y) * k.stride0 + 4 * pair + cb_byte + 2 * chroma]); };
        return int(8 * ((byte(y_upper) + byte(y_lower) + 1) >> 1));
    }
}

// The Cb (chroma 0) or Cr (1) byte of a two-plane source at picture line
// `line` and column `column` of the macroblock: NV12 holds a pair for every
// two columns of every two lines, NV16 for every two columns of each line,
// NV24 for each pixel.
template <e_source S>
unsigned nv_chroma_byte(const kernel_context& k, int line, int column, int chroma)
{
    const int row = S == e_source::nv12 ? line / 2 : line;
    const int pair = S == e_source::nv24 ? column : column / 2;
    return k.plane1[std::ptrdiff_t(row) * k.stride1 + 2 * pair + chroma];
}

// A chroma sample of a two-plane source in a coded form, before scaling:
// the coded sample at picture line `line` and column `column` (the first of
// those it covers). A 4:2:0 sample from a source with chroma on every line
// is the rounded average of its line pair, or in a strip of an odd height
// its last line alone; a coded form finer than the source repeats the
// source's sample; one coarser across takes the even column.
template <e_source S, e_part P, e_edge E>
unsigned nv_chroma(const kernel_context& k, int line, int column, int chroma)
{
    if constexpr (P == e_part::chroma420 && S != e_source::nv12) {
        const int lower = reads_height(E) ? std::min(line + 1, k.mb_rows - 1) : line + 1;
        return (nv_chroma_byte<S>(k, line, column, chroma) + nv_chroma_byte<S>(k, lower, column, chroma) + 1) >> 1;
    } else {
        return nv_chroma_byte<S>(k, line, column, chroma);
    }
}

// How many leading units of n are inside when `inside` counts what is
// inside from the area's start: units of `unit` columns or lines, a unit
// inside when its first element is.
int units_inside(int inside, int unit, int n) { return std::clamp((inside + unit - 1) / unit, 0, n); }

// An interior block of packed pixels, eight lines of 16-byte loads: luma
// from the odd (UYVY) or even (YUY2) bytes, a 4:2:2 chroma line from the Cb
// or Cr byte of eight pairs. The same samples as the general rule below.
template <e_source S, e_part P>
void gather_packed_interior(const kernel_context& k, const block_place& b, i16* rows)
{
    const std::uint8_t* line = k.plane0 + std::ptrdiff_t(b.y0) * k.stride0;
    const __m128i low_bytes = _mm_set1_epi16(0x00FF);
    for (int r = 0; r < 8; ++r, line += k.stride0) {
        __m128i v;
        if constexpr (P == e_part::luma) {
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 2 * b.x0));
            v = S == e_source::uyvy ? _mm_srli_epi16(px, 8) : _mm_and_si128(px, low_bytes);
        } else {
            // Words of Cb,Cr bytes: the chroma byte of each pixel's word.
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16));
            const __m128i wa = S == e_source::uyvy ? _mm_and_si128(a, low_bytes) : _mm_srli_epi16(a, 8);
            const __m128i wc = S == e_source::uyvy ? _mm_and_si128(c, low_bytes) : _mm_srli_epi16(c, 8);
            // Cb in the even words, Cr in the odd ones.
            v = b.chroma == 0 ? _mm_packus_epi32(_mm_and_si128(wa, _mm_set1_epi32(0xFFFF)), _mm_and_si128(wc, _mm_set1_epi32(0xFFFF)))
                              : _mm_packus_epi32(_mm_srli_epi32(wa, 16), _mm_srli_epi32(wc, 16));
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(rows + 8 * r), _mm_slli_epi16(v, 3));
    }
}

// The 64 samples of one block.
template <e_source S, e_part P, e_edge E>
void gather(const kernel_context& k, const block_place& b, i16* rows)
{
    if constexpr (E == e_edge::full && (S == e_source::uyvy || S == e_source::yuy2) &&
                  (P == e_part::luma || P == e_part::chroma422)) {
        gather_packed_interior<S, P>(k, b, rows);
        return;
    }
    const int W = k.mb_width_left, H = k.mb_rows;
    // Column geometry: luma, alpha and 4:4:4 chroma have eight pixel columns
    // read as four pairs; 4:2:0 and 4:2:2 chroma have eight chroma pairs,
    // each inside when its first pixel is.
    constexpr bool pair_columns = P == e_part::luma || P == e_part::alpha_dct || P == e_part::chroma444;
    const int column_units = !reads_width(E) ? 8 : pair_columns ? 2 * units_inside(W - b.x0, 2, 4) : units_inside(W, 2, 8);
    int line_units;
    if constexpr (P == e_part::chroma420) line_units = !reads_height(E) ? 8 : units_inside(H, 2, 8);
    else line_units = !reads_height(E) ? 8 : units_inside(H - b.y0, 1, 8);
    if (column_units == 0 || line_units == 0) {
        std::fill(rows, rows + 64, i16(1024));
        return;
    }
    // Columns past the last unit inside repeat that unit: the last pair
    // (keeping the order of its two columns) or the last chroma sample.
    const auto source_column = [&](int c) {
        int x = c;
        if (c >= column_units) x = pair_columns ? column_units - 2 + (c & 1) : column_units - 1;
        // The pair that holds the last column of an odd width reaches one
        // column past the picture, which a plane of that width does not hold.
        if constexpr (reads_width(E) && (S == e_source::a8 || S == e_source::pa16 || (S == e_source::p216 && P == e_part::luma) ||
                                         (is_nv(S) && (P == e_part::luma || P == e_part::chroma444))))
            x = std::min(x, W - 1 - b.x0);
        return x;
    };
    for (int r = 0; r < 8; ++r) {
        const int line_row = std::min(r, line_units - 1);
        i16* out = rows + 8 * r;
        if (r != line_row) {
            std::memcpy(out, rows + 8 * line_row, 16);
            continue;
        }
        for (int c = 0; c < 8; ++c) {
            const int x = source_column(c);
            int v;
            if constexpr (S == e_source::p216 && P != e_part::luma && reads_width(E)) {
                // A P216 chroma line of an odd width ends with the last
                // pair's Cb word: its Cr is taken as neutral.
                const int pair = P == e_part::chroma444 ? (b.x0 + x) / 2 : x;
                if (b.chroma == 1 && 2 * pair + 1 >= W) {
                    out[c] = 1024;
                    continue;
                }
            }
            if constexpr (is_nv(S)) {
                if constexpr (P == e_part::luma) {
                    v = 8 * k.plane0[std::ptrdiff_t(b.y0 + r) * k.stride0 + b.x0 + x];
                } else {
                    // 4:4:4 columns are pixels; 4:2:0 and 4:2:2 ones are pairs.
                    const int column = P == e_part::chroma444 ? b.x0 + x : 2 * x;
                    const int line = P == e_part::chroma420 ? 2 * r : b.y0 + r;
                    v = int(8 * nv_chroma<S, P, E>(k, line, column, b.chroma));
                }
            } else if constexpr (P == e_part::chroma420) {
                const int upper = 2 * r;
                if constexpr (reads_width(E)) v = sample<S, e_part::chroma422>(k, upper, x, b.chroma);
                else {
                    // Below the strip of an odd height the upper line stands alone.
                    const int lower = reads_height(E) ? std::min(upper + 1, H - 1) : upper + 1;
                    v = average420<S>(k, upper, lower, x, b.chroma);
                }
            } else if constexpr (P == e_part::chroma444) {
                v = sample<S, e_part::chroma422>(k, b.y0 + r, (b.x0 + x) / 2, b.chroma);
            } else {
                v = sample<S, P>(k, b.y0 + r, b.x0 + x, b.chroma);
            }
            out[c] = i16(v);
        }
    }
}

template <e_source S, e_part P, e_edge E, const auto& Blocks>
void load_blocks(kernel_context& k)
{
    for (const block_place& b : Blocks) {
        alignas(16) i16 rows[64];
        gather<S, P, E>(k, b, rows);
        const std::uint64_t zeros = k.transform_kernel(k, rows, kernel_block(k, b.number));
        finish_block(k, b.number, b.component, zeros);
    }
}

// The run-coded alpha buffer: two halves of eight lines of sixteen bytes.
template <e_source S, e_edge E>
void load_alpha_buffer(kernel_context& k)
{
    const int W = k.mb_width_left, H = k.mb_rows;
    const int columns = reads_width(E) ? 2 * units_inside(W, 2, 8) : 16;
    for (int half = 0; half < 2; ++half) {
        std::uint8_t* out = k.alpha_buffer.data() + 128 * half;
        const int lines = reads_height(E) ? units_inside(H - 8 * half, 1, 8) : 8;
        if (columns == 0 || lines == 0) {
            std::memset(out, 128, 128);
            continue;
        }
        for (int l = 0; l < 8; ++l) {
            if (l >= lines) {
                std::memcpy(out + 16 * l, out + 16 * (lines - 1), 16);
                continue;
            }
            for (int c = 0; c < 16; ++c) {
                int x = c < columns ? c : columns - 2 + (c & 1);
                if constexpr (reads_width(E)) x = std::min(x, W - 1);
                out[16 * l + c] = std::uint8_t(sample<S, e_part::alpha_buffer>(k, 8 * half + l, x, 0));
            }
        }
    }
}

template <e_source S, e_part P, const auto& Blocks>
constexpr block_loader_forms block_forms = {load_blocks<S, P, e_edge::full, Blocks>, load_blocks<S, P, e_edge::right, Blocks>,
                                            load_blocks<S, P, e_edge::bottom, Blocks>, load_blocks<S, P, e_edge::corner, Blocks>};

template <e_source S>
constexpr block_loader_forms buffer_forms = {load_alpha_buffer<S, e_edge::full>, load_alpha_buffer<S, e_edge::right>,
                                             load_alpha_buffer<S, e_edge::bottom>, load_alpha_buffer<S, e_edge::corner>};

}  // namespace

void finish_block(kernel_context& k, unsigned block, unsigned component, std::uint64_t zero_map)
{
    i16* coefficients = kernel_block(k, block);
    const std::uint16_t dc = std::uint16_t(coefficients[0]);
    const std::uint16_t difference = std::uint16_t(k.dc_predictors[component] - dc);
    k.dc_predictors[component] = dc;
    coefficients[0] = i16(difference);
    const std::uint64_t ac = ~zero_map >> 1;
    k.ac_nonzero_mask[block] = ac;
    k.block_flags[block] = std::uint8_t((difference != 0 ? 2 : 0) + (ac != 0 ? 1 : 0));
}

void fill_alpha_blocks_opaque(kernel_context& k)
{
    for (unsigned b : {12u, 14u, 13u, 15u}) {
        kernel_block(k, b)[0] = 2040;
        finish_block(k, b, 3, ~std::uint64_t{0});
    }
}

void fill_alpha_buffer_opaque(kernel_context& k) { std::memset(k.alpha_buffer.data(), 255, 256); }

const block_loader_forms load_blocks_uyvy_luma = block_forms<e_source::uyvy, e_part::luma, luma_blocks>;
const block_loader_forms load_blocks_yuy2_luma = block_forms<e_source::yuy2, e_part::luma, luma_blocks>;
const block_loader_forms load_blocks_p216_luma = block_forms<e_source::p216, e_part::luma, luma_blocks>;
const block_loader_forms load_blocks_uyvy_chroma420 = block_forms<e_source::uyvy, e_part::chroma420, chroma420_blocks>;
const block_loader_forms load_blocks_uyvy_chroma422 = block_forms<e_source::uyvy, e_part::chroma422, chroma422_blocks>;
const block_loader_forms load_blocks_uyvy_chroma444 = block_forms<e_source::uyvy, e_part::chroma444, chroma444_blocks>;
const block_loader_forms load_blocks_yuy2_chroma420 = block_forms<e_source::yuy2, e_part::chroma420, chroma420_blocks>;
const block_loader_forms load_blocks_yuy2_chroma422 = block_forms<e_source::yuy2, e_part::chroma422, chroma422_blocks>;
const block_loader_forms load_blocks_yuy2_chroma444 = block_forms<e_source::yuy2, e_part::chroma444, chroma444_blocks>;
const block_loader_forms load_blocks_p216_chroma420 = block_forms<e_source::p216, e_part::chroma420, chroma420_blocks>;
const block_loader_forms load_blocks_p216_chroma422 = block_forms<e_source::p216, e_part::chroma422, chroma422_blocks>;
const block_loader_forms load_blocks_p216_chroma444 = block_forms<e_source::p216, e_part::chroma444, chroma444_blocks>;
const block_loader_forms load_blocks_a8_alphadct = block_forms<e_source::a8, e_part::alpha_dct, alpha_blocks>;
const block_loader_forms load_blocks_pa16_alphadct = block_forms<e_source::pa16, e_part::alpha_dct, alpha_blocks>;
const block_loader_forms load_blocks_a8_alpha = buffer_forms<e_source::a8>;
const block_loader_forms load_blocks_pa16_alpha = buffer_forms<e_source::pa16>;
const block_loader_forms load_blocks_nv_luma = block_forms<e_source::nv12, e_part::luma, luma_blocks>;
const block_loader_forms load_blocks_nv12_chroma420 = block_forms<e_source::nv12, e_part::chroma420, chroma420_blocks>;
const block_loader_forms load_blocks_nv12_chroma422 = block_forms<e_source::nv12, e_part::chroma422, chroma422_blocks>;
const block_loader_forms load_blocks_nv12_chroma444 = block_forms<e_source::nv12, e_part::chroma444, chroma444_blocks>;
const block_loader_forms load_blocks_nv16_chroma420 = block_forms<e_source::nv16, e_part::chroma420, chroma420_blocks>;
const block_loader_forms load_blocks_nv16_chroma422 = block_forms<e_source::nv16, e_part::chroma422, chroma422_blocks>;
const block_loader_forms load_blocks_nv16_chroma444 = block_forms<e_source::nv16, e_part::chroma444, chroma444_blocks>;
const block_loader_forms load_blocks_nv24_chroma420 = block_forms<e_source::nv24, e_part::chroma420, chroma420_blocks>;
const block_loader_forms load_blocks_nv24_chroma422 = block_forms<e_source::nv24, e_part::chroma422, chroma422_blocks>;
const block_loader_forms load_blocks_nv24_chroma444 = block_forms<e_source::nv24, e_part::chroma444, chroma444_blocks>;

const block_loader_table block_loaders_reference = {
    load_blocks_uyvy_luma,       load_blocks_yuy2_luma,       load_blocks_p216_luma,       load_blocks_uyvy_chroma420,
    load_blocks_uyvy_chroma422,  load_blocks_uyvy_chroma444,  load_blocks_yuy2_chroma420,  load_blocks_yuy2_chroma422,
    load_blocks_yuy2_chroma444,  load_blocks_p216_chroma420,  load_blocks_p216_chroma422,  load_blocks_p216_chroma444,
    load_blocks_a8_alphadct,     load_blocks_pa16_alphadct,   load_blocks_a8_alpha,        load_blocks_pa16_alpha,
    load_blocks_nv_luma,         load_blocks_nv12_chroma420,  load_blocks_nv12_chroma422,  load_blocks_nv12_chroma444,
    load_blocks_nv16_chroma420,  load_blocks_nv16_chroma422,  load_blocks_nv16_chroma444,  load_blocks_nv24_chroma420,
    load_blocks_nv24_chroma422,  load_blocks_nv24_chroma444};

const block_loader_table& block_loaders_for(const kernel_context& k)
{
    return k.use_avx2 ? block_loaders_avx2 : block_loaders_sse41;
}

}  // namespace vantrel
