// The macroblock loader family, written once. A load walks the macroblock in
// passes of two picture rows; each pass reads its rows into byte rows of Y,
// alpha and chroma (columns right of the picture set to the fill value, never
// read), then writes them in the coded chroma and alpha form. Rows below the
// picture are made by copying the last written rows inside the block area.
#include "codec/vantrel/loaders/macroblock_loaders.h"

#include <cstring>
#include <utility>

#include "codec/vantrel/loaders/block_layout.h"

namespace vantrel {
namespace {

constexpr bool half_width_chroma(loader_format f) {
    switch (f) {
    case loader_format::nv12: case loader_format::nv16: case loader_format::ya20: case loader_format::ya22:
    case loader_format::yuy2: case loader_format::uyvy: case loader_format::uyva: return true;
    default: return false;
    }
}
constexpr bool is_rgb(loader_format f) {
    return f == loader_format::rgb24 || f == loader_format::bgr24 || f == loader_format::rgb32 ||
           f == loader_format::bgr32;
}
constexpr bool has_picture_alpha(loader_format f) {
    switch (f) {
    case loader_format::ya20: case loader_format::ya22: case loader_format::ya44: case loader_format::ayuv:
    case loader_format::uyva: case loader_format::rgb32: case loader_format::bgr32: return true;
    default: return false;
    }
}
// Formats whose loaders repeat the last alpha row down to row 15.
constexpr bool repeats_alpha(loader_format f) { return f == loader_format::ayuv || f == loader_format::uyva; }

// One picture row of a macroblock as bytes: Y and alpha per pixel; chroma per
// pixel (full-width sources) or per pair (half-width sources).
struct byte_row {
    std::uint8_t y[16];
    std::uint8_t a[16];
    std::uint8_t cb[16];
    std::uint8_t cr[16];
};

// Weights in 1/256 of the R, G and B bytes for Y, Cb and Cr.
struct rgb_weights {
    int y[3], cb[3], cr[3];
};
constexpr rgb_weights weights_601{{66, 129, 25}, {-38, -75, 112}, {112, -94, -18}};
constexpr rgb_weights weights_709{{47, 157, 16}, {-26, -87, 112}, {112, -102, -10}};

inline std::uint8_t clamp_byte(int v) { return std::uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline std::uint8_t avg(std::uint8_t a, std::uint8_t b) { return std::uint8_t((a + b + 1) >> 1); }

template <loader_format F, rgb_matrix M>
inline void read_rgb_pixel(const std::uint8_t* px, byte_row& row, int x, bool want_chroma) {
    constexpr rgb_weights w = M == rgb_matrix::bt709 ? weights_709 : weights_601;
    constexpr bool bgr = F == loader_format::bgr24 || F == loader_format::bgr32;
    const int r = bgr ? px[2] : px[0];
    const int g = px[1];
    const int b = bgr ? px[0] : px[2];
    row.y[x] = clamp_byte(16 + ((w.y[0] * r + w.y[1] * g + w.y[2] * b + 128) >> 8));
    if (want_chroma) {
        row.cb[x] = clamp_byte(128 + ((w.cb[0] * r + w.cb[1] * g + w.cb[2] * b + 128) >> 8));
        row.cr[x] = clamp_byte(128 + ((w.cr[0] * r + w.cr[1] * g + w.cr[2] * b + 128) >> 8));
    }
    if constexpr (F == loader_format::rgb32 || F == loader_format::bgr32) row.a[x] = px[3];
}

// Reads picture row r of the first plane (and, for the formats whose chroma
// rows follow the picture rows, of the chroma plane): columns 0 to cols - 1.
template <loader_format F, coded_chroma C, rgb_matrix M>
inline void read_row(byte_row& row, const std::uint8_t* p1, const std::uint8_t* c2, const std::uint8_t* ap,
                     int cols) {
    std::memset(&row, edge_fill_value, sizeof row);
    // Half-width chroma columns inside the picture.
    const int pairs = (cols + 1) >> 1;
    if constexpr (F == loader_format::nv12 || F == loader_format::nv16 || F == loader_format::nv24) {
        for (int x = 0; x < cols; ++x) row.y[x] = p1[x];
    } else if constexpr (F == loader_format::ya20 || F == loader_format::ya22 || F == loader_format::ya44) {
        for (int x = 0; x < cols; ++x) {
            row.y[x] = p1[2 * x];
            row.a[x] = p1[2 * x + 1];
        }
    } else if constexpr (F == loader_format::ayuv) {
        for (int x = 0; x < cols; ++x) {
            row.a[x] = p1[4 * x];
            row.y[x] = p1[4 * x + 1];
            row.cb[x] = p1[4 * x + 2];
            row.cr[x] = p1[4 * x + 3];
        }
    } else if constexpr (F == loader_format::yuy2) {
        for (int x = 0; x < cols; ++x) row.y[x] = p1[2 * x];
        for (int j = 0; j < pairs; ++j) {
            row.cb[j] = p1[4 * j + 1];
            row.cr[j] = p1[4 * j + 3];
        }
    } else if constexpr (F == loader_format::uyvy || F == loader_format::uyva) {
        for (int x = 0; x < cols; ++x) row.y[x] = p1[2 * x + 1];
        for (int j = 0; j < pairs; ++j) {
            row.cb[j] = p1[4 * j];
            row.cr[j] = p1[4 * j + 2];
        }
        if constexpr (F == loader_format::uyva) {
            for (int x = 0; x < cols; ++x) row.a[x] = ap[x];
        }
    } else if constexpr (is_rgb(F)) {
        constexpr int bpp = (F == loader_format::rgb24 || F == loader_format::bgr24) ? 3 : 4;
        for (int x = 0; x < cols; ++x)
            read_rgb_pixel<F, M>(p1 + bpp * x, row, x, C == coded_chroma::c444 || (x & 1) == 0);
    }
    // Chroma plane rows that belong to this picture row.
    if constexpr (F == loader_format::nv16 || F == loader_format::ya22) {
        for (int j = 0; j < pairs; ++j) {
            row.cb[j] = c2[2 * j];
            row.cr[j] = c2[2 * j + 1];
        }
    } else if constexpr (F == loader_format::nv24 || F == loader_format::ya44) {
        for (int x = 0; x < cols; ++x) {
            row.cb[x] = c2[2 * x];
            row.cr[x] = c2[2 * x + 1];
        }
    }
}

// Reads chroma row k of a half-height chroma plane (nv12, ya20).
inline void read_half_height_chroma(byte_row& row, const std::uint8_t* c2, int cols) {
    const int pairs = (cols + 1) >> 1;
    for (int j = 0; j < pairs; ++j) {
        row.cb[j] = c2[2 * j];
        row.cr[j] = c2[2 * j + 1];
    }
    for (int j = pairs; j < 8; ++j) row.cb[j] = row.cr[j] = edge_fill_value;
}

// The chroma of coded column x of a full-width coded plane, and of coded
// column j of a half-width one, from a byte row.
template <loader_format F>
inline std::uint8_t chroma_full(const std::uint8_t* c, int x, int cols) {
    if (x >= cols) return edge_fill_value;
    return half_width_chroma(F) ? c[x >> 1] : c[x];
}
template <loader_format F>
inline std::uint8_t chroma_half(const std::uint8_t* c, int j) {
    // Columns past the picture already hold the fill value in the byte row.
    return half_width_chroma(F) ? c[j] : c[2 * j];
}

inline void put8(std::int16_t* dst, const std::uint8_t* src) {
    for (int i = 0; i < 8; ++i) dst[i] = src[i];
}

template <coded_chroma C>
inline void write_chroma_row(std::int16_t* blocks, int y, const std::uint8_t* cb, const std::uint8_t* cr) {
    // cb and cr are the coded row: 8 samples (4:2:2) or 16 (4:4:4).
    put8(blocks + cb_left_block * block_samples + 8 * y, cb);
    put8(blocks + cr_left_block * block_samples + 8 * y, cr);
    if constexpr (C == coded_chroma::c444) {
        put8(blocks + cb_right_block * block_samples + 8 * y, cb + 8);
        put8(blocks + cr_right_block * block_samples + 8 * y, cr + 8);
    }
}

template <loader_format F, coded_chroma C>
inline void coded_chroma_row(const byte_row& row, int cols, std::uint8_t* cb, std::uint8_t* cr) {
    if constexpr (C == coded_chroma::c444) {
        for (int x = 0; x < 16; ++x) {
            cb[x] = chroma_full<F>(row.cb, x, cols);
            cr[x] = chroma_full<F>(row.cr, x, cols);
        }
    } else {
        for (int j = 0; j < 8; ++j) {
            cb[j] = chroma_half<F>(row.cb, j);
            cr[j] = chroma_half<F>(row.cr, j);
        }
    }
}

template <loader_format F, alpha_form A>
inline void write_alpha_row(std::int16_t* blocks, int y, const byte_row& row) {
    std::uint8_t a[16];
    if constexpr (has_picture_alpha(F)) {
        std::memcpy(a, row.a, 16);
    } else {
        std::memset(a, opaque_alpha, 16);
    }
    if constexpr (A == alpha_form::rows) {
        std::memcpy(alpha_rows(blocks) + alpha_row_bytes * y, a, 16);
    } else {
        put8(blocks + alpha_left_block * block_samples + 8 * y, a);
        put8(blocks + alpha_right_block * block_samples + 8 * y, a + 8);
    }
}

template <loader_format F, coded_chroma C, alpha_form A, rgb_matrix M>
[[gnu::always_inline]] inline void load_core(std::int16_t* blocks, const std::uint8_t* plane1,
                                             const std::uint8_t* plane2, const std::uint8_t* alpha,
                                             std::int32_t stride, std::int32_t alpha_stride, int rows, int cols) {
    const std::int64_t s = stride;
    const std::int64_t cp = chroma_pitch(F, stride);
    const int passes = (rows + 1) >> 1;
    byte_row r0, r1;
    for (int k = 0; k < passes; ++k) {
        const int y0 = 2 * k;
        const int y1 = 2 * k + 1 < rows ? 2 * k + 1 : y0;
        const std::uint8_t* c0 = nullptr;
        const std::uint8_t* c1 = nullptr;
        if constexpr (F == loader_format::nv16 || F == loader_format::ya22 || F == loader_format::nv24 ||
                      F == loader_format::ya44) {
            c0 = plane2 + y0 * cp;
            c1 = plane2 + y1 * cp;
        }
        const std::uint8_t* a0 = F == loader_format::uyva ? alpha + y0 * std::int64_t(alpha_stride) : nullptr;
        const std::uint8_t* a1 = F == loader_format::uyva ? alpha + y1 * std::int64_t(alpha_stride) : nullptr;
        read_row<F, C, M>(r0, plane1 + y0 * s, c0, a0, cols);
        if (y1 != y0) {
            read_row<F, C, M>(r1, plane1 + y1 * s, c1, a1, cols);
        } else {
            r1 = r0;
        }
        if constexpr (chroma_half_height(F)) {
            read_half_height_chroma(r0, plane2 + k * cp, cols);
            std::memcpy(r1.cb, r0.cb, 16);
            std::memcpy(r1.cr, r0.cr, 16);
        }
        // Y.
        for (int t = 0; t < 2; ++t) {
            const byte_row& r = t ? r1 : r0;
            put8(blocks + luma_left_block * block_samples + 8 * (y0 + t), r.y);
            put8(blocks + luma_right_block * block_samples + 8 * (y0 + t), r.y + 8);
        }
        // Chroma.
        if constexpr (C == coded_chroma::c420) {
            std::uint8_t cb[8], cr[8];
            for (int j = 0; j < 8; ++j) {
                if constexpr (chroma_half_height(F)) {
                    cb[j] = r0.cb[j];
                    cr[j] = r0.cr[j];
                } else if constexpr (F == loader_format::ayuv) {
                    cb[j] = chroma_half<F>(r0.cb, j);
                    cr[j] = chroma_half<F>(r0.cr, j);
                } else {
                    cb[j] = avg(chroma_half<F>(r0.cb, j), chroma_half<F>(r1.cb, j));
                    cr[j] = avg(chroma_half<F>(r0.cr, j), chroma_half<F>(r1.cr, j));
                }
            }
            put8(blocks + cb_left_block * block_samples + 8 * k, cb);
            put8(blocks + cr_left_block * block_samples + 8 * k, cr);
        } else {
            std::uint8_t cb[16], cr[16];
            coded_chroma_row<F, C>(r0, cols, cb, cr);
            write_chroma_row<C>(blocks, y0, cb, cr);
            coded_chroma_row<F, C>(r1, cols, cb, cr);
            write_chroma_row<C>(blocks, y0 + 1, cb, cr);
        }
        // Alpha.
        if constexpr (A != alpha_form::none) {
            write_alpha_row<F, A>(blocks, y0, r0);
            write_alpha_row<F, A>(blocks, y0 + 1, r1);
        }
    }
    // Rows below the picture repeat the last row written.
    const int last = 2 * passes - 1;
    if (last < 15) {
        auto repeat_half = [&](int first_block, int from) {
            std::int16_t* half = blocks + first_block * block_samples;
            for (int y = from + 1; y < 16; ++y) std::memcpy(half + 8 * y, half + 8 * from, 16);
        };
        repeat_half(luma_left_block, last);
        repeat_half(luma_right_block, last);
        if constexpr (C == coded_chroma::c420) {
            std::int16_t* cb = blocks + cb_left_block * block_samples;
            std::int16_t* cr = blocks + cr_left_block * block_samples;
            for (int k = passes; k < 8; ++k) {
                std::memcpy(cb + 8 * k, cb + 8 * (passes - 1), 16);
                std::memcpy(cr + 8 * k, cr + 8 * (passes - 1), 16);
            }
        } else {
            repeat_half(cb_left_block, last);
            repeat_half(cr_left_block, last);
            if constexpr (C == coded_chroma::c444) {
                repeat_half(cb_right_block, last);
                repeat_half(cr_right_block, last);
            }
        }
        if constexpr (A != alpha_form::none && repeats_alpha(F)) {
            if constexpr (A == alpha_form::rows) {
                std::uint8_t* ar = alpha_rows(blocks);
                for (int y = last + 1; y < 16; ++y) std::memcpy(ar + 16 * y, ar + 16 * last, 16);
            } else {
                repeat_half(alpha_left_block, last);
                repeat_half(alpha_right_block, last);
            }
        }
    }
}

template <loader_format F, coded_chroma C, alpha_form A, rgb_matrix M>
void region_entry(std::int16_t* b, const std::uint8_t* p1, const std::uint8_t* p2, const std::uint8_t* a,
                  std::int32_t s, std::int32_t as, std::int32_t rows, std::int32_t cols) {
    load_core<F, C, A, M>(b, p1, p2, a, s, as, rows, cols);
}
template <loader_format F, coded_chroma C, alpha_form A, rgb_matrix M>
void full_entry(std::int16_t* b, const std::uint8_t* p1, const std::uint8_t* p2, const std::uint8_t* a,
                std::int32_t s, std::int32_t as, std::int32_t) {
    load_core<F, C, A, M>(b, p1, p2, a, s, as, 16, 16);
}
template <loader_format F, coded_chroma C, alpha_form A, rgb_matrix M>
void rows_entry(std::int16_t* b, const std::uint8_t* p1, const std::uint8_t* p2, const std::uint8_t* a,
                std::int32_t s, std::int32_t as, std::int32_t rows) {
    region_entry<F, C, A, M>(b, p1, p2, a, s, as, rows, 16);
}
template <loader_format F, coded_chroma C, alpha_form A, rgb_matrix M, int W>
void edge_entry(std::int16_t* b, const std::uint8_t* p1, const std::uint8_t* p2, const std::uint8_t* a,
                std::int32_t s, std::int32_t as, std::int32_t rows) {
    region_entry<F, C, A, M>(b, p1, p2, a, s, as, rows, W);
}

template <loader_format F, coded_chroma C, alpha_form A, rgb_matrix M, int... W>
constexpr mb_loader_set make_set(std::integer_sequence<int, W...>) {
    mb_loader_set set;
    set.full = &full_entry<F, C, A, M>;
    set.rows = &rows_entry<F, C, A, M>;
    set.region = &region_entry<F, C, A, M>;
    ((set.edge[W] = W == 0 ? nullptr : &edge_entry<F, C, A, M, W>), ...);
    return set;
}

template <loader_format F, coded_chroma C, alpha_form A, rgb_matrix M>
constexpr mb_loader_set set_v = make_set<F, C, A, M>(std::make_integer_sequence<int, 16>{});

template <loader_format F, rgb_matrix M>
const mb_loader_set& pick(coded_chroma c, alpha_form a) {
    static constexpr const mb_loader_set* table[3][3] = {
        {&set_v<F, coded_chroma::c420, alpha_form::none, M>, &set_v<F, coded_chroma::c420, alpha_form::rows, M>,
         &set_v<F, coded_chroma::c420, alpha_form::blocks, M>},
        {&set_v<F, coded_chroma::c422, alpha_form::none, M>, &set_v<F, coded_chroma::c422, alpha_form::rows, M>,
         &set_v<F, coded_chroma::c422, alpha_form::blocks, M>},
        {&set_v<F, coded_chroma::c444, alpha_form::none, M>, &set_v<F, coded_chroma::c444, alpha_form::rows, M>,
         &set_v<F, coded_chroma::c444, alpha_form::blocks, M>},
    };
    return *table[int(c)][int(a)];
}

}  // namespace

namespace loader_detail {
template <loader_format F, coded_chroma C, alpha_form A>
void load_region(std::int16_t* blocks, const std::uint8_t* plane1, const std::uint8_t* plane2,
                 const std::uint8_t* alpha, std::int32_t stride, std::int32_t alpha_stride, std::int32_t rows,
                 std::int32_t columns) {
    region_entry<F, C, A, rgb_matrix::bt601>(blocks, plane1, plane2, alpha, stride, alpha_stride, rows, columns);
}
template <loader_format F, coded_chroma C, alpha_form A>
void load_full(std::int16_t* blocks, const std::uint8_t* plane1, const std::uint8_t* plane2,
               const std::uint8_t* alpha, std::int32_t stride, std::int32_t alpha_stride, std::int32_t rows) {
    full_entry<F, C, A, rgb_matrix::bt601>(blocks, plane1, plane2, alpha, stride, alpha_stride, rows);
}

#define VANTREL_INSTANTIATE(fmt, ch, al, stem)                                                                   \
    template void load_region<loader_format::fmt, coded_chroma::ch, alpha_form::al>(                            \
        std::int16_t*, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::int32_t, std::int32_t, \
        std::int32_t, std::int32_t);                                                                             \
    template void load_full<loader_format::fmt, coded_chroma::ch, alpha_form::al>(                              \
        std::int16_t*, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::int32_t, std::int32_t, \
        std::int32_t);
VANTREL_PLANAR_LOADERS(VANTREL_INSTANTIATE)
VANTREL_AYUV_LOADERS(VANTREL_INSTANTIATE)
#undef VANTREL_INSTANTIATE
}  // namespace loader_detail

const mb_loader_set& loaders_for(loader_format format, coded_chroma chroma, alpha_form alpha, rgb_matrix matrix) {
    const bool bt709 = matrix == rgb_matrix::bt709;
    switch (format) {
    case loader_format::nv12: return pick<loader_format::nv12, rgb_matrix::bt601>(chroma, alpha);
    case loader_format::nv16: return pick<loader_format::nv16, rgb_matrix::bt601>(chroma, alpha);
    case loader_format::nv24: return pick<loader_format::nv24, rgb_matrix::bt601>(chroma, alpha);
    case loader_format::ya20: return pick<loader_format::ya20, rgb_matrix::bt601>(chroma, alpha);
    case loader_format::ya22: return pick<loader_format::ya22, rgb_matrix::bt601>(chroma, alpha);
    case loader_format::ya44: return pick<loader_format::ya44, rgb_matrix::bt601>(chroma, alpha);
    case loader_format::ayuv: return pick<loader_format::ayuv, rgb_matrix::bt601>(chroma, alpha);
    case loader_format::yuy2: return pick<loader_format::yuy2, rgb_matrix::bt601>(chroma, alpha);
    case loader_format::uyvy: return pick<loader_format::uyvy, rgb_matrix::bt601>(chroma, alpha);
    case loader_format::uyva: return pick<loader_format::uyva, rgb_matrix::bt601>(chroma, alpha);
    case loader_format::rgb24:
        return bt709 ? pick<loader_format::rgb24, rgb_matrix::bt709>(chroma, alpha)
                     : pick<loader_format::rgb24, rgb_matrix::bt601>(chroma, alpha);
    case loader_format::bgr24:
        return bt709 ? pick<loader_format::bgr24, rgb_matrix::bt709>(chroma, alpha)
                     : pick<loader_format::bgr24, rgb_matrix::bt601>(chroma, alpha);
    case loader_format::rgb32:
        return bt709 ? pick<loader_format::rgb32, rgb_matrix::bt709>(chroma, alpha)
                     : pick<loader_format::rgb32, rgb_matrix::bt601>(chroma, alpha);
    case loader_format::bgr32:
        return bt709 ? pick<loader_format::bgr32, rgb_matrix::bt709>(chroma, alpha)
                     : pick<loader_format::bgr32, rgb_matrix::bt601>(chroma, alpha);
    }
    return pick<loader_format::nv12, rgb_matrix::bt601>(chroma, alpha);
}

}  // namespace vantrel
