#pragma once
// The calls the codec front end makes into the intra codec, behind one
// abstract engine. The codec registers its engine once per process; until an
// engine is registered the intra codec wrappers are not usable, so codec
// factories move on to other codecs.
//
// Every call that reads a payload gets its length, and every call that writes
// compressed bytes gets the room it may use: an engine never reads or writes
// outside the spans it is given.
#include <cstdint>
#include <memory>
#include <span>

namespace vantrel {

// The codec's own contexts. The wrappers hold them only by pointer, between
// the engine's create and free calls.
class codec_context;
class mpeg2_context;

// The uncompressed side of a codec context, laid out as the 40-byte bitmap
// header the codec reads its picture format from.
struct bitmap_info_header {
    std::uint32_t size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;       // option bits: 16 = always BT.709, 8 = never by size
    std::uint16_t bit_count = 0;
    std::uint32_t compression = 0;  // a FourCC, or 0 for plain BGR
    std::uint32_t size_image = 0;
    std::int32_t x_pels_per_meter = 0;
    std::int32_t y_pels_per_meter = 0;
    std::uint32_t colours_used = 0;
    std::uint32_t colours_important = 0;
};
static_assert(sizeof(bitmap_info_header) == 40);

// A picture the codec writes (decoding) or reads (encoding): up to two colour
// planes and an alpha plane, null when absent, with their strides in bytes.
template <class byte>
struct planes {
    byte* plane1 = nullptr;
    byte* plane2 = nullptr;
    byte* alpha = nullptr;
    std::int32_t stride = 0;
    std::int32_t alpha_stride = 0;
};
using picture_planes = planes<std::uint8_t>;
using source_planes = planes<const std::uint8_t>;

using payload_span = std::span<const std::uint8_t>;
using output_span = std::span<std::uint8_t>;

class codec_engine {
public:
    virtual ~codec_engine() = default;

    // A new context in 16-byte aligned memory with the codec's defaults; null
    // when the memory cannot be had.
    virtual codec_context* create_context() = 0;
    // 0, or -2 when the two headers' sizes differ.
    virtual int set_decode_format(codec_context& context, const bitmap_info_header& input,
                                  const bitmap_info_header& output) = 0;
    // whole_frame cleared: the picture is coded field by field.
    virtual int set_encode_format(codec_context& context, const bitmap_info_header& input, bool whole_frame) = 0;
    virtual void set_fourcc(codec_context& context, std::uint32_t fourcc) = 0;
    virtual void set_frame_byte_target(codec_context& context, std::int64_t bytes_per_frame) = 0;
    virtual void set_quality(codec_context& context, int quality) = 0;
    // Both free the context and its workers; null does nothing.
    virtual void free_decoder(codec_context* context) = 0;
    virtual void free_encoder(codec_context* context) = 0;

    // Decoding. Each returns true when it wrote the picture, false when it
    // refused the frame (wrong size, a type byte it does not decode) and left
    // the planes untouched.
    virtual bool validate_frame(codec_context& context, payload_span payload) = 0;
    virtual bool decode_frame(codec_context& context, const picture_planes& out, payload_span payload) = 0;
    virtual bool decode_fields(codec_context& context, const picture_planes& out, payload_span payload) = 0;
    virtual bool decode_extended_frame(codec_context& context, const picture_planes& out, payload_span payload) = 0;

    // Encoding into `out`: the coded length, 0 when nothing was coded (the
    // picture does not fit in `out`, or the context refuses it).
    virtual std::int64_t encode_frame(codec_context& context, output_span out, const source_planes& in) = 0;
    virtual std::int64_t encode_frame_v4(codec_context& context, output_span out, const source_planes& in,
                                         bool field) = 0;
    virtual std::int64_t encode_field(codec_context& context, output_span out, const source_planes& in) = 0;
    virtual std::int64_t encode_field_pair(codec_context& context, output_span out, const source_planes& in,
                                           bool second_field) = 0;

    // The MPEG-2 intra transcoder. aspect_code and frame_rate_code are MPEG-2's
    // own codes; codec_type is the digit of the KVQ FourCC (0 or 2); the front
    // end always passes 1 as option. Null when the memory cannot be had.
    virtual mpeg2_context* create_mpeg2_context(int width, int height, int aspect_code, int frame_rate_code,
                                                int codec_type, int option) = 0;
    virtual void free_mpeg2_context(mpeg2_context* context) = 0;
    virtual void mpeg2_set_one_field(mpeg2_context& context, bool one_field) = 0;
    // true when the quantiser changed.
    virtual bool mpeg2_set_quality(mpeg2_context& context, std::uint8_t type_byte) = 0;
    // Each writes into `out` and returns the bytes written, 0 when the frame
    // is refused or the picture does not fit.
    virtual std::int64_t mpeg2_transcode_extended(mpeg2_context& context, output_span out, payload_span payload) = 0;
    // One field (0 or 1) of an ordinary frame; the first form needs a width
    // that is a multiple of 16, the second takes any width.
    virtual std::int64_t mpeg2_transcode_field(mpeg2_context& context, output_span out, payload_span payload,
                                               int field) = 0;
    virtual std::int64_t mpeg2_transcode_field_any_width(mpeg2_context& context, output_span out,
                                                         payload_span payload, int field) = 0;
    // Writes the time code of `timestamp` (100 ns units) into the group of
    // pictures header whose time code starts at `time_code` (at least 4 bytes);
    // returns the timestamp of the time code written.
    virtual std::int64_t mpeg2_write_time_code(mpeg2_context& context, output_span time_code,
                                               std::int64_t timestamp) = 0;
};

// The process-wide engine. Registering replaces the previous one (null
// removes it); wrappers made earlier keep the engine they were made with.
void register_codec_engine(std::shared_ptr<codec_engine> engine);
std::shared_ptr<codec_engine> registered_codec_engine();

}  // namespace vantrel
