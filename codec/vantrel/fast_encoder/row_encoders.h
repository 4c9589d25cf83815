#pragma once
// The fast encoder's macroblock-row entry. One call codes mb_rows lines of
// mb_width_left pixels starting at the kernel context's planes: the row is
// cut into 16 x 16 macroblocks and a right-edge one, each macroblock loaded,
// transformed and finished by the block loaders, then written by the block
// writers at bit_position of stream (stream_bytes long).
//
// Syntaxes: dense (mb_skip_syntax 0), every macroblock's blocks one after
// another, its run-coded alpha after them, with the transform coding against
// the reference records when the context keeps them; skip (mb_skip_syntax
// 1), flat macroblocks counted into skip runs and each coded macroblock with
// a form bit and, in the modes with alpha, an alpha bit. A macroblock whose
// run-coded alpha differs from the running alpha row the decoder rebuilds
// is never skipped, and takes the alpha bit 0.
//
// The entry starts the DC predictors (1024, or 128 with dc_precision's low
// bits set, when the DC is coded in whole samples through a DC multiplier of
// 4096) and the running alpha row (255) afresh. Modes 0 to 5, 7 and 9 over
// layouts UYVY (UYVA with an 8-bit alpha plane), YUY2, P216 (P216A with a
// 16-bit alpha plane), the four RGB layouts (their matrix set per row from
// layout and bt709; 32-bit pixels give alpha from their fourth byte, 24-bit
// ones are opaque) and NV12, NV16 and NV24 (opaque in the alpha modes,
// whatever alpha_plane holds) have row coders; any other mode or layout runs
// kernel_nop_enc, which codes nothing and sets status, failing the frame. An
// output too small for the row also sets status.
#include <cstdint>

namespace vantrel {

struct kernel_context;

void encode_macroblock_row_kernels(kernel_context& k);

// The row coder of a mode or layout without kernels.
void kernel_nop_enc(kernel_context& k);

// Whether the entry has row coders for the context's layout and mode.
bool fast_encoder_codes(const kernel_context& k);

}  // namespace vantrel
