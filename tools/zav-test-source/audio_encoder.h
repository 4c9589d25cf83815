#pragma once
// The source's audio: a steady tone per channel (channel c at 220 x (c + 1)
// Hz, a quarter of full scale), cut into 20 ms blocks and coded either as
// the native "fowt" format (a float scale per channel, then 16-bit samples
// interleaved over the channels whose scale is not 0) or as Opus through
// libopus, in the multistream layout a receiver decodes: (channels + 1) / 2
// streams, channels / 2 of them coupled, channels mapped in order.
#include "tools/zav-test-source/source_settings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct OpusMSEncoder;

namespace Zurudezave::ZAV::TestSource {

inline constexpr std::uint32_t fourcc_fowt = 'f' | ('o' << 8) | ('w' << 16) | (std::uint32_t('t') << 24);
inline constexpr std::uint32_t fourcc_opus = 'O' | ('p' << 8) | ('u' << 16) | (std::uint32_t('s') << 24);

// The tone's sample k of channel c, in -1 to 1.
float tone_sample(int channel, std::int64_t k, int rate);

class audio_encoder {
public:
    // Null with `error` filled when the format is none or libopus refuses.
    static std::unique_ptr<audio_encoder> open(e_audio format, int rate, int channels, std::string* error);
    ~audio_encoder();
    audio_encoder(const audio_encoder&) = delete;
    audio_encoder& operator=(const audio_encoder&) = delete;

    std::uint32_t fourcc() const { return fourcc_; }
    int rate() const { return rate_; }
    int channels() const { return channels_; }
    int block_samples() const { return rate_ * audio_block_ms / 1000; }  // per channel

    // The payload of the next block; empty when the coder failed.
    std::vector<std::uint8_t> next_block();

private:
    audio_encoder(std::uint32_t fourcc, int rate, int channels) : fourcc_(fourcc), rate_(rate), channels_(channels) {}

    std::uint32_t fourcc_;
    int rate_;
    int channels_;
    std::int64_t position_ = 0;  // samples per channel coded so far
    OpusMSEncoder* opus_ = nullptr;
    std::vector<float> interleaved_;
};

}  // namespace Zurudezave::ZAV::TestSource
