#pragma once
// One instance of the intra codec: one decoder or one encoder for one picture
// size and one uncompressed colour space. Created, set up once, used for any
// number of frames by one thread at a time, destroyed. Its fields are in one
// place so that a reader sees the whole state of a coder at a glance.
#include "codec/vantrel/codec_engine.h"
#include "codec/vantrel/frame/aligned_buffer.h"
#include "codec/vantrel/frame/format_tables.h"
#include "codec/vantrel/frame/quantiser_tables.h"
#include "codec/vantrel/frame/rate_control.h"
#include "codec/vantrel/frame/slice_coders.h"
#include "codec/vantrel/frame/slice_layout.h"
#include "codec/vantrel/frame/slice_worker.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vantrel {

// The largest picture side a context takes: the kernels count the pixels of a
// row in 16 signed bits.
inline constexpr std::int32_t max_picture_side = 32767;

class alignas(64) codec_context {
public:
    codec_context();
    codec_context(const codec_context&) = delete;
    codec_context& operator=(const codec_context&) = delete;
    ~codec_context();

    // Applies the FourCC table; false (and no change) for any other value.
    bool set_fourcc(std::uint32_t code);
    // 0, or -2 when the sizes differ or are outside 1..max_picture_side.
    int setup_decoder(const bitmap_info_header& compressed, const bitmap_info_header& output,
                      std::uint32_t tag = 0);
    // 0, or -2 for a colour space the codec does not take, an alpha codec fed
    // neither alpha nor 24-bit RGB, or a size outside 1..max_picture_side.
    int setup_encoder(const bitmap_info_header& input, bool single_picture, std::uint32_t tag = 0);
    bool setup_ok() const { return setup_ok_; }

    // Quality: 51..99 rebuild the tables for the representable quality; other
    // values change no table. Then the DC-precision switch, when allowed.
    void set_quality(int q);
    void build_quantiser_tables(int q);

    void set_target_frame_size(std::int32_t bytes_per_frame);
    void update_rate_control(std::int32_t size);

    bool bt709() const { return force_bt709 || (large_picture && !keep_bt601); }
    int mode() const { return mode_digit(fourcc); }
    // Lines of the pictures this context codes (a field counts its own lines).
    std::int32_t picture_lines(bool field_picture) const;
    // The pictures the slice coders code now: an encoder's are height / 2
    // lines; a decoder's the frame's, or a field's when the frame has two.
    std::int32_t coded_picture_lines() const { return height_doubled_ || !single_picture ? height / 2 : height; }
    slice_layout layout() const { return {width, coded_picture_lines()}; }
    // Bytes from a line of plane 1 to the next, by the colour space: of the
    // decoder's output (YA output is written as the NV layouts), and of the
    // encoder's input (YA input carries alpha in plane 0).
    std::int32_t plane1_stride(std::int32_t stride0) const;
    std::int32_t input_plane1_pitch(std::int32_t stride0) const;

    // Decoding. Each returns true when every slice decoded, false when the
    // frame was refused or a slice failed; a refused frame leaves the planes
    // untouched.
    bool decode_frame(const decode_planes& out, std::span<const std::uint8_t> frame);
    bool decode_single_picture(const decode_planes& out, std::span<const std::uint8_t> frame);
    // A row frame holds one picture; a field of a pair is decoded into the
    // field's planes (one line down for the second, strides doubled), and
    // `second_field` says which it is where the alpha is found behind the
    // pixels, as encode_row_frame is told. It has no default: told wrong, the
    // alpha found behind a second field's pixels would run past the frame.
    bool decode_row_frame(const decode_planes& out, std::span<const std::uint8_t> frame, bool second_field);
    bool decode_picture(const decode_planes& out, std::span<const std::uint8_t> frame, int field);
    // The slice dispatchers, one per chroma form and alpha layout: each decodes
    // the slice through the slice coder table's entry for its dispatcher.
    bool decode_slice_420(const decode_planes& out, slice_input in, int field, int slice);
    bool decode_slice_420_alt(const decode_planes& out, slice_input in, int field, int slice);
    bool decode_slice_422(const decode_planes& out, slice_input in, int field, int slice);
    bool decode_slice_422_alt(const decode_planes& out, slice_input in, int field, int slice);
    bool decode_slice_444(const decode_planes& out, slice_input in, int field, int slice);
    bool decode_slice_444_alt(const decode_planes& out, slice_input in, int field, int slice);

