#include "tools/zav-test-source/audio_encoder.h"

#include <opus/opus_multistream.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace Zurudezave::ZAV::TestSource {

namespace {

constexpr float tone_level = 0.25f;
// Up to 1,275 bytes per Opus frame and stream, plus room for the
// multistream framing.
constexpr int opus_bytes_per_stream = 1500;

}  // namespace

float tone_sample(int channel, std::int64_t k, int rate)
{
    const double hz = 220.0 * (channel + 1);
    // k modulo the rate keeps the phase exact however long the source runs.
    const double t = double(k % rate) / rate;
    return tone_level * float(std::sin(2 * std::numbers::pi * hz * t));
}

std::unique_ptr<audio_encoder> audio_encoder::open(e_audio format, int rate, int channels, std::string* error)
{
    const auto fail = [&](std::string why) -> std::unique_ptr<audio_encoder> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (format == e_audio::fowt) return std::unique_ptr<audio_encoder>(new audio_encoder(fourcc_fowt, rate, channels));
    if (format != e_audio::opus) return fail("no audio format");
    std::unique_ptr<audio_encoder> e(new audio_encoder(fourcc_opus, rate, channels));
    unsigned char mapping[8];
    for (int c = 0; c < channels; ++c) mapping[c] = static_cast<unsigned char>(c);
    int result = OPUS_OK;
    e->opus_ = opus_multistream_encoder_create(rate, channels, (channels + 1) / 2, channels / 2, mapping,
                                               OPUS_APPLICATION_AUDIO, &result);
    if (!e->opus_ || result != OPUS_OK)
        return fail(std::string("no Opus encoder: ") + opus_strerror(result));
    return e;
}

audio_encoder::~audio_encoder()
{
    if (opus_) opus_multistream_encoder_destroy(opus_);
}

std::vector<std::uint8_t> audio_encoder::next_block()
{
    const int n = block_samples();
    interleaved_.resize(std::size_t(n) * std::size_t(channels_));
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < channels_; ++c)
            interleaved_[std::size_t(k) * std::size_t(channels_) + std::size_t(c)] = tone_sample(c, position_ + k, rate_);
    position_ += n;

    std::vector<std::uint8_t> out;
    if (opus_) {
        out.resize(std::size_t(opus_bytes_per_stream) * std::size_t((channels_ + 1) / 2));
        const int bytes = opus_multistream_encode_float(opus_, interleaved_.data(), n, out.data(), opus_int32(out.size()));
        out.resize(bytes > 0 ? std::size_t(bytes) : 0);
        return out;
    }
    // "fowt": every channel carries the tone at the same scale, so the
    // 16-bit samples use their whole range.
    out.resize(std::size_t(channels_) * 4 + interleaved_.size() * 2);
    for (int c = 0; c < channels_; ++c) std::memcpy(out.data() + 4 * c, &tone_level, 4);
    std::uint8_t* p = out.data() + std::size_t(channels_) * 4;
    for (const float v : interleaved_) {
        const auto s = static_cast<std::int16_t>(std::lround(v / tone_level * 32767.0f));
        std::memcpy(p, &s, 2);
        p += 2;
    }
    return out;
}

}  // namespace Zurudezave::ZAV::TestSource
