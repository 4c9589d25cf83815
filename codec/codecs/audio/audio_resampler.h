#pragma once
// One channel of float audio converted from one sample rate to another, with
// an optional gain. A converter keeps its filter history and fractional phase
// between calls, so consecutive blocks join without clicks. It is a value: a
// copy continues at the source's fractional phase with a fresh history, a move
// takes the source's state and leaves the source without one.
#include <cstdint>
#include <utility>
#include <vector>

struct SpeexResamplerState_;

namespace Zurudezave::ZAV::Codecs {

class audio_resampler {
public:
    // Spans of samples: (current position, end). process() advances the
    // current positions by what it consumed and produced.
    using input_span = std::pair<const float*, const float*>;
    using output_span = std::pair<float*, float*>;

    audio_resampler();
    audio_resampler(float input_rate, float output_rate);
    ~audio_resampler();
    audio_resampler(const audio_resampler& other);
    audio_resampler& operator=(const audio_resampler& other);
    audio_resampler(audio_resampler&& other) noexcept;
    audio_resampler& operator=(audio_resampler&& other) noexcept;

    // Rates are rounded to the nearest integer; returns the resampler's result
    // code (0 on success).
    int set_rates(float input_rate, float output_rate);
    void set_gain(float gain) { gain_ = gain; }
    float gain() const { return gain_; }

    // Clears the history, the fractional phase and any pending samples.
    void reset();
    // Takes the other converter's fractional phase. The history cannot be kept
    // across a phase change, so the converter always starts afresh at that
    // phase (reset_first only states that the caller expects it).
    void sync_phase(const audio_resampler& other, bool reset_first);

    // The most outputs n inputs can produce, and the inputs needed for n
    // outputs (32-bit arithmetic); 0 for a converter without state.
    std::uint32_t output_count(std::uint32_t n) const;
    std::uint32_t input_count(std::uint32_t n) const;

    // Converts as many samples as fit; strides are in samples. True when the
    // output span is full afterwards.
    bool process(input_span& input, output_span& output, int input_stride = 1, int output_stride = 1);

    std::uint32_t input_rate() const { return input_rate_; }
    std::uint32_t output_rate() const { return output_rate_; }
    // The fractional phase, in units of 1 / (reduced output-rate term).
    std::uint32_t fractional_phase() const { return phase_; }
    bool has_state() const { return state_ != nullptr; }

private:
    void create(std::uint32_t input_rate, std::uint32_t output_rate);
    void destroy();
    void read_ratio();
    void advance_phase(std::uint32_t produced);
    void impose_phase(std::uint32_t phase);

    SpeexResamplerState_* state_ = nullptr;
    float gain_ = 1.0f;
    std::uint32_t input_rate_ = 48000;
    std::uint32_t output_rate_ = 48000;
    // The ratio input / output in lowest terms, as the resampler keeps it.
    std::uint32_t ratio_num_ = 1;
    std::uint32_t ratio_den_ = 1;
    // The resampler keeps its phase to itself; it moves by ratio_num_ per
    // output sample, modulo ratio_den_, so it is tracked here to be copied.
    std::uint32_t phase_ = 0;
    std::vector<float> scratch_;
};

}  // namespace Zurudezave::ZAV::Codecs
