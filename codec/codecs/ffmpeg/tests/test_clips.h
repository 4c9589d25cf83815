#pragma once
// Short clips made with libavcodec's encoders, and the payloads a source
// sends for them (a compressed frame header, the coded frame, and on
// keyframes the parameter sets).
#include "codec/codecs/interface/compressed_frame_header.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct AVFrame;

namespace zav_test {

struct coded_packet {
    std::vector<std::uint8_t> data;
    std::int64_t pts = 0;
    std::int64_t dts = 0;
    bool keyframe = false;
};

struct coded_clip {
    std::vector<coded_packet> packets;  // in decoding order
    std::vector<std::uint8_t> extradata;
};

// Fills the encoder's picture or samples for frame `index`.
using frame_filler = std::function<void(AVFrame* frame, int index)>;

// Video: `encoder` ("libx264", "libx265"), the picture size and libavutil
// pixel format, `frames` pictures, with the parameter sets in the extra data.
// Options are name/value pairs for the encoder. Flushes the encoder so that
// every picture is in the clip. Empty when the encoder is missing.
coded_clip encode_video(const char* encoder, int width, int height, int pixel_format, int frames,
                        const frame_filler& fill, const std::vector<std::pair<std::string, std::string>>& options);

// AAC with libavcodec's own encoder: planar float, 1024 samples a frame.
coded_clip encode_aac(int sample_rate, int channels, int frames, const frame_filler& fill);

// The payload of one packet, extra data behind it on keyframes.
std::vector<std::uint8_t> wrap_payload(std::uint32_t fourcc, const coded_packet& packet,
                                       const std::vector<std::uint8_t>& extradata);

// A smooth, moving 8-bit picture: a slow wave in luma, gradients in chroma.
std::uint8_t wave_luma(int x, int y, int t);
std::uint8_t wave_cb(int x, int y, int t);  // (x, y) in chroma samples
std::uint8_t wave_cr(int x, int y, int t);

// Fills an 8-bit 4:2:0 frame with the wave; the rows from `alpha_row` down
// (when it is below the height) instead carry `alpha_of` as luma and neutral
// chroma, the layout of a picture with its alpha below it.
void fill_wave_420(AVFrame* frame, int t, int alpha_row = 1 << 30,
                   std::uint8_t (*alpha_of)(int x, int y, int t) = nullptr);

// PSNR in dB from a sum of squared errors over `count` samples (99 when
// there is no error).
double psnr_of(double squared_error_sum, std::size_t count, double peak = 255.0);

}  // namespace zav_test
