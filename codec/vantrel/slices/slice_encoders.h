#pragma once
// The encode slice coders: one slice of one picture (or field) of any input
// format, macroblock by macroblock in the order of slice_walk.h. Each
// macroblock is loaded into the block area by the format's loader (whole,
// bottom-strip or right-edge form) and coded by the fused macroblock coder or
// by the per-mode coder of the stream's alpha layout.
//
// The stream's form decides the coder:
//   no alpha (KVQ0, KVQ2, KVQ4)            the fused coder, no alpha loaded
//   run-coded alpha rows (KVQ1, 3, 5)      the per-mode alpha-row coders
//   alpha as DCT blocks (KVQ7, KVQ9)       the fused coder with alpha blocks
// Input without alpha samples gets opaque alpha from its loader.
//
// UYVY, YUY2, UYVA, P216, PA16 and RGB take the fast encoder's kernels
// instead: each strip of the slice (and each right-edge macroblock) is one
// call of the macroblock-row entry, whose records are turned into the layout
// below (DC less 1024, run-coded alpha rows after each macroblock's colour
// records), so that the repeat pass reads them as it reads the portable
// coders'.
//
// Reference modes follow the codec context: with keep_reference the slice's
// buffer gets one record per coded block (store), or is coded against
// (delta); the run-coded alpha rows of a macroblock are kept after its
// colour records, so that the repeat pass can code them again.
//
// Faults: a slice that does not fit its output fails (nothing is written past
// it); a delta picture in which a difference left the code's range, whose
// records are missing, or one of whose slices did not fit after its records
// were replaced, sets the context's reset request, and the frame layer codes
// the picture again from its records with the repeat pass.
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/loaders/loader_formats.h"

#include <cstdint>
#include <span>

namespace vantrel {

// How a slice is coded.
enum class e_slice_coder : std::uint8_t {
    fused,            // the fused coder (alpha blocks when the loader gives them)
    per_mode_rows,    // per-mode coders with run-coded alpha rows
    per_mode_blocks,  // per-mode coders with alpha blocks
};

struct slice_shape {
    loader_format format = loader_format::nv12;
    coded_chroma chroma = coded_chroma::c420;
    alpha_form alpha = alpha_form::none;
    e_slice_coder coder = e_slice_coder::fused;
};

// The shape a context codes its input with; false when no loader reads the
// input's colour space (csYV12) or the context has no codec type.
bool slice_shape_of(const codec_context& context, const encode_planes& in, slice_shape& out);

// Codes slice `slice` of `in` with `shape` into out (the bytes after the
// slice's length field). False when it does not fit or the reference pass
// meets missing records.
bool encode_slice_with(const slice_shape& shape, codec_context& context, slice_output& out,
                       const encode_planes& in, int field, int slice, std::span<std::uint8_t> reference);

// The dispatcher's entries: the shape from the context and the input.
bool encode_slice_any(codec_context& context, slice_output& out, const encode_planes& in, int field, int slice,
                      std::span<std::uint8_t> reference);

// The repeat pass: slice `slice` again from its records, without samples.
bool encode_slice_repeat(codec_context& context, slice_output& out, const encode_planes& in, int field,
                         int slice, std::span<std::uint8_t> reference);

// The named slice coders, as entries of the one coder. Planar input, one per
// dispatcher group and alpha flag: encode_slice_<format>_<chroma>_<form> with
// form alphaalt_fused, alphaalt_mb, alpha_mb or fused; AYUV input:
// encode_slice_ayuv_<chroma>_alphaalt_mb and _alpha_fused; packed and RGB
// input: encode_slice_yuy2, _uyvy, _uyva, _rgb, _p216 for every group.
#define VANTREL_SLICE_FORMS(X, fmt)                                                     \
    X(fmt, 420, c420, alphaalt_fused) X(fmt, 420, c420, alphaalt_mb)                    \
    X(fmt, 420, c420, alpha_mb) X(fmt, 420, c420, fused)                                \
    X(fmt, 422, c422, alphaalt_fused) X(fmt, 422, c422, alphaalt_mb)                    \
    X(fmt, 422, c422, alpha_mb) X(fmt, 422, c422, fused)                                \
    X(fmt, 444, c444, alphaalt_fused) X(fmt, 444, c444, alphaalt_mb)                    \
    X(fmt, 444, c444, alpha_mb) X(fmt, 444, c444, fused)
#define VANTREL_PLANAR_SLICE_CODERS(X)                                                  \
    VANTREL_SLICE_FORMS(X, nv12) VANTREL_SLICE_FORMS(X, nv16) VANTREL_SLICE_FORMS(X, nv24) \
    VANTREL_SLICE_FORMS(X, ya20) VANTREL_SLICE_FORMS(X, ya22) VANTREL_SLICE_FORMS(X, ya44)
#define VANTREL_AYUV_SLICE_CODERS(X)                                                    \
    X(ayuv, 420, c420, alphaalt_mb) X(ayuv, 420, c420, alpha_fused)                     \
    X(ayuv, 422, c422, alphaalt_mb) X(ayuv, 422, c422, alpha_fused)                     \
    X(ayuv, 444, c444, alphaalt_mb) X(ayuv, 444, c444, alpha_fused)

#define VANTREL_DECLARE_SLICE_CODER(fmt, digits, chroma, form)                                          \
    bool encode_slice_##fmt##_##digits##_##form(codec_context&, slice_output&, const encode_planes&, int, \
                                                int, std::span<std::uint8_t>);
VANTREL_PLANAR_SLICE_CODERS(VANTREL_DECLARE_SLICE_CODER)
VANTREL_AYUV_SLICE_CODERS(VANTREL_DECLARE_SLICE_CODER)
#undef VANTREL_DECLARE_SLICE_CODER

bool encode_slice_yuy2(codec_context&, slice_output&, const encode_planes&, int, int, std::span<std::uint8_t>);
bool encode_slice_uyvy(codec_context&, slice_output&, const encode_planes&, int, int, std::span<std::uint8_t>);
bool encode_slice_uyva(codec_context&, slice_output&, const encode_planes&, int, int, std::span<std::uint8_t>);
bool encode_slice_rgb(codec_context&, slice_output&, const encode_planes&, int, int, std::span<std::uint8_t>);
// P216 and P216 with alpha: the 16-bit alpha plane is not passed but found
// behind the chroma plane, a picture's lines of chroma further on at the
// same stride.
bool encode_slice_p216(codec_context&, slice_output&, const encode_planes&, int, int, std::span<std::uint8_t>);

// Fills the encode side of the frame layer's slice-coder table (every
// dispatcher, colour space and alpha flag that has a coder, the repeat pass
// and the row frames' macroblock-row kernel), and builds the code tables. Idempotent; call at load time, before
// any codec context codes.
void register_slice_encoders();

}  // namespace vantrel
