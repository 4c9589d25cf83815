// The chroma re-layouts and the 16-bit alpha extraction as harness cases,
// each against a sample-by-sample reference.
#include "codec/fxlib/planes/chroma_relayout.h"
#include "codec/fxlib/tests/kernel_cases.h"

#include <cstring>

namespace fxlib_test {

namespace {

// Stores the low 16 bits of v byte by byte, low byte first, so p needs no alignment.
void put16(uint8_t* p, int v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

}  // namespace

// Builds one case per routine. The run lambda calls the routine and the reference lambda computes
// the same bytes one sample at a time. Both index the planes in the order the shapes are listed,
// so reordering sources or destinations means changing both lambdas. What w and h count differs
// from case to case, and the shapes turn them into row bytes and row counts.
std::vector<kernel_case> chroma_relayout_cases()
{
    std::vector<kernel_case> list;

    kernel_case nv16;
    nv16.name = "i420_to_nv16";
    nv16.sources = {full_plane(1), half_width_half_rows(), half_width_half_rows()};
    // The chroma row holds whole Cb, Cr pairs only: width 7 gives 7 / 2 * 2 = 6 bytes, so a
    // seventh byte is outside what the routine may write.
    nv16.destinations = {full_plane(1), custom([](int w) { return w / 2 * 2; }, [](int h) { return h; })};
    nv16.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::i420_to_nv16(s[0].data, s[0].stride, s[1].data, s[1].stride, s[2].data, s[2].stride, d[0].data,
                            d[0].stride, d[1].data, d[1].stride, w, h);
    };
    nv16.reference = [](const planes& s, const planes& d, int w, int h) {
        if (w <= 0 || h <= 0) return;
        for (int r = 0; r < h; ++r) std::memcpy(d[0].row(r), s[0].row(r), size_t(w));
        // Destination chroma row r from source row r / 2, the odd last row
        // from the last source row; none without a source chroma row.
        const int rows = h / 2;
        // Testing rows > 0 leaves chroma untouched for height 1, where rows - 1 would otherwise
        // select source row -1.
        for (int r = 0; rows > 0 && r < h; ++r)
            for (int i = 0; i < w / 2; ++i) {
                // For height 5, rows is 2: destination rows 0 to 3 read source rows 0, 0, 1, 1,
                // and row 4 computes 4 / 2 = 2, which is past the end and falls back to 1.
                const int from = r / 2 < rows ? r / 2 : rows - 1;
                d[1].row(r)[2 * i] = s[1].row(from)[i];
                d[1].row(r)[2 * i + 1] = s[2].row(from)[i];
            }
    };
    list.push_back(nv16);

    kernel_case p216;
    p216.name = "i420_uv_to_p216_uv";
    // Here w and h count chroma samples, not luma pixels. Each sample pair becomes two 16-bit
    // words, hence 4 * w bytes per destination row, and each source row yields two destination
    // rows.
    p216.sources = {custom([](int w) { return w; }, [](int h) { return h; }),
                    custom([](int w) { return w; }, [](int h) { return h; })};
    p216.destinations = {custom([](int w) { return 4 * w; }, [](int h) { return 2 * h; }, 2)};
    p216.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::i420_uv_to_p216_uv(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride, w, h);
    };
    p216.reference = [](const planes& s, const planes& d, int w, int h) {
        if (w <= 0 || h <= 0) return;
        for (int r = 0; r < h; ++r)
            for (int i = 0; i < w; ++i)
                for (int k = 0; k < 2; ++k) {
                    // The shift puts the byte in the high half of the word, so 0x10 is stored as
                    // 0x1000. The k loop writes the same pair to rows 2r and 2r + 1.
                    put16(d[0].row(2 * r + k) + 4 * i, s[0].row(r)[i] << 8);
                    put16(d[0].row(2 * r + k) + 4 * i + 2, s[1].row(r)[i] << 8);
                }
    };
    list.push_back(p216);

    kernel_case words;
    words.name = "interleave_uv_u16";
    // w counts 16-bit samples per source plane, so a source row is 2 * w bytes and the interleaved
    // row twice that.
    words.sources = {custom([](int w) { return 2 * w; }, [](int h) { return h; }, 2),
                     custom([](int w) { return 2 * w; }, [](int h) { return h; }, 2)};
    words.destinations = {custom([](int w) { return 4 * w; }, [](int h) { return h; }, 2)};
    words.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::interleave_uv_u16(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride, w, h);
    };
    words.reference = [](const planes& s, const planes& d, int w, int h) {
        if (w <= 0 || h <= 0) return;
        for (int r = 0; r < h; ++r)
            for (int i = 0; i < w; ++i) {
                // Whole words are moved unchanged, so no depth or byte-order conversion is
                // expected of the routine.
                std::memcpy(d[0].row(r) + 4 * i, s[0].row(r) + 2 * i, 2);
                std::memcpy(d[0].row(r) + 4 * i + 2, s[1].row(r) + 2 * i, 2);
            }
    };
    list.push_back(words);

    kernel_case widen;
    widen.name = "nv12_uv_to_p216_uv";
    // w is the number of interleaved bytes, Cb and Cr together. The reference can therefore widen
    // byte by byte without telling the two apart.
    widen.sources = {custom([](int w) { return w; }, [](int h) { return h; })};
    widen.destinations = {custom([](int w) { return 2 * w; }, [](int h) { return 2 * h; }, 2)};
    widen.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::nv12_uv_to_p216_uv(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
    };
    widen.reference = [](const planes& s, const planes& d, int w, int h) {
        if (w <= 0 || h <= 0) return;
        for (int r = 0; r < h; ++r)
            for (int i = 0; i < w; ++i)
                for (int k = 0; k < 2; ++k) put16(d[0].row(2 * r + k) + 2 * i, s[0].row(r)[i] << 8);
    };
    list.push_back(widen);

    kernel_case alpha;
    alpha.name = "rgba64_to_a16";
    alpha.sources = {custom([](int w) { return 8 * w; }, [](int h) { return h; }, 2)};
    alpha.destinations = {custom([](int w) { return 2 * w; }, [](int h) { return h; }, 2)};
    alpha.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::rgba64_to_a16(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
    };
    alpha.reference = [](const planes& s, const planes& d, int w, int h) {
        if (w <= 0 || h <= 0) return;
        // A pixel is four 16-bit words and alpha is the last, at byte 6: pixel 1 has its alpha in
        // bytes 14 and 15 of the row.
        for (int r = 0; r < h; ++r)
            for (int i = 0; i < w; ++i) std::memcpy(d[0].row(r) + 2 * i, s[0].row(r) + 8 * i + 6, 2);
    };
    list.push_back(alpha);
    return list;
}

}  // namespace fxlib_test
