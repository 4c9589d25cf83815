#pragma once
// Decoding with reference records: the portable decoder reads the slice and
// keeps the slice's records (store and delta pictures alike) into an AYUV
// picture of its own, whose macroblocks of the slice are then written in the
// output layout. Chroma pairs take the even pixel's chroma; NV12 halves two
// lines as (a + b + 1) / 2; 16-bit colour samples are the 8-bit
// ones times 256, 16-bit alpha times 257.
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/slice_decoders/output_form.h"

#include <cstdint>
#include <span>

namespace vantrel {

bool decode_slice_with_records(const output_form& form, codec_context& context, const decode_planes& out,
                               slice_input in, int field, int slice, std::span<std::uint8_t> reference);

}  // namespace vantrel
