/*
 * Keeps one decoder for the current format and decides which frames reach it. process compares
 * FourCC and size with the last input: an unchanged format goes straight to the existing decoder,
 * a changed one drops it and asks the factory for another. must_skip_frame is a separate gate that
 * follows sequence numbers, with the caller holding the last accepted one, so that a long-GOP
 * decoder is not fed a frame whose predecessor was skipped.
 */
#include "app/tester/decode_session.h"

#include <cstring>

#include "codec/codecs/video/video_codec_factory.h"

namespace latency_app {
namespace {

namespace codecs = Zurudezave::ZAV::Codecs;
using codec_frame_info = Zurudezave::ZAV::video_frame_info;

// The receive library's descriptor and the codec front end's have one layout.
static_assert(sizeof(codec_frame_info) == sizeof(video_frame_info));

codec_frame_info to_codec(const video_frame_info& v) {
    codec_frame_info c;
    // Copies raw bytes, so both types need the same field order as well as the same size; the
    // assertion above checks only the size.
    std::memcpy(static_cast<void*>(&c), &v, sizeof c);
    return c;
}

video_frame_info from_codec(const codec_frame_info& c) {
    video_frame_info v;
    std::memcpy(&v, static_cast<const void*>(&c), sizeof v);
    return v;
}

using Zurudezave::ZAV::fourcc;

uint32_t read_u32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool same_format(const video_frame_info& a, const video_frame_info& b) {
    return a.fourcc == b.fourcc && a.xres == b.xres && a.yres == b.yres;
}

}  // namespace

video_decoder_factory default_video_decoder_factory() {
    return [](const codec_frame_info& input, codecs::frame_data payload, codecs::decoder_flags flags,
              const codecs::preferred_gpu_list& gpus) { return codecs::create_video_codec(input, payload, flags, gpus); };
}

decode_session::decode_session(codecs::decoder_flags mode_flags, codecs::preferred_gpu_list gpus,
                               video_decoder_factory factory)
    : mode_flags_(mode_flags), gpus_(std::move(gpus)), factory_(std::move(factory)) {}

void decode_session::reset() {
    decoder_.reset();
    last_input_ = video_frame_info{};
}

bool decode_session::process(video_frame_info& out, const video_frame_info& in, codecs::frame_data data) {
    const codec_frame_info input = to_codec(in);
    codec_frame_info result = to_codec(out);
    if (same_format(in, last_input_)) {
        // No new decoder while the format stays: a format no decoder took
        // keeps failing until it changes.
        if (decoder_ && decoder_->submit_frame(result, input, data)) {
            out = from_codec(result);
            return true;
        }
        out = video_frame_info{};
        return false;
    }
    reset();
    // The second try drops all mode flags, so a format the requested mode cannot handle may still
    // get a plain decoder. With mode flags already 0 both tries would be equal, and the loop runs
    // once.
    const codecs::decoder_flags tries[2] = {mode_flags_, 0};
    for (int i = 0; i < (mode_flags_ != 0 ? 2 : 1); ++i) {
        decoder_ = factory_ ? factory_(input, data, tries[i], gpus_) : nullptr;
        last_input_ = in;
        // Starts again from the caller's description, since a failed first try may have changed
        // result.
        result = to_codec(out);
        if (decoder_ && decoder_->submit_frame(result, input, data)) {
            out = from_codec(result);
            return true;
        }
        // Releases the failed decoder before the factory makes the next one. After the last try it
        // leaves null, which makes later frames of this format fail at once.
        decoder_.reset();
    }
    out = video_frame_info{};
    return false;
}

bool read_compressed_frame_header(const uint8_t* data, size_t size, compressed_frame_header_view& header) {
    // The furthest field read below ends at byte 35, so 40 bytes cover them all. On false the
    // caller's header is left untouched.
    if (!data || size < 40) return false;
    header.header_size = read_u32(data);
    header.fourcc = read_u32(data + 4);
    header.sequence = static_cast<uint16_t>(data[24] | data[25] << 8);
    header.keyframe = (read_u32(data + 32) & 1) != 0;
    return true;
}

void write_default_compressed_frame_header(uint8_t* data) {
    std::memset(data, 0, 40);
    data[0] = 40;
    const uint32_t h264 = fourcc("H264");
    std::memcpy(data + 4, &h264, 4);
}

bool must_skip_frame(uint16_t& last_sequence, const video_frame_info& in, const uint8_t* data, size_t size) {
    switch (in.fourcc) {
        case fourcc("UYVY"): case fourcc("UYVA"): case fourcc("YUY2"): case fourcc("NV12"):
        case fourcc("NV16"): case fourcc("NV24"): case fourcc("YV12"): case fourcc("BGRA"):
        case fourcc("BGRX"): case fourcc("BGR "): case fourcc("AYUV"): case fourcc("YA20"):
        case fourcc("YA22"): case fourcc("YA44"): case fourcc("KVQ0"): case fourcc("KVQ1"):
        case fourcc("KVQ2"): case fourcc("KVQ3"): case fourcc("KVQ4"): case fourcc("KVQ7"):
        case fourcc("KVQ9"):
            // Every intra FourCC the codec front end decodes is a picture of
            // its own; KVQ5, which it refuses, stays out.
            last_sequence = 0;
            return false;
        case fourcc("H264"): case fourcc("HEVC"): case fourcc("A264"): case fourcc("AEVC"):
        case fourcc("VP90"): case fourcc("M2V1"): {
            compressed_frame_header_view header;
            if (!read_compressed_frame_header(data, size, header)) return true;
            // The cast makes the count wrap: after 65535 the next expected number is 0, not 65536.
            // After a gap last_sequence stays put, so with 7 accepted and 8 lost, 9 and 10 are
            // both skipped until a keyframe restarts the count.
            if (header.keyframe || static_cast<uint16_t>(last_sequence + 1) == header.sequence) {
                last_sequence = header.sequence;
                return false;
            }
            return true;
        }
        default:
            last_sequence = 0;
            return true;
    }
}

}  // namespace latency_app
