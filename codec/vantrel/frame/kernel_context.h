#pragma once
// The parameter block through which a slice coder drives the macroblock-row
// kernels. A slice coder zeroes one block, fills the inputs once per slice and
// then calls the kernel once per row, bottom partial row or right-edge column,
// changing only the plane pointers, mb_width_left and mb_rows (and, for row
// frames, bit_position) between calls. The kernels own the fields marked so.
#include <array>
#include <cstdint>
#include <span>

namespace vantrel {

// How the pixels of the planes are laid out for the kernels.
enum pixel_layout : std::uint8_t {
    layout_uyvy = 0,  // UYVA when alpha_plane is set
    layout_yuy2 = 2,
    layout_bgra = 4,
    layout_rgba = 5,
    layout_bgr24 = 6,
    layout_rgb24 = 7,
    layout_nv12 = 8,
    layout_nv16 = 9,
    layout_nv24 = 10,
    layout_p216 = 16,  // P216A when alpha_plane is set
};

using fault_routine = void (*)();
class codec_context;

struct alignas(16) kernel_context {
    std::array<std::array<std::int16_t, 64>, 12> blocks;  // up to 4 luma and 8 chroma blocks
    alignas(16) std::array<std::uint8_t, 512> alpha_buffer;  // 16 x 16 run-coded alpha, or 4 alpha blocks
    alignas(16) std::array<std::int16_t, 64> quant;  // the context's encode_quant or decode_quant
    std::uint8_t* coef_ref;                          // the slice's reference coefficients, or null
    std::uint32_t coef_ref_bytes;                    // their size: nothing past them is touched
    // Written by decoders, read by encoders.
    std::uint8_t* plane0;
    std::uint8_t* plane1;
    std::uint8_t* alpha_plane;
    std::int32_t stride0;
    std::int32_t stride1;
    std::int32_t alpha_stride;
    std::uint8_t dc_precision;  // low two bits clear: DC in eighths; else whole samples
    std::uint8_t* stream;       // coded data (decoding) or output (encoding)
    std::uint32_t bit_position;
    std::uint32_t stream_bytes;  // bytes at stream the kernel may read or write
    std::uint16_t keep_reference;
    std::uint16_t code_delta;
    std::array<std::uint16_t, 4> dc_predictors;  // kernel-owned
    std::uint8_t mode;                           // the mode digit: 0..5, 7 or 9
    std::uint8_t use_avx2;
    pixel_layout layout;
    std::uint8_t use_avx;
    std::uint16_t skip_run;  // kernel-owned
    std::int16_t mb_width_left;  // pixels still to code; below 16 is the right-edge macroblock
    std::int16_t mb_rows;        // lines of this call
    std::uint8_t mb_skip_syntax;  // 1 for row frames
    std::uint8_t bt709;
    std::array<std::uint8_t, 16> alpha_row;  // kernel-owned running alpha row
    std::array<std::array<std::int16_t, 8>, 3> rgb_to_ycbcr_matrix;  // kernel-owned
    std::array<std::array<std::int16_t, 8>, 3> ycbcr_to_rgb_matrix;  // kernel-owned: rows R, G, B of (Y, offset, Cb, Cr) twice
    alignas(16) std::array<std::int16_t, 8> ycbcr_to_rgb_offset_unit;  // kernel-owned: what the offset coefficients multiply (255)
    alignas(16) std::array<std::uint8_t, 256> kernel_scratch;        // kernel-owned
    std::array<void*, 16> kernel_slots;                              // kernel-owned
    // kernel-owned: the row's writers that a flat macroblock of an RGB
    // layout goes through (colour full and edge, alpha plane full and edge,
    // the flat alpha of a coded macroblock or null).
    std::array<void (*)(kernel_context&), 5> rgb_flat_writers;
    std::uint8_t status;  // kernel-owned: nonzero once the kernel met a fault or ran out of room
    fault_routine fault_hook;
    // The fast encoder's per-macroblock results, kernel-owned: for blocks 0
    // to 15 (12 to 15 are the alpha blocks in alpha_buffer's memory) the map
    // of nonzero AC coefficients (bit k for scan position k + 1) and the flag
    // 2 * (DC difference nonzero) + (some AC nonzero); and the transform the
    // row installed for its loaders.
    std::array<std::uint64_t, 16> ac_nonzero_mask;
    std::array<std::uint8_t, 16> block_flags;
    std::uint64_t (*transform_kernel)(kernel_context& k, const std::int16_t* rows, std::int16_t* out);
    // kernel-owned: the e_status_* bits of differences the codes could not
    // carry and of blocks without a reference record.
    std::uint16_t coder_status;
};

// Block b of the block area: 0 to 11 in blocks, 12 to 15 in alpha_buffer.
inline std::int16_t* kernel_block(kernel_context& k, unsigned b)
{
    return b < 12 ? k.blocks[b].data() : reinterpret_cast<std::int16_t*>(k.alpha_buffer.data() + 128 * (b - 12));
}

// The filling every slice coder of a slice-set frame starts from: the block
// zeroed, the direction's quantiser table, the reference flags and buffer,
// the mode digit, the SIMD permissions when encoding, the ordinary syntax
// with DC in eighths. Layout, planes and strides are the slice coder's.
void fill_kernel_context(kernel_context& block, const codec_context& context, bool encoding,
                         std::span<std::uint8_t> reference, std::uint8_t* stream, std::uint32_t stream_bytes);

}  // namespace vantrel
