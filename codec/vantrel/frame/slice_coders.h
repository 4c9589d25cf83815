#pragma once
// The table through which the frame layer reaches the slice coders. The frame
// layer cuts frames into slices and frames them with their length fields; the
// slice coders, which live beside the kernels, fill the table at load time,
// before any codec context exists. An empty slot fails the frame cleanly.
#include "codec/vantrel/frame/format_tables.h"
#include "codec/vantrel/frame/kernel_context.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantrel {

class codec_context;

// Where a slice encoder writes: `data` is the byte after the slice's length
// field, `capacity` the bytes it may write there. It sets `used` to the bytes
// its data took (rounded up to a byte; the unused bits of the last byte 0) and
// returns false when the data would not fit, writing nothing past capacity.
struct slice_output {
    std::uint8_t* data = nullptr;
    std::size_t capacity = 0;
    std::size_t used = 0;
};

// What a slice decoder reads: the slice's data after its length field, up to
// the end of the slice or of the frame, whichever comes first.
struct slice_input {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

struct encode_planes {
    const std::uint8_t* plane0 = nullptr;
    const std::uint8_t* plane1 = nullptr;
    const std::uint8_t* alpha = nullptr;
    std::int32_t stride0 = 0;
    std::int32_t alpha_stride = 0;
};

struct decode_planes {
    std::uint8_t* plane0 = nullptr;
    std::uint8_t* plane1 = nullptr;
    std::uint8_t* alpha = nullptr;
    std::int32_t stride0 = 0;
    std::int32_t alpha_stride = 0;
};

// A slice coder codes slice `slice` of a picture of context.layout() in the
// slice layout of slice_layout.h. Planes point at the picture's (or the
// field's) first line and strides step from one line of the picture to the
// next (a field's are the frame's doubled); plane 1 steps by
// context.plane1_stride(stride0) in the decoder's output and by
// context.input_plane1_pitch(stride0) in the encoder's input. `reference`
// is the slice's reference coefficient buffer, empty outside reference mode;
// nothing outside it is read or written.
using slice_encoder = bool (*)(codec_context& context, slice_output& out, const encode_planes& in, int field,
                               int slice, std::span<std::uint8_t> reference);
using slice_decoder = bool (*)(codec_context& context, const decode_planes& out, slice_input in, int field,
                               int slice, std::span<std::uint8_t> reference);

// A slice decoded or encoded a step at a time (a macroblock row or a few,
// or a few right-edge macroblocks), so that whichever slice thread is free
// can take up its next step: the coder keeps its place in the cursor, which
// the frame layer hands from thread to thread between steps. The steps of a
// slice write exactly what its whole-slice coder writes.
struct alignas(64) slice_cursor {
    kernel_context block;  // the kernels' block (bit position, status), carried from row to row
    std::int32_t next = 0;  // the next call of the slice's walk; 0 starts the slice
    std::vector<std::uint8_t> spill;  // decoding: CbCr lines below the plane's end
    std::int16_t* records = nullptr;  // encoding: the slice's next reference record
    std::size_t bytes = 0;            // encoding row frames: the bytes of the rows coded so far
};
// Decodes the next step of the slice; returns the macroblocks left after
// it, 0 when the slice is done, -1 when it failed.
using slice_stepper = std::int64_t (*)(codec_context& context, const decode_planes& out, slice_input in, int field,
                                       int slice, std::span<std::uint8_t> reference, slice_cursor& cursor);
// Encodes the next step of the slice; returns the macroblocks left after
// it, 0 when the slice is done (out.used then set as by the slice encoder),
// -1 when it failed. A step that leaves work has moved cursor.next on.
using slice_encode_stepper = std::int64_t (*)(codec_context& context, slice_output& out, const encode_planes& in,
                                              int field, int slice, std::span<std::uint8_t> reference,
                                              slice_cursor& cursor);

// The slice dispatchers: the chroma of the codec type, and the second alpha layout.
enum slice_dispatcher : int { dispatch_420, dispatch_420_alt, dispatch_422, dispatch_422_alt, dispatch_444,
                              dispatch_444_alt };
inline constexpr int dispatcher_count = 6;

// The dispatcher of a codec type (0..5) and layout; -1 for other types.
constexpr int dispatcher_of(std::int32_t type, bool second_layout)
{
    if (type < 0 || type > 5) return -1;
    return (type / 2) * 2 + (second_layout ? 1 : 0);
}

struct slice_coder_table {
    // [dispatcher][colour space][codec has alpha]
    slice_encoder encoders[dispatcher_count][color_space_count][2]{};
    slice_decoder decoders[dispatcher_count][color_space_count][2]{};
    // The decoders that decode in steps; a slice with an empty slot here is
    // one step of its decoder above.
    slice_stepper steppers[dispatcher_count][color_space_count][2]{};
    // The encoders that encode in steps, with the same rule.
    slice_encode_stepper encode_steppers[dispatcher_count][color_space_count][2]{};
    // The macroblock-row kernels behind the row-frame coders of the frame
    // layer. A kernel sets the block's status when it meets bad data or runs
    // out of the stream_bytes it was given.
    void (*encode_macroblock_row)(kernel_context& block) = nullptr;
    void (*decode_macroblock_row)(kernel_context& block) = nullptr;
    // Re-codes slice `slice` of a field from its stored reference coefficients.
    slice_encoder reference_encoder = nullptr;
};

// The process-wide table; written only at load time.
slice_coder_table& slice_coders();

}  // namespace vantrel
