#pragma once
// AAC test material made with libavcodec's own encoder: a stereo sine cut
// into frames, each wrapped in the compressed frame header the receiver's
// AAC payloads carry, with the AudioSpecificConfig as the keyframe's extra data.
#include <cstdint>
#include <vector>

namespace aac_test {

struct encoded_stream {
    int sample_rate = 48000;
    int channels = 2;
    std::vector<std::uint8_t> config;               // AudioSpecificConfig
    std::vector<std::vector<std::uint8_t>> frames;  // raw AAC access units
};

encoded_stream encode_sine(int frames, int sample_rate = 48000, int channels = 2);

// header + frame + config (keyframe flag set when the config is not empty)
std::vector<std::uint8_t> wrap(const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& config);

// The planar float output libavcodec's decoder gives for the frames, frame by
// frame (channel c of frame f at [f][c]).
std::vector<std::vector<std::vector<float>>> decode_reference(const encoded_stream& stream);

}  // namespace aac_test
