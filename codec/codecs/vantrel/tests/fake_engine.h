#pragma once
// A stand-in for the intra codec engine: it records every call the wrappers
// make, in order, with what they passed, and writes bytes a test can
// recognise: decoders stamp "DFRM", "DFLD" or "DEXT" at the start of the
// first plane, the encoder writes `encoded_length` bytes of a counting
// pattern, and the MPEG-2 transcoder writes a sequence and a group of
// pictures header and then filler for each field. Like the real codec, it
// writes nothing that does not fit in the room it is given.
#include "codec/vantrel/codec_engine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantrel_test {

std::string fourcc_text(std::uint32_t code);
// The FourCC of a four-character text.
std::uint32_t fourcc_of(const char* text);

// The counting pattern of the encoder.
std::uint8_t encoded_byte(std::size_t i);

struct mpeg2_args {
    int width = 0, height = 0, aspect_code = 0, frame_rate_code = 0, codec_type = 0, option = 0;
};

class fake_engine : public vantrel::codec_engine {
public:
    // Knobs.
    bool fail_create = false;        // no memory for contexts
    bool refuse_frames = false;      // decoders refuse and write nothing
    bool frames_valid = true;        // validate_frame's answer
    std::int64_t encoded_length = 1000;
    std::size_t mpeg2_field_bytes = 64;

    // What the wrappers did.
    std::vector<std::string> calls;
    vantrel::bitmap_info_header decode_input{}, decode_output{}, encode_input{};
    bool whole_frame = false;
    std::uint32_t fourcc = 0;
    int quality = 0;
    std::int64_t byte_target = -1;
    std::vector<std::uint8_t> payload;  // the last payload a decode or transcode call saw
    vantrel::picture_planes out_planes{};
    vantrel::source_planes in_planes{};
    std::size_t out_room = 0;           // room given to the last encode or transcode call
    mpeg2_args mpeg2{};
    bool one_field = false;
    std::int64_t time_code_at = -1;     // offset of the time code in the picture
    std::int64_t time_code_timestamp = 0;
    int live_contexts = 0;
    int live_mpeg2 = 0;

    vantrel::codec_context* create_context() override;
    int set_decode_format(vantrel::codec_context&, const vantrel::bitmap_info_header& input,
                          const vantrel::bitmap_info_header& output) override;
    int set_encode_format(vantrel::codec_context&, const vantrel::bitmap_info_header& input,
                          bool whole_frame) override;
    void set_fourcc(vantrel::codec_context&, std::uint32_t fourcc) override;
    void set_frame_byte_target(vantrel::codec_context&, std::int64_t bytes_per_frame) override;
    void set_quality(vantrel::codec_context&, int quality) override;
    void free_decoder(vantrel::codec_context* context) override;
    void free_encoder(vantrel::codec_context* context) override;

    bool validate_frame(vantrel::codec_context&, vantrel::payload_span payload) override;
    bool decode_frame(vantrel::codec_context&, const vantrel::picture_planes& out, vantrel::payload_span) override;
    bool decode_fields(vantrel::codec_context&, const vantrel::picture_planes& out, vantrel::payload_span) override;
    bool decode_extended_frame(vantrel::codec_context&, const vantrel::picture_planes& out,
                               vantrel::payload_span) override;

    std::int64_t encode_frame(vantrel::codec_context&, vantrel::output_span out,
                              const vantrel::source_planes& in) override;
    std::int64_t encode_frame_v4(vantrel::codec_context&, vantrel::output_span out, const vantrel::source_planes& in,
                                 bool field) override;
    std::int64_t encode_field(vantrel::codec_context&, vantrel::output_span out,
                              const vantrel::source_planes& in) override;
    std::int64_t encode_field_pair(vantrel::codec_context&, vantrel::output_span out,
                                   const vantrel::source_planes& in, bool second_field) override;

    vantrel::mpeg2_context* create_mpeg2_context(int width, int height, int aspect_code, int frame_rate_code,
                                                 int codec_type, int option) override;
    void free_mpeg2_context(vantrel::mpeg2_context* context) override;
    void mpeg2_set_one_field(vantrel::mpeg2_context&, bool one_field) override;
    bool mpeg2_set_quality(vantrel::mpeg2_context&, std::uint8_t type_byte) override;
    std::int64_t mpeg2_transcode_extended(vantrel::mpeg2_context&, vantrel::output_span out,
                                          vantrel::payload_span payload) override;
    std::int64_t mpeg2_transcode_field(vantrel::mpeg2_context&, vantrel::output_span out,
                                       vantrel::payload_span payload, int field) override;
    std::int64_t mpeg2_transcode_field_any_width(vantrel::mpeg2_context&, vantrel::output_span out,
                                                 vantrel::payload_span payload, int field) override;
    std::int64_t mpeg2_write_time_code(vantrel::mpeg2_context&, vantrel::output_span time_code,
                                       std::int64_t timestamp) override;

private:
    bool decode(const char* name, const char* stamp, const vantrel::picture_planes& out, vantrel::payload_span payload);
    std::int64_t encode(std::string name, vantrel::output_span out, const vantrel::source_planes& in);
    std::int64_t transcode(std::string name, vantrel::output_span out, vantrel::payload_span payload, int field);
    std::uint8_t* picture_start_ = nullptr;  // where the last first field began
};

}  // namespace vantrel_test
