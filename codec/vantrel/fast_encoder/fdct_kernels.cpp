/*
 * Scalar form of the forward DCT and quantiser for one 8x8 block, with the choice among the kernel
 * sets. A block passes through a vertical pass on its columns, a horizontal pass on its rows, a
 * multiply by the quantiser matrix, and a zigzag scan that also builds the zero map. The
 * arithmetic imitates 16-bit vector lanes step by step, so saturation, wrapping and truncation are
 * part of the result. The two reference kernels share a cursor in the kernel context that advances
 * one block per call, so blocks must arrive in coding order.
 */
#include "codec/vantrel/fast_encoder/fdct_kernels.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "codec/vantrel/bitstream/block_coder.h"
#include "codec/vantrel/bitstream/zigzag.h"
#include "codec/vantrel/encoder/kernel_constants.h"
#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {

namespace {

using i16 = std::int16_t;

// The operations of the vector forms, one lane at a time: saturating sums,
// the signed high half of a product, the rounding Q15 multiply (whose 16-bit
// result wraps like the instruction's), and sums of products modulo 2^32.
i16 sat(std::int32_t x) { return static_cast<i16>(std::clamp<std::int32_t>(x, -32768, 32767)); }
i16 add(i16 a, i16 b) { return sat(std::int32_t(a) + b); }
i16 sub(i16 a, i16 b) { return sat(std::int32_t(a) - b); }
i16 mulhi(i16 a, int k) { return static_cast<i16>((std::int32_t(a) * k) >> 16); }
// Only -32768 times -32768 leaves the 16-bit range: it rounds to 32768, which wraps to -32768.
i16 mulhrs(i16 a, int k) { return static_cast<i16>(static_cast<std::uint16_t>((std::int32_t(a) * k + 16384) >> 15)); }
// Multiplied as unsigned because signed overflow would be undefined, while the vector form wraps.
std::int32_t product(int k, i16 a) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(k) * static_cast<std::uint32_t>(std::int32_t(a))); }
std::int32_t wrap_sum(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b) +
                                     static_cast<std::uint32_t>(c) + static_cast<std::uint32_t>(d));
}

// Vertical pass on one column: x[0..7] rows in, Y[0..7] out.
void vertical(const i16* x, i16* y)
{
    const i16 s07 = add(x[0], x[7]), d07 = sub(x[0], x[7]);
    const i16 s16 = add(x[1], x[6]), d16 = sub(x[1], x[6]);
    const i16 s25 = add(x[2], x[5]), d25 = sub(x[2], x[5]);
    const i16 s34 = add(x[3], x[4]), d34 = sub(x[3], x[4]);
    // Each sum saturates separately, so regrouping these terms can change the result for large
    // inputs.
    const i16 a0 = add(s07, s34), a1 = add(s16, s25), a2 = sub(s16, s25), a3 = sub(s07, s34);
    y[0] = add(a0, a1);
    y[4] = sub(a0, a1);
    // The low bit forced to 1 centres the even terms' truncation.
    y[2] = static_cast<i16>(add(mulhi(a2, fdct_tan2), a3) | 1);
    y[6] = static_cast<i16>(sub(mulhi(a3, fdct_tan2), a2) | 1);
    const i16 b1 = mulhrs(add(d25, d16), fdct_cos4), b2 = mulhrs(sub(d16, d25), fdct_cos4);
    const i16 e = add(b2, d34), f = add(b1, d07);
    y[1] = add(mulhi(e, fdct_tan1), f);
    y[7] = sub(mulhi(f, fdct_tan1), e);
    const i16 g = sub(d07, b1), h = sub(d34, b2);
    // mulhi scales by k / 65536, and a signed 16-bit k stays below one half; a larger factor is
    // therefore applied as factor minus 1, with g added back.
    const i16 g3 = add(mulhi(g, fdct_tan3_minus_1), g), h3 = add(mulhi(h, fdct_tan3_minus_1), h);
    y[5] = add(h, g3);
    y[3] = sub(g, h3);
}

// Horizontal pass on one row v of the intermediate block, in place.
void horizontal(i16* y, int v)
{
    // The constants depend on the row because the vertical pass applies only tangent ratios to
    // some outputs, leaving the rows on different scales.
    const fdct_row_set& k = fdct_row_sets[fdct_set_of_row[static_cast<std::size_t>(v)]];
    const i16 s07 = add(y[0], y[7]), d07 = sub(y[0], y[7]);
    const i16 s16 = add(y[1], y[6]), d16 = sub(y[1], y[6]);
    const i16 s25 = add(y[2], y[5]), d25 = sub(y[2], y[5]);
    const i16 s34 = add(y[3], y[4]), d34 = sub(y[3], y[4]);
    std::int32_t X[8];
    // Even outputs use the mirrored sums and odd outputs the differences, following the symmetry
    // of the cosine basis.
    X[0] = wrap_sum(product(k.k4, s07), product(k.k4, s16), product(k.k4, s25), product(k.k4, s34));
    X[1] = wrap_sum(product(k.k1, d07), product(k.k3, d16), product(k.k5, d25), product(k.k7, d34));
    X[2] = wrap_sum(product(k.k2, s07), product(k.k6, s16), product(-k.k6, s25), product(-k.k2, s34));
    X[3] = wrap_sum(product(k.k3, d07), product(-k.k7, d16), product(-k.k1, d25), product(-k.k5, d34));
    X[4] = wrap_sum(product(k.k4, s07), product(-k.k4, s16), product(-k.k4, s25), product(k.k4, s34));
    X[5] = wrap_sum(product(k.k5, d07), product(-k.k1, d16), product(k.k7, d25), product(k.k3, d34));
    X[6] = wrap_sum(product(k.k6, s07), product(-k.k2, s16), product(k.k2, s25), product(-k.k6, s34));
    X[7] = wrap_sum(product(k.k7, d07), product(-k.k5, d16), product(k.k3, d25), product(-k.k1, d34));
    // The rounding term goes in before the shift by 4: with a term of 8, a high half of 104 gives
    // 112 >> 4 = 7.
    for (int u = 0; u < 8; ++u) y[u] = static_cast<i16>(add(sat(X[u] >> 16), static_cast<i16>(fdct_rounding(v, u))) >> 4);
}

