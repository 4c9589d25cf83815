#include "codec/codecs/vantrel/tests/fake_engine.h"

#include <algorithm>
#include <cstring>

namespace vantrel_test {

namespace {

// The stand-in's contexts are records of its own; the wrappers only carry
// the pointers between calls.
struct context_record {
    int id;
};

}  // namespace

// The lowest byte is the first character, so 0x59565955 reads as UYVY. The result is always four
// characters long, and a code of zero gives four null characters, not an empty string.
std::string fourcc_text(std::uint32_t code)
{
    return {char(code), char(code >> 8), char(code >> 16), char(code >> 24)};
}

// This is the inverse of fourcc_text and reads exactly four characters, so short names need their
// trailing blank, as in "BGR ". Each character goes through an unsigned byte first, because a
// negative char would otherwise set all the higher bits.
std::uint32_t fourcc_of(const char* t)
{
    return std::uint32_t(std::uint8_t(t[0])) | std::uint32_t(std::uint8_t(t[1])) << 8 |
           std::uint32_t(std::uint8_t(t[2])) << 16 | std::uint32_t(std::uint8_t(t[3])) << 24;
}

// Neighbouring bytes differ by 7, so shifted or repeated data is noticed: the sequence starts 1,
// 8, 15 and repeats only after 256 bytes. Byte 999 is 6994 modulo 256, which is 82.
std::uint8_t encoded_byte(std::size_t i)
{
    return static_cast<std::uint8_t>(i * 7 + 1);
}

vantrel::codec_context* fake_engine::create_context()
{
    calls.push_back("create_context");
    // The attempt is already logged, but a failed one must not count as a live context, since the
    // caller has nothing to free.
    if (fail_create) return nullptr;
    ++live_contexts;
    return reinterpret_cast<vantrel::codec_context*>(new context_record{live_contexts});
}

// Both headers are kept for the test to inspect, and the result is 0 whatever they contain.
int fake_engine::set_decode_format(vantrel::codec_context&, const vantrel::bitmap_info_header& input,
                                   const vantrel::bitmap_info_header& output)
{
    calls.push_back("set_decode_format");
    decode_input = input;
    decode_output = output;
    return 0;
}

int fake_engine::set_encode_format(vantrel::codec_context&, const vantrel::bitmap_info_header& input, bool whole)
{
    calls.push_back("set_encode_format");
    encode_input = input;
    whole_frame = whole;
    return 0;
}

void fake_engine::set_fourcc(vantrel::codec_context&, std::uint32_t code)
{
    // With the code in the log entry, one comparison of the log checks both the order of calls and
    // the argument.
    calls.push_back("set_fourcc " + fourcc_text(code));
    fourcc = code;
}

void fake_engine::set_frame_byte_target(vantrel::codec_context&, std::int64_t bytes)
{
    // The byte count is left out of the log entry and has to be read from byte_target, which keeps
    // its value until it is set again.
    calls.push_back("set_frame_byte_target");
    byte_target = bytes;
}

void fake_engine::set_quality(vantrel::codec_context&, int q)
{
    calls.push_back("set_quality " + std::to_string(q));
    quality = q;
}

void fake_engine::free_decoder(vantrel::codec_context* context)
{
    calls.push_back("free_decoder");
    // Freeing null is logged but not counted, so the number of live contexts cannot drop below
    // those really made.
    if (!context) return;
    --live_contexts;
    delete reinterpret_cast<context_record*>(context);
}

void fake_engine::free_encoder(vantrel::codec_context* context)
{
    // Encoder and decoder contexts share one counter and one record type. Only the logged name
    // tells which of the two calls the wrapper chose.
    calls.push_back("free_encoder");
    if (!context) return;
    --live_contexts;
    delete reinterpret_cast<context_record*>(context);
}

bool fake_engine::validate_frame(vantrel::codec_context&, vantrel::payload_span)
{
    calls.push_back("validate_frame");
    // The answer comes from the flag alone; the payload is not looked at.
    return frames_valid;
}

// The three decoding calls end here and differ only in name and stamp. Payload and planes are
// recorded before a refusal, so a test can inspect them even when the call fails. On success the
// first plane must have room for four bytes, whatever the format.
bool fake_engine::decode(const char* name, const char* stamp, const vantrel::picture_planes& out,
                         vantrel::payload_span data)
{
    calls.push_back(name);
    payload.assign(data.begin(), data.end());
    out_planes = out;
    if (refuse_frames) return false;
    std::memcpy(out.plane1, stamp, 4);
    return true;
}

bool fake_engine::decode_frame(vantrel::codec_context&, const vantrel::picture_planes& out, vantrel::payload_span p)
{
    return decode("decode_frame", "DFRM", out, p);
}

bool fake_engine::decode_fields(vantrel::codec_context&, const vantrel::picture_planes& out, vantrel::payload_span p)
{
    return decode("decode_fields", "DFLD", out, p);
}

bool fake_engine::decode_extended_frame(vantrel::codec_context&, const vantrel::picture_planes& out,
                                        vantrel::payload_span p)
{
    return decode("decode_extended_frame", "DEXT", out, p);
}

std::int64_t fake_engine::encode(std::string name, vantrel::output_span out, const vantrel::source_planes& in)
{
    calls.push_back(std::move(name));
    in_planes = in;
    out_room = out.size();
    // A length that is not positive, or larger than the room offered, gives 0 and writes nothing.
    // The sign is tested first, so the conversion to an unsigned size only sees positive values.
    if (encoded_length <= 0 || static_cast<std::size_t>(encoded_length) > out.size()) return 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(encoded_length); ++i) out[i] = encoded_byte(i);
    return encoded_length;
}

