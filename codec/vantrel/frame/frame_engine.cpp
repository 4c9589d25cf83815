/*
 * Adapts the codec front end's engine interface to the frame layer. The frame calls repack the
 * caller's planes into the plane types of the context and forward to one method of the context
 * they are given. A context comes from create_context, gets its formats through set_decode_format
 * or set_encode_format, and goes back through the free call of the same direction. The MPEG-2
 * calls follow the same pattern on a context type of their own. What is decided here is mostly
 * refusals and range limits applied ahead of the forwarded call.
 */
#include "codec/vantrel/frame/frame_engine.h"

#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/mpeg2/mpeg2_context.h"

#include <algorithm>
#include <new>

namespace vantrel {

namespace {

// The braces fill the target by position, so the order of its members must stay in step with this
// list and the one below.
decode_planes to_decode(const picture_planes& p) { return {p.plane1, p.plane2, p.alpha, p.stride, p.alpha_stride}; }
encode_planes to_encode(const source_planes& p) { return {p.plane1, p.plane2, p.alpha, p.stride, p.alpha_stride}; }

class frame_engine final : public codec_engine {
public:
    // A failed allocation gives null instead of an exception, so callers have to test the result.
    codec_context* create_context() override { return new (std::nothrow) codec_context(); }
    int set_decode_format(codec_context& c, const bitmap_info_header& input, const bitmap_info_header& output) override
    {
        return c.setup_decoder(input, output);
    }
    int set_encode_format(codec_context& c, const bitmap_info_header& input, bool whole_frame) override
    {
        // Each field of a pair is height / 2 lines, so an odd frame's last
        // line would never be coded: such a pair is refused, not cut short.
        if (!whole_frame && input.height % 2 != 0) return -2;
        return c.setup_encoder(input, whole_frame);
    }
    void set_fourcc(codec_context& c, std::uint32_t fourcc) override { c.set_fourcc(fourcc); }
    void set_frame_byte_target(codec_context& c, std::int64_t bytes) override
    {
        // Clamping comes before the narrowing cast: 3000000000 becomes 2147483647 and -5 becomes
        // 0, whereas a bare cast would turn the first into a negative target.
        c.set_target_frame_size(std::int32_t(std::clamp<std::int64_t>(bytes, 0, INT32_MAX)));
    }
    void set_quality(codec_context& c, int quality) override { c.set_quality(quality); }
    void free_decoder(codec_context* c) override { destroy_decoder(c); }
    void free_encoder(codec_context* c) override { destroy_encoder(c); }

    bool validate_frame(codec_context& c, payload_span payload) override
    {
        // The qualifier is needed because this member hides the free function of the same name.
        // That function answers 1 or 0.
        return vantrel::validate_frame(&c, payload.data(), payload.size()) == 1;
    }
    // A progressive frame whose slices are read as one picture.
    bool decode_frame(codec_context& c, const picture_planes& out, payload_span payload) override
    {
        return c.decode_single_picture(to_decode(out), payload);
    }
    // One picture or two fields, as the frame's field offset says.
    bool decode_fields(codec_context& c, const picture_planes& out, payload_span payload) override
    {
        // The context's decode_frame belongs to this call, not to the engine's decode_frame above,
        // which takes the single-picture path.
        return c.decode_frame(to_decode(out), payload);
    }
    bool decode_extended_frame(codec_context& c, const picture_planes& out, payload_span payload) override
    {
        return c.decode_row_frame(to_decode(out), payload, false);
    }

    std::int64_t encode_frame(codec_context& c, output_span out, const source_planes& in) override
    {
        return c.encode_progressive_frame(out, to_encode(in));
    }
    std::int64_t encode_frame_v4(codec_context& c, output_span out, const source_planes& in, bool field) override
    {
        return c.encode_row_frame(out, to_encode(in), field);
    }
    // A picture holding both fields on alternate lines.
    std::int64_t encode_field(codec_context& c, output_span out, const source_planes& in) override
    {
        return c.encode_interlaced_frame(out, to_encode(in));
    }
    // One field of a pair, as a frame of its own.
    std::int64_t encode_field_pair(codec_context& c, output_span out, const source_planes& in,
                                   bool second_field) override
    {
        return c.encode_field(out, to_encode(in), second_field ? 1 : 0);
    }

    // Sizes the MPEG-2 headers cannot carry are refused here, before any frame.
    mpeg2_context* create_mpeg2_context(int width, int height, int aspect_code, int frame_rate_code,
                                        int codec_type, int) override
    {
        // The test runs first because a constructor has no result with which to refuse. Null
        // therefore means either refused parameters or no memory, and the caller can't tell which.
        if (!mpeg2_context::accepts(width, height, frame_rate_code, codec_type)) return nullptr;
        return new (std::nothrow) mpeg2_context(width, height, aspect_code, frame_rate_code, codec_type, true);
    }
    void free_mpeg2_context(mpeg2_context* c) override { delete c; }
    void mpeg2_set_one_field(mpeg2_context& c, bool one_field) override { c.set_progressive(one_field); }
    bool mpeg2_set_quality(mpeg2_context& c, std::uint8_t type_byte) override
    {
        // Only the qualities of intra pictures; the transcoding refuses the rest.
        if (type_byte < 51 || type_byte > 99) return false;
        // Bytes 51 to 99 get this far; 50 or 100 has already returned false with the context
        // untouched.
        return c.set_quality(type_byte);
    }
    std::int64_t mpeg2_transcode_extended(mpeg2_context& c, output_span out, payload_span payload) override
    {
        return c.transcode_row_frame(out, payload);
    }
    std::int64_t mpeg2_transcode_field(mpeg2_context& c, output_span out, payload_span payload, int field) override
    {
        return c.transcode_picture(out, payload, field);
    }
    std::int64_t mpeg2_transcode_field_any_width(mpeg2_context& c, output_span out, payload_span payload,
                                                 int field) override
    {
        // Takes the same path as mpeg2_transcode_field, so this layer makes no distinction by
        // width.
        return c.transcode_picture(out, payload, field);
    }
    std::int64_t mpeg2_write_time_code(mpeg2_context& c, output_span time_code, std::int64_t timestamp) override
    {
        // Only a bare pointer is passed on, so the room is checked here. A shorter span stays
        // unwritten, and the timestamp comes back either way.
        if (time_code.size() >= 4) c.set_time_code(time_code.data(), timestamp);
        return timestamp;
    }
};

}  // namespace

std::shared_ptr<codec_engine> make_frame_engine() { return std::make_shared<frame_engine>(); }

}  // namespace vantrel