// The quantised coefficients of a block in natural order.
void transform_quantise(const kernel_context& k, const i16* rows, i16* c)
{
    i16 column[8], y[8];
    for (int j = 0; j < 8; ++j) {
        for (int r = 0; r < 8; ++r) column[r] = rows[8 * r + j];
        vertical(column, y);
        for (int v = 0; v < 8; ++v) c[8 * v + j] = y[v];
    }
    // Every column must be finished first, since each row takes one value from each of them.
    for (int v = 0; v < 8; ++v) horizontal(c + 8 * v, v);
    // Halves round upwards: with an entry of 16384, 5 becomes 3 and -5 becomes -2.
    for (int i = 0; i < 64; ++i) c[i] = mulhrs(c[i], k.quant[static_cast<std::size_t>(i)]);
}

std::uint64_t scan_out(const i16* c, i16* out)
{
    std::uint64_t zeros = 0;
    for (int i = 0; i < 64; ++i) {
        out[i] = c[zigzag_order[static_cast<std::size_t>(i)]];
        // The one is 64 bits wide because i reaches 63. Bits follow scan positions, not natural
        // order.
        if (out[i] == 0) zeros |= std::uint64_t{1} << i;
    }
    return zeros;
}

// The reference block the kernel may use, or null (with the status raised)
// when the buffer has no room for it; the cursor moves on past it.
i16* take_reference(kernel_context& k)
{
    constexpr std::uint32_t bytes = 64 * sizeof(i16);
    if (k.coef_ref == nullptr || k.coef_ref_bytes < bytes) {
        k.coder_status |= e_status_reference;
        return nullptr;
    }
    i16* block = reinterpret_cast<i16*>(k.coef_ref);
    // Pointer and remaining size move together, so the next call finds the following block's
    // record.
    k.coef_ref += bytes;
    k.coef_ref_bytes -= bytes;
    return block;
}

std::uint64_t plain_ref(kernel_context& k, const i16* rows, i16* out)
{
    // Working in a local block lets out be the same memory as rows, which is fully read before
    // scan_out writes.
    alignas(16) i16 c[64];
    transform_quantise(k, rows, c);
    return scan_out(c, out);
}

std::uint64_t keep_ref_ref(kernel_context& k, const i16* rows, i16* out)
{
    alignas(16) i16 c[64];
    transform_quantise(k, rows, c);
    if (i16* reference = take_reference(k)) std::memcpy(reference, c, sizeof c);
    return scan_out(c, out);
}

std::uint64_t ref_delta_ref(kernel_context& k, const i16* rows, i16* out)
{
    alignas(16) i16 c[64];
    transform_quantise(k, rows, c);
    if (i16* reference = take_reference(k)) {
        for (int i = 0; i < 64; ++i) {
            const i16 previous = reference[i];
            // The record takes the new coefficient itself, not the difference: previous 12 and
            // current 9 leave 9 here and code -3.
            reference[i] = c[i];
            c[i] = sub(c[i], previous);
        }
    }
    // The zero map describes the differences, so an unchanged coefficient counts as zero. Without
    // a record, the full coefficients are coded.
    return scan_out(c, out);
}

}  // namespace

const fdct_kernel_set fdct_kernels_reference = {plain_ref, keep_ref_ref, ref_delta_ref};

const fdct_kernel_set& fdct_kernels_for(const kernel_context& k)
{
    // AVX2 takes precedence when both permissions are set, and SSE4.1 is the fallback.
    return k.use_avx2 ? fdct_kernels_avx2 : k.use_avx ? fdct_kernels_avx : fdct_kernels_sse41;
}

fdct_kernel choose_fdct_kernel(const fdct_kernel_set& set, const kernel_context& k)
{
    // A null buffer is settled here, so it raises no status; the room left is checked per block.
    if (k.mb_skip_syntax != 0 || k.keep_reference == 0 || k.coef_ref == nullptr) return set.plain;
    return k.code_delta == 0 ? set.keep_ref : set.ref_delta;
}

}  // namespace vantrel