std::int64_t fake_engine::encode_frame(vantrel::codec_context&, vantrel::output_span out,
                                       const vantrel::source_planes& in)
{
    return encode("encode_frame", out, in);
}

std::int64_t fake_engine::encode_frame_v4(vantrel::codec_context&, vantrel::output_span out,
                                          const vantrel::source_planes& in, bool field)
{
    return encode(std::string("encode_frame_v4 field=") + (field ? "1" : "0"), out, in);
}

std::int64_t fake_engine::encode_field(vantrel::codec_context&, vantrel::output_span out,
                                       const vantrel::source_planes& in)
{
    return encode("encode_field", out, in);
}

std::int64_t fake_engine::encode_field_pair(vantrel::codec_context&, vantrel::output_span out,
                                            const vantrel::source_planes& in, bool second)
{
    return encode(std::string("encode_field_pair second=") + (second ? "1" : "0"), out, in);
}

vantrel::mpeg2_context* fake_engine::create_mpeg2_context(int width, int height, int aspect_code,
                                                          int frame_rate_code, int codec_type, int option)
{
    calls.push_back("create_mpeg2_context");
    // The parameters are stored before the failure check, so they can be inspected even when no
    // context is returned.
    mpeg2 = {width, height, aspect_code, frame_rate_code, codec_type, option};
    if (fail_create) return nullptr;
    ++live_mpeg2;
    return reinterpret_cast<vantrel::mpeg2_context*>(new context_record{live_mpeg2});
}

void fake_engine::free_mpeg2_context(vantrel::mpeg2_context* context)
{
    calls.push_back("free_mpeg2_context");
    if (!context) return;
    // MPEG-2 contexts have their own counter, so a leak of one kind is not hidden by the other.
    --live_mpeg2;
    delete reinterpret_cast<context_record*>(context);
}

void fake_engine::mpeg2_set_one_field(vantrel::mpeg2_context&, bool one)
{
    calls.push_back(std::string("mpeg2_set_one_field ") + (one ? "1" : "0"));
    one_field = one;
}

bool fake_engine::mpeg2_set_quality(vantrel::mpeg2_context&, std::uint8_t type_byte)
{
    calls.push_back("mpeg2_set_quality " + std::to_string(type_byte));
    return true;
}

// All transcoding calls come through here. The output is filled with 0xF0 plus the field number,
// so the two fields of a picture can be told apart as F0 and F1. A refused frame or too little
// room returns 0 before anything is written.
std::int64_t fake_engine::transcode(std::string name, vantrel::output_span out, vantrel::payload_span data, int field)
{
    calls.push_back(std::move(name));
    payload.assign(data.begin(), data.end());
    out_room = out.size();
    if (refuse_frames || out.size() < mpeg2_field_bytes) return 0;
    std::fill_n(out.begin(), mpeg2_field_bytes, std::uint8_t(0xF0 + field));
    if (field == 0) {
        // Sequence header start code, 8 bytes of it, then the group of pictures start code.
        static const std::uint8_t headers[] = {0, 0, 1, 0xB3, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 1, 0xB8};
        std::copy(std::begin(headers), std::end(headers), out.begin());
        // The start of field 0 is remembered as the origin for the time code offset. Later fields
        // leave it alone, so the offset counts from the start of the picture.
        picture_start_ = out.data();
    }
    return static_cast<std::int64_t>(mpeg2_field_bytes);
}

std::int64_t fake_engine::mpeg2_transcode_extended(vantrel::mpeg2_context&, vantrel::output_span out,
                                                   vantrel::payload_span p)
{
    // An extended frame is passed on as field 0, so its output also begins with the headers and
    // sets the picture start.
    return transcode("mpeg2_transcode_extended", out, p, 0);
}

std::int64_t fake_engine::mpeg2_transcode_field(vantrel::mpeg2_context&, vantrel::output_span out,
                                                vantrel::payload_span p, int field)
{
    return transcode("mpeg2_transcode_field " + std::to_string(field), out, p, field);
}

std::int64_t fake_engine::mpeg2_transcode_field_any_width(vantrel::mpeg2_context&, vantrel::output_span out,
                                                          vantrel::payload_span p, int field)
{
    // The output is the same as for mpeg2_transcode_field; only the log entry shows which variant
    // was called.
    return transcode("mpeg2_transcode_field_any_width " + std::to_string(field), out, p, field);
}

std::int64_t fake_engine::mpeg2_write_time_code(vantrel::mpeg2_context&, vantrel::output_span at,
                                                std::int64_t timestamp)
{
    calls.push_back("mpeg2_write_time_code");
    // The offset is a difference of two pointers, so a field 0 must have been transcoded earlier
    // into the same buffer. A position directly behind the 16 header bytes gives 16.
    time_code_at = at.data() - picture_start_;
    time_code_timestamp = timestamp;
    std::copy_n("TIME", 4, at.begin());
    return timestamp;
}

}  // namespace vantrel_test