    // Encoding into `out`. Each returns the frame size in bytes, or 0 when the
    // frame does not fit in `out` or a slice cannot be coded.
    std::int64_t encode_progressive_frame(std::span<std::uint8_t> out, const encode_planes& in);
    std::int64_t encode_interlaced_frame(std::span<std::uint8_t> out, const encode_planes& in);
    std::int64_t encode_field(std::span<std::uint8_t> out, const encode_planes& in, int field);
    std::int64_t encode_row_frame(std::span<std::uint8_t> out, const encode_planes& in, bool second_field);
    std::int64_t encode_picture(std::span<std::uint8_t> out, const encode_planes& in, int field, bool header,
                                std::uint16_t* reset_report);
    // The four slices of one picture at `out`; their bytes, or -1.
    std::int64_t encode_picture_slices(std::span<std::uint8_t> out, const encode_planes& in, int field);
    // One slice with its length field at out.data; false when it does not fit.
    bool encode_slice(slice_output& out, const encode_planes& in, int field, int slice);
    // The next step of that slice (a row frame's rows have no length field
    // of the slice): the macroblocks left, 0 when it is done, -1 when it
    // failed. cursor.next is 0 before the first step.
    std::int64_t encode_slice_step(slice_output& out, const encode_planes& in, int field, int slice,
                                   slice_cursor& cursor);
    // The slice dispatchers, one per chroma form and alpha layout: each codes
    // the slice through the slice coder table's entry for its dispatcher.
    bool encode_slice_420(slice_output& out, const encode_planes& in, int field, int slice);
    bool encode_slice_420_alt(slice_output& out, const encode_planes& in, int field, int slice);
    bool encode_slice_422(slice_output& out, const encode_planes& in, int field, int slice);
    bool encode_slice_422_alt(slice_output& out, const encode_planes& in, int field, int slice);
    bool encode_slice_444(slice_output& out, const encode_planes& in, int field, int slice);
    bool encode_slice_444_alt(slice_output& out, const encode_planes& in, int field, int slice);
    // The whole frame again from the stored reference; 0 when there is none.
    std::int64_t reemit_frame(std::span<std::uint8_t> out);

    // The check of one picture of a slice-set frame (or a row frame's header):
    // `frame` is the whole frame, the picture `size` bytes at `offset`.
    bool validate_picture(const std::uint8_t* frame, std::int32_t size, std::int32_t offset, bool field) const;

    // Whether the slice threads are running: the coding thread then shares
    // a frame's slices with them.
    bool workers_ready() const;

    // --- state ---
    quantiser_tables quant;  // recip_quant, encode_quant, decode_quant
    std::int32_t width = 0;
    std::int32_t height = 0;  // an encoder of single pictures holds twice the picture height
    bool large_picture = false;
    bool keep_bt601 = false;
    bool force_bt709 = false;
    bool single_picture = true;
    bool parallel_encode = false;
    bool parallel_decode = false;
    slice_team team;  // before the workers, which use it until they stop
    std::array<slice_worker, slices_per_picture> workers;
    std::array<slice_cursor, slices_per_picture> cursors;  // the slices of the frame being coded
    std::uint32_t fourcc = 0;
    std::int32_t type = -1;  // outside 0..5 until a FourCC of the table is set: nothing is coded
    bool alpha = false;
    bool second_layout = false;
    bool row_format = false;
    color_space space = Invalid;
    const std::uint8_t* frame_base = nullptr;
    std::array<std::array<aligned_buffer, slices_per_picture>, 2> reference;  // [field][slice]
    bool keep_reference = false;
    bool code_delta = false;
    std::uint32_t fields_coded = 0;
    std::uint16_t reset_requested = 0;
    std::array<std::int32_t, slices_per_picture> slice_length{};
    rate_control rate;
    bool use_avx = false;
    bool use_avx2 = false;
    bool use_third_level = false;
    bool dc_switching = false;
    bool short_dc = false;
    std::int32_t quality = 0;

private:
    void allocate_reference_buffers();
    // Bytes of one slice's reference records for pictures of `lines` lines.
    std::size_t reference_bytes(std::int32_t lines, int slice) const;
    bool allocate_field_references(int field, std::int32_t lines);
    // False when the second field's records cannot be had.
    bool ensure_field_pair_references();
    void decide_parallel();
    void start_workers(bool encoder, std::size_t buffer_bytes);
    void stop_workers();
    bool decode_picture_slices(const decode_planes& out, std::span<const std::uint8_t> frame, int field,
                               bool& faulted);
    bool decode_slice(const decode_planes& out, slice_input in, int field, int slice);
    bool decode_slice_through(int dispatcher, const decode_planes& out, slice_input in, int field, int slice);
    bool encode_slice_through(int dispatcher, slice_output& out, const encode_planes& in, int field, int slice);
    bool decode_row_slice(const decode_planes& out, std::span<const std::uint8_t> rows, int slice, int field);
    bool encode_row_slice(slice_output& out, const encode_planes& in, int field, int slice);
    std::int64_t encode_row_step(slice_output& out, const encode_planes& in, int field, int slice,
                                 slice_cursor& cursor);
    bool reemit_slice(slice_output& out, int field, int slice);
    bool setup_ok_ = false;
    bool height_doubled_ = false;  // an encoder of single pictures
};

// The C-level entries. Create functions give null when memory cannot be had
// (and the encoders for qualities they refuse); destroy accepts null.
codec_context* create_decoder(const bitmap_info_header& compressed, std::uint32_t fourcc);
codec_context* create_encoder(const bitmap_info_header& input, std::uint32_t fourcc, std::int32_t quality);
codec_context* create_single_picture_encoder(const bitmap_info_header& input, std::uint32_t fourcc,
                                             std::int32_t quality);
int destroy_decoder(codec_context* context);
int destroy_encoder(codec_context* context);
int set_target_frame_size(codec_context* context, std::int32_t bytes_per_frame);

// 1 when every picture of the frame passes its check, else 0.
int validate_frame(const codec_context* context, const std::uint8_t* frame, std::size_t size);

}  // namespace vantrel
