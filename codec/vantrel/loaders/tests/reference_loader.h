/*
 * Computes the block area a correct loader must leave behind, as the yardstick for the comparison
 * tests. reference_load runs over the output positions and asks pixel_at for the picture's values,
 * repeating the last row downwards and writing 128 to the right of the given columns. It writes
 * over the caller's area and leaves positions outside the contract as they were, so the caller
 * must start it from the same contents as the loader under test. The row and column counts must be
 * at least 1.
 */
#pragma once
// A plain loader written sample by sample from the loaders' contract, with no
// passes, byte rows or copies: every coded sample is looked up in the picture
// on its own.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "codec/vantrel/loaders/block_layout.h"
#include "codec/vantrel/loaders/tests/test_pictures.h"

namespace vantrel::test {

struct ycbcra {
    int y, cb, cr, a;
};

inline int clamp255(int v) { return std::clamp(v, 0, 255); }

// The samples pixel (r, x) of the picture sees (r, x absolute), at the
// format's own chroma sampling.
inline ycbcra pixel_at(const test_picture& p, std::int32_t r, std::int32_t x, rgb_matrix m) {
    // Alpha stays 255 for formats that carry none, which makes them opaque.
    ycbcra s{0, 0, 0, 255};
    const std::uint8_t* row = p.p1(r);
    switch (p.format) {
    case loader_format::nv12:
        s.y = row[x];
        // 2 * (x / 2) is the byte where the pair shared by two columns starts: columns 4 and 5
        // both read bytes 4 and 5. Half-height chroma also shares each row between two picture
        // rows.
        s.cb = p.p2(r / 2)[2 * (x / 2)];
        s.cr = p.p2(r / 2)[2 * (x / 2) + 1];
        break;
    case loader_format::nv16:
        s.y = row[x];
        s.cb = p.p2(r)[2 * (x / 2)];
        s.cr = p.p2(r)[2 * (x / 2) + 1];
        break;
    case loader_format::nv24:
        s.y = row[x];
        s.cb = p.p2(r)[2 * x];
        s.cr = p.p2(r)[2 * x + 1];
        break;
    case loader_format::ya20:
        s.y = row[2 * x];
        s.a = row[2 * x + 1];
        s.cb = p.p2(r / 2)[2 * (x / 2)];
        s.cr = p.p2(r / 2)[2 * (x / 2) + 1];
        break;
    case loader_format::ya22:
        s.y = row[2 * x];
        s.a = row[2 * x + 1];
        s.cb = p.p2(r)[2 * (x / 2)];
        s.cr = p.p2(r)[2 * (x / 2) + 1];
        break;
    case loader_format::ya44:
        s.y = row[2 * x];
        s.a = row[2 * x + 1];
        s.cb = p.p2(r)[2 * x];
        s.cr = p.p2(r)[2 * x + 1];
        break;
    case loader_format::ayuv:
        s.a = row[4 * x];
        s.y = row[4 * x + 1];
        s.cb = row[4 * x + 2];
        s.cr = row[4 * x + 3];
        break;
    case loader_format::yuy2:
        s.y = row[2 * x];
        // Four bytes hold two pixels. Pixel 5 has its Y at byte 10, and its group starts at byte
        // 8, with Cb at 9 and Cr at 11.
        s.cb = row[4 * (x / 2) + 1];
        s.cr = row[4 * (x / 2) + 3];
        break;
    case loader_format::uyvy:
    case loader_format::uyva:
        s.y = row[2 * x + 1];
        s.cb = row[4 * (x / 2)];
        s.cr = row[4 * (x / 2) + 2];
        if (p.format == loader_format::uyva) s.a = p.alpha.data()[std::int64_t(r) * p.alpha_stride + x];
        break;
    case loader_format::p216:
    case loader_format::p216a: {
        // High bytes; a pair without its Cr word (odd width) takes 128.
        const std::int32_t j = x / 2;
        s.y = row[2 * x + 1];
        s.cb = p.p2(r)[4 * j + 1];
        // Width 17 shows the case: column 16 has j = 8, and 2 * 8 + 1 = 17 is not below the width,
        // so there is no Cr word to read.
        s.cr = 2 * j + 1 < p.width ? p.p2(r)[4 * j + 3] : 128;
        if (p.format == loader_format::p216a) s.a = p.alpha.data()[std::int64_t(r) * p.alpha_stride + 2 * x + 1];
        break;
    }
    default: {
        const bool four = p.format == loader_format::rgb32 || p.format == loader_format::bgr32;
        const bool bgr = p.format == loader_format::bgr24 || p.format == loader_format::bgr32;
        const std::uint8_t* px = row + (four ? 4 : 3) * x;
        const int R = bgr ? px[2] : px[0], G = px[1], B = bgr ? px[0] : px[2];
        // Studio-range Y'CbCr in 1/256 steps.
        if (m == rgb_matrix::bt601) {
            // The shift floors negative sums too, which decides some values: white gives Cb 128 +
            // (-127 >> 8) = 127.
            s.y = clamp255(16 + ((66 * R + 129 * G + 25 * B + 128) >> 8));
            s.cb = clamp255(128 + ((-38 * R - 75 * G + 112 * B + 128) >> 8));
            s.cr = clamp255(128 + ((112 * R - 94 * G - 18 * B + 128) >> 8));
        } else {
            s.y = clamp255(16 + ((47 * R + 157 * G + 16 * B + 128) >> 8));
            s.cb = clamp255(128 + ((-26 * R - 87 * G + 112 * B + 128) >> 8));
            s.cr = clamp255(128 + ((112 * R - 102 * G - 10 * B + 128) >> 8));
        }
        if (four) s.a = px[3];
        break;
    }
    }
    return s;
}

// Must agree with the cases of pixel_at that set alpha, because it decides whether columns right
// of the picture get 128 or, for opaque formats, 255.
inline bool format_has_alpha(loader_format f) {
    switch (f) {
    case loader_format::ya20: case loader_format::ya22: case loader_format::ya44: case loader_format::ayuv:
    case loader_format::uyva: case loader_format::rgb32: case loader_format::bgr32:
    case loader_format::p216a: return true;
    default: return false;
    }
}

// Expected block area after loading the macroblock whose top-left pixel is
// (r0, x0), with rows and columns inside the picture, over `before`.
inline void reference_load(const test_picture& p, coded_chroma chroma, alpha_form alpha, rgb_matrix m,
                           std::int32_t r0, std::int32_t x0, std::int32_t rows, std::int32_t cols,
                           std::int16_t* blocks) {
    // Rows past the last one read the last one: with 3 rows, y = 10 reads row 2. Only rows are
    // limited here, so callers must test the column first.
    auto at = [&](int y, int x) { return pixel_at(p, r0 + std::min(y, rows - 1), x0 + x, m); };
    auto put = [&](int first_block, int y, int x, int v) {
        // y runs to 15 and spills into the next block, which is the lower one. For y = 9, x = 10
        // and first block 0 the index is 128 + 72 + 2 = 202, that is block 3, row 1, column 2.
        blocks[(first_block + 2 * (x / 8)) * 64 + 8 * y + x % 8] = std::int16_t(v);
    };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) put(0, y, x, x < cols ? at(y, x).y : 128);
    switch (chroma) {
    case coded_chroma::c444:
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Cb right half lies in blocks 8-9, four blocks after the left.
                const int cb = x < cols ? at(y, x).cb : 128, cr = x < cols ? at(y, x).cr : 128;
                blocks[(4 + 4 * (x / 8)) * 64 + 8 * y + x % 8] = std::int16_t(cb);
                blocks[(6 + 4 * (x / 8)) * 64 + 8 * y + x % 8] = std::int16_t(cr);
            }
        break;
    case coded_chroma::c422:
        for (int y = 0; y < 16; ++y)
            for (int j = 0; j < 8; ++j) {
                // Chroma comes from the even column of each pair, so full-width sources lose their
                // odd columns without averaging. With 3 columns, j = 1 still reads column 2 and j
                // = 2 is padding.
                blocks[4 * 64 + 8 * y + j] = std::int16_t(2 * j < cols ? at(y, 2 * j).cb : 128);
                blocks[6 * 64 + 8 * y + j] = std::int16_t(2 * j < cols ? at(y, 2 * j).cr : 128);
            }
        break;
    case coded_chroma::c420:
        for (int k = 0; k < 8; ++k)
            for (int j = 0; j < 8; ++j) {
                int cb = 128, cr = 128;
                if (2 * j < cols) {
                    // Stops at the last even row: with 5 rows, chroma rows 2 to 7 all start from
                    // row 4.
                    const int top = std::min(2 * k, 2 * ((rows - 1) / 2));
                    const ycbcra a = at(top, 2 * j);
                    // Half-height chroma needs no second row, and AYUV takes the upper row of each
                    // pair without averaging.
                    if (chroma_half_height(p.format) || p.format == loader_format::ayuv) {
                        cb = a.cb;
                        cr = a.cr;
                    } else {
                        // With an odd row count the last row is averaged with itself, which leaves
                        // it unchanged.
                        const ycbcra b = at(std::min(top + 1, rows - 1), 2 * j);
                        cb = (a.cb + b.cb + 1) / 2;
                        cr = (a.cr + b.cr + 1) / 2;
                    }
                }
                blocks[4 * 64 + 8 * k + j] = std::int16_t(cb);
                blocks[6 * 64 + 8 * k + j] = std::int16_t(cr);
            }
        break;
    }
    if (alpha == alpha_form::none) return;
    const bool repeats =
        p.format == loader_format::ayuv || p.format == loader_format::uyva || p.format == loader_format::p216a;
    // Formats outside the repeating group write alpha only up to the row count rounded up to even:
    // 5 rows give 6, the sixth a copy of the fifth, and the rows below keep their earlier
    // contents.
    const int written = repeats ? 16 : std::min(16, 2 * ((rows + 1) / 2));
    for (int y = 0; y < written; ++y)
        for (int x = 0; x < 16; ++x) {
            int v = 255;
            if (format_has_alpha(p.format)) v = x < cols ? at(y, x).a : 128;
            if (alpha == alpha_form::rows) {
                // The offset counts bytes, so the sample area is addressed as bytes here.
                reinterpret_cast<std::uint8_t*>(blocks)[alpha_rows_offset + 16 * y + x] = std::uint8_t(v);
            } else {
                put(12, y, x, v);
            }
        }
}

}  // namespace vantrel::test
