#pragma once
// The fast encoder's transform kernels. Each takes one 8x8 block of samples
// and in one pass gives the fixed-point forward DCT, quantised by the kernel
// context's matrix, in zigzag scan order, and the map of the positions that
// came out zero. The three kernels differ only in what they do with the
// slice's reference buffer of earlier quantised coefficients:
//   fdct_quantize_block            leaves it alone;
//   fdct_quantize_block_keep_ref   stores the block's coefficients in it;
//   fdct_quantize_block_ref_delta  stores them too, and gives each coefficient
//                                  minus the one it replaced (saturated).
// Every instruction-set form gives the same values and keeps one layout of
// the reference records: 64 coefficients in natural order per block, blocks
// in coding order, so that re-emission can read them.
#include <cstdint>

namespace vantrel {

struct kernel_context;

// rows: 64 samples row-major (row 0 at the top), each an 8-bit level times
// eight or a 16-bit sample divided by 32; out: 64 values in scan order, and
// may be rows itself. Reads kernel_context::quant (entry 8v + u multiplies
// coefficient (v, u) by q / 32768). The reference forms read and write the
// 128 bytes at coef_ref, then move it (and coef_ref_bytes) on by one block;
// with fewer than 128 bytes left they touch nothing, code as the plain
// kernel does and raise e_status_reference in coder_status.
// Returns the zero map: bit i set exactly when out[i] is 0.
using fdct_kernel = std::uint64_t (*)(kernel_context& k, const std::int16_t* rows, std::int16_t* out);

struct fdct_kernel_set {
    fdct_kernel plain;
    fdct_kernel keep_ref;
    fdct_kernel ref_delta;
};

// The portable form, the reference of the others, and the forms of each
// instruction set (AVX and AVX2 run only where the processor and the
// operating system have them).
extern const fdct_kernel_set fdct_kernels_reference, fdct_kernels_sse41, fdct_kernels_avx, fdct_kernels_avx2;

// The form the context's permissions (use_avx2, use_avx) allow.
const fdct_kernel_set& fdct_kernels_for(const kernel_context& k);

// The kernel a row installs: the plain one in the skip syntax, without
// reference keeping or without a buffer; else the keeping or the delta one.
fdct_kernel choose_fdct_kernel(const fdct_kernel_set& set, const kernel_context& k);

}  // namespace vantrel
