/*
 * Resamples one channel of float samples with a Speex state and applies a gain, on strided spans
 * so that interleaved channels can be handled one by one. Beside the state it keeps its own copy
 * of the reduced rate ratio and of the fractional output position, phase_, which must follow each
 * step that moves the state. That lets a copied or synchronised instance reach the same position
 * by feeding silence from a clean start. Without a state, as after being moved from, process
 * leaves the spans alone.
 */
#include "codec/codecs/audio/audio_resampler.h"

#include "codec/fxlib/audio/audio_samples.h"

#include <speex/speex_resampler.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace Zurudezave::ZAV::Codecs {

namespace {

constexpr int quality = 5;
constexpr std::uint32_t default_rate = 48000;

// x + 0.5 truncated; what cannot be a rate becomes 0, which the resampler refuses.
std::uint32_t round_rate(float rate)
{
    // Written so that NaN fails the test too and gives 0, as negative rates do.
    if (!(rate >= 0.0f)) return 0;
    const double r = double(rate) + 0.5;
    if (r >= double(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(r);
}

std::uint32_t span_length(std::ptrdiff_t elements, int stride)
{
    if (elements <= 0) return 0;
    // A remainder shorter than a stride is dropped: 7 floats at stride 2 give 3 samples.
    const std::ptrdiff_t n = elements / stride;
    // Counts stay within what the gain kernel's 32-bit count can take.
    constexpr std::ptrdiff_t most = std::numeric_limits<std::int32_t>::max();
    return std::uint32_t(n > most ? most : n);
}

// A NaN sample counts as silent, like 0. The first and the middle sample are
// looked at first: in sound they almost always tell at once.
bool is_silent(const float* in, std::uint32_t length, int stride)
{
    auto loud = [&](std::uint32_t i) {
        const float v = in[std::size_t(i) * std::size_t(stride)];
        return v > 0.0f || v < 0.0f;
    };
    // Sample 0 is read unconditionally, so the length must not be 0; process checks that first.
    if (loud(0) || loud(length / 2)) return false;
    for (std::uint32_t i = length; i-- > 0;)
        if (loud(i)) return false;
    return true;
}

// x such that a * x = 1 modulo m, for a and m without a common factor.
std::uint64_t inverse_mod(std::uint64_t a, std::uint64_t m)
{
    // Extended Euclid, keeping a * new_t equal to new_r modulo m. For a = 147 and m = 160 the
    // remainders run 13, 4, 1, 0 and t ends at -37, which becomes 123; 147 * 123 = 18081 = 113 *
    // 160 + 1.
    std::int64_t t = 0, new_t = 1;
    std::int64_t r = std::int64_t(m), new_r = std::int64_t(a % m);
    while (new_r != 0) {
        const std::int64_t q = r / new_r;
        std::int64_t tmp = t - q * new_t;
        t = new_t;
        new_t = tmp;
        tmp = r - q * new_r;
        r = new_r;
        new_r = tmp;
    }
    if (t < 0) t += std::int64_t(m);
    return std::uint64_t(t);
}

}  // namespace

audio_resampler::audio_resampler() { create(default_rate, default_rate); }

audio_resampler::audio_resampler(float input_rate, float output_rate)
{
    // A state at the default rates comes first, so a pair that set_rates refuses still leaves an
    // instance that can process.
    create(default_rate, default_rate);
    set_rates(input_rate, output_rate);
}

audio_resampler::~audio_resampler() { destroy(); }

// A new Speex state is made at the same rates and moved to the same phase; the filter history is
// not carried over and starts silent. A moved-from source has no state and gives the default
// rates, with its gain kept.
audio_resampler::audio_resampler(const audio_resampler& other) : gain_(other.gain_)
{
    if (!other.state_) {
        create(default_rate, default_rate);
        return;
    }
    create(other.input_rate_, other.output_rate_);
    impose_phase(other.phase_);
}

audio_resampler& audio_resampler::operator=(const audio_resampler& other)
{
    if (this == &other) return *this;
    destroy();
    gain_ = other.gain_;
    if (!other.state_) {
        create(default_rate, default_rate);
        return *this;
    }
    create(other.input_rate_, other.output_rate_);
    impose_phase(other.phase_);
    return *this;
}

// The pointer is taken over and nulled in the source, so only one of the two destroys the state.
audio_resampler::audio_resampler(audio_resampler&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)),
      gain_(other.gain_),
      input_rate_(other.input_rate_),
      output_rate_(other.output_rate_),
      ratio_num_(other.ratio_num_),
      ratio_den_(other.ratio_den_),
      phase_(std::exchange(other.phase_, 0)),
      scratch_(std::move(other.scratch_))
{
}

audio_resampler& audio_resampler::operator=(audio_resampler&& other) noexcept
{
    if (this == &other) return *this;
    destroy();
    state_ = std::exchange(other.state_, nullptr);
    gain_ = other.gain_;
    input_rate_ = other.input_rate_;
    output_rate_ = other.output_rate_;
    ratio_num_ = other.ratio_num_;
    ratio_den_ = other.ratio_den_;
    phase_ = std::exchange(other.phase_, 0);
    scratch_ = std::move(other.scratch_);
    return *this;
}

// Overwrites state_ without freeing it, so an old state must be destroyed first. On failure state_
// is null and the recorded rates keep their earlier values.
void audio_resampler::create(std::uint32_t input_rate, std::uint32_t output_rate)
{
    int error = RESAMPLER_ERR_SUCCESS;
    state_ = speex_resampler_init_frac(1, input_rate, output_rate, input_rate, output_rate, quality, &error);
    phase_ = 0;
    if (!state_) return;
    input_rate_ = input_rate;
    output_rate_ = output_rate;
    read_ratio();
}

void audio_resampler::destroy()
{
    if (state_) speex_resampler_destroy(state_);
    state_ = nullptr;
    phase_ = 0;
}

// Speex reduces the fraction, so 44100 to 48000 reads back as 147/160: an output advances the
// input by 147/160 of a sample, and phases count in 160ths.
void audio_resampler::read_ratio()
{
    spx_uint32_t num = 0, den = 0;
    speex_resampler_get_ratio(state_, &num, &den);
    ratio_num_ = num;
    ratio_den_ = den;
}

int audio_resampler::set_rates(float input_rate, float output_rate)
{
    const std::uint32_t in = round_rate(input_rate);
    const std::uint32_t out = round_rate(output_rate);
    if (!state_) {
        int error = RESAMPLER_ERR_SUCCESS;
        state_ = speex_resampler_init_frac(1, in, out, in, out, quality, &error);
        phase_ = 0;
        if (!state_) return error;
        input_rate_ = in;
        output_rate_ = out;
        read_ratio();
        return RESAMPLER_ERR_SUCCESS;
    }
    const std::uint32_t old_den = ratio_den_;
    const int result = speex_resampler_set_rate_frac(state_, in, out, in, out);
    if (result != RESAMPLER_ERR_SUCCESS) return result;
    input_rate_ = in;
    output_rate_ = out;
    read_ratio();
    // The resampler rescales its phase to the new denominator the same way.
    if (old_den != 0 && old_den != ratio_den_) {
        // With 44100 in, going from 48000 to 96000 out turns phase 80 of 160 into 160 of 320.
        phase_ = std::uint32_t(std::uint64_t(phase_) * ratio_den_ / old_den);
        if (phase_ >= ratio_den_) phase_ = ratio_den_ - 1;
    }
    return result;
}

void audio_resampler::reset()
{
    if (state_) speex_resampler_reset_mem(state_);
    phase_ = 0;
}

// Takes over the other's position, converted to this denominator. If the phases already agree and
// no reset is asked for, the history is kept; otherwise it is cleared, because impose_phase counts
// from phase 0.
void audio_resampler::sync_phase(const audio_resampler& other, bool reset_first)
{
    if (!state_) return;
    std::uint32_t target = other.phase_;
    if (other.ratio_den_ != ratio_den_ && other.ratio_den_ != 0)
        target = std::uint32_t(std::uint64_t(target) * ratio_den_ / other.ratio_den_);
    if (!reset_first && target == phase_) return;
    reset();
    impose_phase(target);
}

std::uint32_t audio_resampler::output_count(std::uint32_t n) const
{
    if (!state_ || ratio_num_ == 0) return 0;
    // Rounded to nearest with 2 to spare: 441 inputs at 147/160 give 480 + 2 = 482.
    return (n * ratio_den_ + ratio_num_ / 2) / ratio_num_ + 2;
}

std::uint32_t audio_resampler::input_count(std::uint32_t n) const
{
    if (!state_ || ratio_den_ == 0) return 0;
    return (n * ratio_num_ + ratio_den_ / 2) / ratio_den_ + 2;
}

void audio_resampler::advance_phase(std::uint32_t produced)
{
    if (ratio_den_ == 0) return;
    // From phase 0 at 147/160 the first output leads to 147, the second to 294 mod 160 = 134.
    phase_ = std::uint32_t((std::uint64_t(phase_) + std::uint64_t(produced) * ratio_num_) % ratio_den_);
}

// From a clean start, k outputs of zero input leave the phase at k x num mod
// den and the history silent, which is a fresh history at that phase; num and
// den have no common factor, so one k below den reaches every phase.
void audio_resampler::impose_phase(std::uint32_t phase)
{
    if (!state_ || ratio_den_ <= 1) return;
    phase %= ratio_den_;
    if (phase == 0) return;
    // For phase 1 at 147/160, k is 123, since 123 * 147 = 18081 leaves 1 modulo 160. That takes
    // 18081 / 160 = 113 inputs, plus 2 to spare.
    const std::uint64_t k = std::uint64_t(phase) * inverse_mod(ratio_num_, ratio_den_) % ratio_den_;
    const std::uint64_t inputs = k * ratio_num_ / ratio_den_ + 2;
    spx_uint32_t in_len = inputs > std::numeric_limits<spx_uint32_t>::max() ? std::numeric_limits<spx_uint32_t>::max()
                                                                            : spx_uint32_t(inputs);
    spx_uint32_t out_len = spx_uint32_t(k);
    scratch_.resize(std::size_t(k));
    // An earlier process call may have left wider strides on the state, and scratch_ has room for
    // k adjacent samples only.
    speex_resampler_set_input_stride(state_, 1);
    speex_resampler_set_output_stride(state_, 1);
    speex_resampler_process_float(state_, 0, nullptr, &in_len, scratch_.data(), &out_len);
    advance_phase(out_len);
    scratch_.clear();
}

bool audio_resampler::process(input_span& input, output_span& output, int input_stride, int output_stride)
{
    if (!state_ || input_stride < 1 || output_stride < 1) return output.first >= output.second;

    speex_resampler_set_input_stride(state_, spx_uint32_t(input_stride));
    speex_resampler_set_output_stride(state_, spx_uint32_t(output_stride));
    // Speex reads these as the samples available and overwrites them with those consumed and
    // produced, which the steps below rely on.
    spx_uint32_t in_len = span_length(input.second - input.first, input_stride);
    spx_uint32_t out_len = span_length(output.second - output.first, output_stride);

    if (in_len > 0 && is_silent(input.first, in_len, input_stride)) {
        // Zero input moves the phase and the history as silence would; its
        // output is written as exact zeros, so no tail of earlier sound (and
        // no NaN) leaks into a silent block.
        speex_resampler_process_float(state_, 0, nullptr, &in_len, output.first, &out_len);
        for (spx_uint32_t i = 0; i < out_len; ++i) output.first[std::size_t(i) * std::size_t(output_stride)] = 0.0f;
    } else {
        speex_resampler_process_float(state_, 0, input.first, &in_len, output.first, &out_len);
        if (std::fabs(gain_ - 1.0f) > 0.00001f && out_len > 0) {
            if (output_stride == 1)
                fxlib::float_planar_copy(output.first, 0, output.first, 0, std::int32_t(out_len), 1, gain_);
            else
                for (spx_uint32_t i = 0; i < out_len; ++i)
                    output.first[std::size_t(i) * std::size_t(output_stride)] *= gain_;
        }
    }
    // Counts what Speex really produced, not the room offered, or phase_ would part from the
    // state.
    advance_phase(out_len);
    input.first += std::size_t(in_len) * std::size_t(input_stride);
    output.first += std::size_t(out_len) * std::size_t(output_stride);
    return output.first >= output.second;
}

}  // namespace Zurudezave::ZAV::Codecs
