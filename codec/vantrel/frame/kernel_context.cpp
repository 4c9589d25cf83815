/*
 * Prepares the parameter block for one slice from the codec context and the slice's buffers.
 */
#include "codec/vantrel/frame/kernel_context.h"

#include "codec/vantrel/frame/codec_context.h"

namespace vantrel {

void fill_kernel_context(kernel_context& k, const codec_context& c, bool encoding, std::span<std::uint8_t> reference,
                         std::uint8_t* stream, std::uint32_t stream_bytes)
{
    // Clears everything, so layout, planes and strides must be set after this call, never before.
    k = kernel_context{};
    k.quant = encoding ? c.quant.encode_quant : c.quant.decode_quant;
    k.stream = stream;
    k.stream_bytes = stream_bytes;
    k.keep_reference = c.keep_reference;
    k.code_delta = c.code_delta;
    k.mode = std::uint8_t(c.mode());
    k.coef_ref = reference.empty() ? nullptr : reference.data();
    k.coef_ref_bytes = std::uint32_t(reference.size());
    if (encoding) {
        // When decoding, both flags keep the zero from the reset above.
        k.use_avx = c.use_avx;
        k.use_avx2 = c.use_avx2;
    }
    k.mb_skip_syntax = 0;
    k.dc_precision = 0;
}

}  // namespace vantrel
