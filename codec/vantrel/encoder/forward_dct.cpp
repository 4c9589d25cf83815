/*
 * Transforms 64 samples in place, first down the columns and then along the rows. The vertical
 * pass leaves a different scale on each row of frequencies, and the horizontal pass removes it
 * through multipliers chosen by row, so the two passes cannot change places. The scalar form and
 * the SSE form take the same saturating, wrapping and high-half steps in the same order. A change
 * to a step, a shift or a rounding in one form has to be made in the other as well, or their
 * results part.
 */
#include "codec/vantrel/encoder/forward_dct.h"

#include <algorithm>

#include <tmmintrin.h>

#include "codec/vantrel/encoder/kernel_constants.h"

namespace vantrel {

namespace {

using i16 = std::int16_t;

// Clamps as _mm_adds_epi16 and _mm_subs_epi16 do, so 32767 + 1 stays 32767 in both forms.
i16 sat(int x) { return static_cast<i16>(std::clamp(x, -32768, 32767)); }
i16 add(int a, int b) { return sat(a + b); }
i16 sub(int a, int b) { return sat(a - b); }
// Shifts keep the low 16 bits: they wrap, they do not saturate.
i16 shl(i16 a, int n) { return static_cast<i16>(static_cast<std::uint16_t>(static_cast<std::uint16_t>(a) << n)); }
// The high half of the signed 32-bit product.
i16 mulhi(i16 a, int k) { return static_cast<i16>((static_cast<std::int32_t>(a) * k) >> 16); }
// The high-half multiply rounds down; setting the low bit raises even results by one (6 becomes 7)
// and leaves odd ones alone, which offsets part of that loss.
i16 odd(i16 a) { return static_cast<i16>(a | 1); }

// 65536 tan(3pi/16) is about 43790, too large for a signed 16-bit lane. The constant is therefore
// 65536 less, and the passes add the operand once more after the multiply.
constexpr int tan1 = fdct_tan1, tan2 = fdct_tan2, tan3_minus_1 = fdct_tan3_minus_1, cos4 = fdct_cos4;

// Works on one column at a time through the copy `x`, because the results go back over the same
// eight places. Sums feed the even outputs and differences the odd ones.
void vertical_pass(i16* b) {
    for (int c = 0; c < 8; ++c) {
        i16 x[8];
        for (int r = 0; r < 8; ++r) x[r] = b[8 * r + c];
        const i16 s07 = add(x[0], x[7]), d07 = sub(x[0], x[7]);
        const i16 s25 = add(x[2], x[5]), d25 = sub(x[2], x[5]);
        const i16 s34 = add(x[3], x[4]), d34 = sub(x[3], x[4]);
        const i16 s16 = add(x[1], x[6]), d16 = sub(x[1], x[6]);
        // C and D get one bit more than A and B: cos4 is scaled by 32768 but the high half divides
        // by 65536, so R and T come out halved and land on the scale of A and B.
        const i16 A = shl(d07, 3), B = shl(d34, 3), C = shl(d16, 4), D = shl(d25, 4);
        const i16 e = sub(s07, s34), j = sub(s16, s25);
        // Twice s34 plus (s07 - s34) is s07 + s34, built from the difference already at hand; k
        // likewise is s16 + s25. The saturating steps must keep this order to match the SSE form
        // at the limits.
        const i16 h = add(add(s34, s34), e), k = add(add(s25, s25), j);
        const i16 E = shl(e, 3), J = shl(j, 3), H = shl(h, 3), K = shl(k, 3);
        i16 y[8];
        y[4] = sub(H, K);
        // 2K + (H - K) is H + K, eight times the column's sum: a column of eight 128s gives H = K
        // = 4096, so y[4] = 0 and y[0] = 8192.
        y[0] = add(add(K, K), y[4]);
        y[2] = odd(add(mulhi(J, tan2), E));
        y[6] = odd(sub(mulhi(E, tan2), J));
        const i16 r = sub(C, D), t = add(add(D, D), r);
        const i16 R = mulhi(r, cos4), T = odd(mulhi(t, cos4));
        const i16 m = sub(B, R), n = sub(A, T), w = add(T, A), z = add(R, B);
        y[1] = add(mulhi(z, tan1), w);
        y[7] = sub(mulhi(w, tan1), z);
        // Adding m after the multiply restores the 1 taken off the tangent, so this is n - m
        // tan(3pi/16); the next line does the same with n.
        y[3] = sub(n, add(mulhi(m, tan3_minus_1), m));
        y[5] = add(m, add(mulhi(n, tan3_minus_1), n));
        for (int v = 0; v < 8; ++v) b[8 * v + c] = y[v];
    }
}

// The coefficient sets of the horizontal pass, shared with the fast kernels.
struct row_set {
    int c4, c1, c2, c3, c5, c6, c7;
};
constexpr row_set set_for(const fdct_row_set& k) { return {k.k4, k.k1, k.k2, k.k3, k.k5, k.k6, k.k7}; }
constexpr row_set row_sets[4] = {set_for(fdct_row_sets[0]), set_for(fdct_row_sets[1]), set_for(fdct_row_sets[2]),
                                 set_for(fdct_row_sets[3])};
constexpr auto set_of_row = fdct_set_of_row;

// Two exact products summed in 32 bits (wrapping), then two such sums.
std::int32_t pair(int ca, int a, int cb, int b) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(ca) * a + static_cast<std::int64_t>(cb) * b);
}
// Added as unsigned because signed overflow is undefined in C++, while _mm_hadd_epi32 in the SSE
// form wraps.
std::int32_t sum(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

int bias(int v, int u) { return fdct_rounding(v, u); }

// Forms each output as a direct sum of four products, even outputs from the sums and odd ones from
// the differences. The sums and differences are taken before the row is overwritten.
void horizontal_pass(i16* b) {
    for (int v = 0; v < 8; ++v) {
        i16* y = b + 8 * v;
        const row_set& c = row_sets[set_of_row[v]];
        const i16 s07 = add(y[0], y[7]), s16 = add(y[1], y[6]), s25 = add(y[2], y[5]), s34 = add(y[3], y[4]);
        const i16 d07 = sub(y[0], y[7]), d16 = sub(y[1], y[6]), d25 = sub(y[2], y[5]), d34 = sub(y[3], y[4]);
        std::int32_t X[8];
        X[0] = sum(pair(c.c4, s07, c.c4, s16), pair(c.c4, s25, c.c4, s34));
        X[1] = sum(pair(c.c1, d07, c.c3, d16), pair(c.c5, d25, c.c7, d34));
        X[2] = sum(pair(c.c2, s07, c.c6, s16), pair(-c.c6, s25, -c.c2, s34));
        X[3] = sum(pair(c.c3, d07, -c.c7, d16), pair(-c.c1, d25, -c.c5, d34));
        X[4] = sum(pair(c.c4, s07, -c.c4, s16), pair(-c.c4, s25, c.c4, s34));
        X[5] = sum(pair(c.c5, d07, -c.c1, d16), pair(c.c7, d25, c.c3, d34));
        X[6] = sum(pair(c.c6, s07, -c.c2, s16), pair(c.c2, s25, -c.c6, s34));
        X[7] = sum(pair(c.c7, d07, -c.c5, d16), pair(c.c3, d25, -c.c1, d34));
        // For a flat block of 128, row 0 enters as 8192, 0, 0 and so on down the column, with
        // every entry of that row 8192. The four sums are 16384, X[0] is 2^30, its high half
        // 16384, and (16384 + 6) >> 4 gives 1024, or 8 x 128.
        for (int u = 0; u < 8; ++u) y[u] = static_cast<i16>(add(X[u] >> 16, bias(v, u)) >> 4);
    }
}

}  // namespace

