#pragma once
// The fast encoder's block loaders: each brings one part of a 16 x 16
// macroblock (luma, the chroma of one coded form, alpha) from the source
// planes of the kernel context into its numbered blocks, runs the row's
// transform on every block and finishes it (DC prediction, AC map, flag).
// One template covers every source, part and edge form; the named kernels
// are the entries of the tables below (load_blocks_uyvy_luma.right is the
// UYVY luma loader of the right-edge macroblock, and so on).
//
// Sources: UYVY and YUY2 pixels at plane0 (stride0); P216 luma words at
// plane0 and Cb,Cr word pairs at plane1 (stride1); an 8-bit or 16-bit alpha
// plane at alpha_plane (alpha_stride); NV12, NV16 and NV24 luma bytes at
// plane0 and Cb,Cr byte pairs at plane1 (stride1): one pair for every two
// columns of every two lines (NV12), of each line (NV16), or for each pixel
// (NV24). Samples enter the transform on an
// 11-bit scale: 8 x an 8-bit value, a 16-bit word shifted right by 5.
//
// Edge forms: full (an interior macroblock), right (the last macroblock of a
// row, mb_width_left pixels wide), bottom (a strip of mb_rows lines) and
// corner (both). Outside the picture a block repeats its last sample pair (or
// chroma sample) of the line and its last line; a block with nothing inside
// is uniform 1024. Two reads the plain rules would make outside the source
// are replaced: a 4:2:0 row whose lower line lies below the strip takes its
// upper line alone, and at an odd width the alpha-plane and 16-bit luma
// loaders give the column past the picture the value of the last column
// inside instead of reading it (so do the two-plane 8-bit luma and 4:4:4
// chroma loaders), and the P216 chroma loaders take the last
// pair's Cr word, which such a line does not hold, as neutral (1024).
#include <cstdint>

namespace vantrel {

struct kernel_context;

using block_loader = void (*)(kernel_context& k);

struct block_loader_forms {
    block_loader full;
    block_loader right;
    block_loader bottom;
    block_loader corner;
};

// Luma blocks 0, 2, 1, 3 (Y predictor).
extern const block_loader_forms load_blocks_uyvy_luma, load_blocks_yuy2_luma, load_blocks_p216_luma;
// Chroma blocks 4, 6 (4:2:0: line pairs averaged, or in the right and corner
// forms the upper line alone); 4, 6, 5, 7 (4:2:2); 4, 6, 5, 7, 8, 10, 9, 11
// (4:4:4, each sample widened to two columns).
extern const block_loader_forms load_blocks_uyvy_chroma420, load_blocks_uyvy_chroma422, load_blocks_uyvy_chroma444;
extern const block_loader_forms load_blocks_yuy2_chroma420, load_blocks_yuy2_chroma422, load_blocks_yuy2_chroma444;
extern const block_loader_forms load_blocks_p216_chroma420, load_blocks_p216_chroma422, load_blocks_p216_chroma444;
// Alpha blocks 12, 14, 13, 15 (alpha predictor), and the run-coded alpha
// buffer (16 lines of 16 bytes, the plane's bytes or the words' high bytes;
// 128 outside the picture).
extern const block_loader_forms load_blocks_a8_alphadct, load_blocks_pa16_alphadct;
extern const block_loader_forms load_blocks_a8_alpha, load_blocks_pa16_alpha;
// The two-plane 8-bit sources: luma blocks 0, 2, 1, 3 (one loader for the
// three), and chroma in every coded form, whatever the source's own. A coded
// form finer than the source repeats its samples (NV12's chroma line serves
// two coded lines of 4:2:2 and 4:4:4, an NV12 or NV16 pair two columns of
// 4:4:4); a coarser one averages a line pair as above, in every edge form
// (NV16 and NV24 into 4:2:0), and takes the even column (NV24 into 4:2:0 and
// 4:2:2).
extern const block_loader_forms load_blocks_nv_luma;
extern const block_loader_forms load_blocks_nv12_chroma420, load_blocks_nv12_chroma422, load_blocks_nv12_chroma444;
extern const block_loader_forms load_blocks_nv16_chroma420, load_blocks_nv16_chroma422, load_blocks_nv16_chroma444;
extern const block_loader_forms load_blocks_nv24_chroma420, load_blocks_nv24_chroma422, load_blocks_nv24_chroma444;

// Every loader of one instruction-set form, by name. The reference form's
// entries are the loaders above; the SSE4.1 and AVX2 forms give the same
// blocks, masks, flags, predictors and records and read no byte the
// reference form does not (their interior forms load each source line once
// for all the blocks of a part; their edge forms are the reference's).
struct block_loader_table {
    block_loader_forms uyvy_luma, yuy2_luma, p216_luma;
    block_loader_forms uyvy_chroma420, uyvy_chroma422, uyvy_chroma444;
    block_loader_forms yuy2_chroma420, yuy2_chroma422, yuy2_chroma444;
    block_loader_forms p216_chroma420, p216_chroma422, p216_chroma444;
    block_loader_forms a8_alphadct, pa16_alphadct, a8_alpha, pa16_alpha;
    block_loader_forms nv_luma;
    block_loader_forms nv12_chroma420, nv12_chroma422, nv12_chroma444;
    block_loader_forms nv16_chroma420, nv16_chroma422, nv16_chroma444;
    block_loader_forms nv24_chroma420, nv24_chroma422, nv24_chroma444;
};

extern const block_loader_table block_loaders_reference, block_loaders_sse41, block_loaders_avx2;

// The form the context's permissions (use_avx2) allow.
const block_loader_table& block_loaders_for(const kernel_context& k);

// Opaque alpha without an alpha plane: blocks 12 to 15 finished with DC 2040
// (255 x 8, also when DC is coded in whole samples: the decoder saturates
// it) and no AC, with no transform and no reference record; the buffer all
// 255.
void fill_alpha_blocks_opaque(kernel_context& k);
void fill_alpha_buffer_opaque(kernel_context& k);

// The common end of every block: the DC (position 0 as the transform left
// it) replaced by predictor - DC, wrapping, the DC becoming the predictor;
// the AC map from the zero map; the block's flag.
void finish_block(kernel_context& k, unsigned block, unsigned component, std::uint64_t zero_map);

}  // namespace vantrel