void forward_dct_reference(std::int16_t* block) {
    vertical_pass(block);
    horizontal_pass(block);
}

namespace {

// The same steps on rows of eight 16-bit values: the vertical pass takes all
// eight columns at once, the horizontal pass forms each bracket of two
// products with one multiply-add.
__m128i k16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
__m128i mh(__m128i a, int k) { return _mm_mulhi_epi16(a, k16(k)); }
__m128i odd(__m128i a) { return _mm_or_si128(a, k16(1)); }

// Takes `x` as eight rows and replaces them with the eight frequency rows; each lane is one column
// of the scalar pass.
void vertical_pass_sse(__m128i* x) {
    const __m128i s07 = _mm_adds_epi16(x[0], x[7]), d07 = _mm_subs_epi16(x[0], x[7]);
    const __m128i s25 = _mm_adds_epi16(x[2], x[5]), d25 = _mm_subs_epi16(x[2], x[5]);
    const __m128i s34 = _mm_adds_epi16(x[3], x[4]), d34 = _mm_subs_epi16(x[3], x[4]);
    const __m128i s16 = _mm_adds_epi16(x[1], x[6]), d16 = _mm_subs_epi16(x[1], x[6]);
    const __m128i A = _mm_slli_epi16(d07, 3), B = _mm_slli_epi16(d34, 3);
    const __m128i C = _mm_slli_epi16(d16, 4), D = _mm_slli_epi16(d25, 4);
    const __m128i e = _mm_subs_epi16(s07, s34), j = _mm_subs_epi16(s16, s25);
    const __m128i h = _mm_adds_epi16(_mm_adds_epi16(s34, s34), e);
    const __m128i k = _mm_adds_epi16(_mm_adds_epi16(s25, s25), j);
    const __m128i E = _mm_slli_epi16(e, 3), J = _mm_slli_epi16(j, 3);
    const __m128i H = _mm_slli_epi16(h, 3), K = _mm_slli_epi16(k, 3);
    // The inputs are all folded into sums and differences by now, so the rows can be overwritten.
    // x[4] has to be stored before x[0], which adds it.
    x[4] = _mm_subs_epi16(H, K);
    x[0] = _mm_adds_epi16(_mm_adds_epi16(K, K), x[4]);
    x[2] = odd(_mm_adds_epi16(mh(J, tan2), E));
    x[6] = odd(_mm_subs_epi16(mh(E, tan2), J));
    const __m128i r = _mm_subs_epi16(C, D), t = _mm_adds_epi16(_mm_adds_epi16(D, D), r);
    const __m128i R = mh(r, cos4), T = odd(mh(t, cos4));
    const __m128i m = _mm_subs_epi16(B, R), n = _mm_subs_epi16(A, T);
    const __m128i w = _mm_adds_epi16(T, A), z = _mm_adds_epi16(R, B);
    x[1] = _mm_adds_epi16(mh(z, tan1), w);
    x[7] = _mm_subs_epi16(mh(w, tan1), z);
    x[3] = _mm_subs_epi16(n, _mm_adds_epi16(mh(m, tan3_minus_1), m));
    x[5] = _mm_adds_epi16(m, _mm_adds_epi16(mh(n, tan3_minus_1), n));
}

// Multiply-add operands against [s07 s16 s25 s34 d07 d16 d25 d34]: each
// yields the two brackets of two outputs.
struct row_constants {
    __m128i k01, k23, k45, k67, bias;
};

// In each vector the low four lanes weigh the sums for an even output and the high four weigh the
// differences for an odd one. The signs and the order of the coefficients are those of X[0] to
// X[7] in the scalar pass.
row_constants constants_of_row(int v) {
    const row_set& c = row_sets[set_of_row[v]];
    const auto pack = [](int a, int b, int cc, int d, int e, int f, int g, int h) {
        return _mm_setr_epi16(static_cast<short>(a), static_cast<short>(b), static_cast<short>(cc),
                              static_cast<short>(d), static_cast<short>(e), static_cast<short>(f),
                              static_cast<short>(g), static_cast<short>(h));
    };
    return {pack(c.c4, c.c4, c.c4, c.c4, c.c1, c.c3, c.c5, c.c7),
            pack(c.c2, c.c6, -c.c6, -c.c2, c.c3, -c.c7, -c.c1, -c.c5),
            pack(c.c4, -c.c4, -c.c4, c.c4, c.c5, -c.c1, c.c7, c.c3),
            pack(c.c6, -c.c2, c.c2, -c.c6, c.c7, -c.c5, c.c3, -c.c1),
            pack(bias(v, 0), bias(v, 1), bias(v, 2), bias(v, 3), bias(v, 4), bias(v, 5), bias(v, 6), bias(v, 7))};
}

// Builds the vectors for all eight rows together, so the transform only has to look them up by
// row.
struct all_row_constants {
    row_constants rows[8];
    all_row_constants() {
        for (int v = 0; v < 8; ++v) rows[v] = constants_of_row(v);
    }
};

__m128i horizontal_row_sse(__m128i y, const row_constants& c) {
    // Reverses the eight values, so that lane 0 pairs y0 with y7, lane 1 y1 with y6, and so on.
    // Only the low four lanes of the sum and difference are kept; the upper four repeat the same
    // pairs.
    const __m128i reversed = _mm_shuffle_epi8(y, _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1));
    const __m128i sd = _mm_unpacklo_epi64(_mm_adds_epi16(y, reversed), _mm_subs_epi16(y, reversed));
    // Each multiply-add leaves four brackets, and the horizontal add joins neighbours, giving X0,
    // X1, X2, X3 in order.
    const __m128i x0123 = _mm_hadd_epi32(_mm_madd_epi16(sd, c.k01), _mm_madd_epi16(sd, c.k23));
    const __m128i x4567 = _mm_hadd_epi32(_mm_madd_epi16(sd, c.k45), _mm_madd_epi16(sd, c.k67));
    // After the shift by 16 each value fits 16 bits, so the saturating pack changes nothing and
    // only narrows.
    const __m128i high = _mm_packs_epi32(_mm_srai_epi32(x0123, 16), _mm_srai_epi32(x4567, 16));
    return _mm_srai_epi16(_mm_adds_epi16(high, c.bias), 4);
}

}  // namespace

void forward_dct(std::int16_t* block) {
    // Built on the first call and shared afterwards; C++ makes the initialisation of a local
    // static safe when several threads arrive at once.
    static const all_row_constants constants;
    __m128i x[8];
    // Unaligned loads and stores, so `block` needs no 16-byte alignment.
    for (int r = 0; r < 8; ++r) x[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r));
    vertical_pass_sse(x);
    for (int v = 0; v < 8; ++v)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * v), horizontal_row_sse(x[v], constants.rows[v]));
}

}  // namespace vantrel
