/*
 * Each processor measures a block with mixing::vu, derives a gain from the level and passes the
 * linear start and end gains to mixing::copy. The end gain is kept as the start of the next block,
 * so one object must see the consecutive blocks of one stream. Copying a compressor_limiter or a
 * noise_gate transfers settings but not this running state.
 */
#include "kelvo/audio/effects.h"

#include <algorithm>
#include <cmath>

#include "kelvo/audio/mixing.h"

namespace Kelvo::Zivid2::effects {

namespace {
// Converts decibels to an amplitude factor: 0 dB gives 1, 20 dB gives 10 and -20 dB gives 0.1.
float from_db(float db) { return static_cast<float>(std::pow(10.0, static_cast<double>(db) * 0.05)); }
}  // namespace

void agc::operator()(buffer<float>& out, const buffer<float>& in, int sample_rate)
{
    if (!m_enabled) {
        // Forgetting the gain makes processing restart from 0 dB when it is enabled again.
        m_current_gain = 0.0f;
        mixing::copy(in(), in.stride_in_bytes(), out(), out.stride_in_bytes(), out.no_samples(), out.no_channels(),
                     1.0f, 1.0f);
        return;
    }
    // The floor keeps log10 away from zero and puts digital silence at -60 dB.
    float peak = 0.001f;
    // One peak over all channels yields one common gain, which preserves the balance between them.
    for (int c = 0; c < in.no_channels(); ++c) peak = std::max(peak, mixing::vu(in(c), in.no_samples()));
    const float level = 20.0f * std::log10(peak);
    // Block length in seconds, which makes the rates dB per second: 480 samples at 48000 Hz last
    // 0.01 s, so a rate of 6 moves the gain by 0.06 dB.
    const float t = static_cast<float>(in.no_samples()) / static_cast<float>(sample_rate);
    const float g = m_current_gain;
    float next = g;
    // In silence the gain drifts back to 0 dB from either side and stops there, so background
    // noise is not pulled up to the reference.
    if (m_silence_level > level) {
        if (g < 0)
            next = std::min(g + t * m_silence_rate, 0.0f);
        else if (g > 0)
            next = std::max(g - t * m_silence_rate, 0.0f);
    } else {
        // At reference 0 and level -30 the gain needed is 30 dB. With a change threshold of 12 the
        // gain climbs only until it reaches about 18, whereas a gain above the needed one is
        // lowered at once.
        const float needed = m_reference_level - level;
        if (g > needed)
            next = std::max(needed, g - t * m_gain_decrease);
        else if (needed > g + m_change_threshold)
            next = std::min(needed, g + t * m_gain_increase);
    }
    next = std::min(next, m_maximum_gain);
    m_current_gain = next;
    // The start gain is capped as well, since the maximum may have been lowered after the previous
    // block.
    mixing::copy(in(), in.stride_in_bytes(), out(), out.stride_in_bytes(), in.no_samples(), in.no_channels(),
                 from_db(std::min(m_maximum_gain, g)), from_db(next));
}

compressor_limiter::compressor_limiter(const compressor_limiter& other)
    : m_threshold(other.m_threshold), m_attack(other.m_attack), m_release(other.m_release), m_ratio(other.m_ratio),
      m_makeup_gain(other.m_makeup_gain), m_multichannel(other.m_multichannel), m_enable(other.m_enable),
      m_channel_mask(other.m_channel_mask), m_side_chain_mask(other.m_side_chain_mask)
{
}

// The gains already reached by this object stay, so its next block continues smoothly under the
// new settings.
compressor_limiter& compressor_limiter::operator=(const compressor_limiter& other)
{
    m_threshold = other.m_threshold;
    m_attack = other.m_attack;
    m_release = other.m_release;
    m_ratio = other.m_ratio;
    m_makeup_gain = other.m_makeup_gain;
    m_multichannel = other.m_multichannel;
    m_enable = other.m_enable;
    m_channel_mask = other.m_channel_mask;
    m_side_chain_mask = other.m_side_chain_mask;
    return *this;
}

void compressor_limiter::ramp_volume(buffer<float>& io, int channel, float gain_start, float gain_end)
{
    if (channel < io.no_channels()) mixing::copy(io(channel), 0, io(channel), 0, io.no_samples(), 1, gain_start, gain_end);
}

float compressor_limiter::get_vu(buffer<float>& io, int channel)
{
    return channel < io.no_channels() ? mixing::vu(io(channel), io.no_samples()) : 0.0f;
}

void compressor_limiter::operator()(buffer<float>& io, int sample_rate)
{
    if (!m_enable || m_channel_mask == 0) {
        // The next block that is processed then starts its ramps from 0 dB instead of from
        // outdated gains.
        m_restart = true;
        return;
    }
    const float block_ms = static_cast<float>(io.no_samples()) * 1000.0f / static_cast<float>(sample_rate);
    float levels[8];
    float loudest = 0.0f;
    for (int i = 0; i < 8; ++i) {
        levels[i] = get_vu(io, i);
        loudest = std::max(loudest, levels[i]);
    }
    if (m_side_chain_mask != 0) {
        float key = 0.0f;
        for (int i = 0; i < 8; ++i)
            if ((m_side_chain_mask >> i) & 1u) key = std::max(key, levels[i]);
        std::fill(levels, levels + 8, key);
    }
    if (!m_multichannel) std::fill(levels, levels + 8, loudest);
    const float t = from_db(m_threshold);
    for (int i = 0; i < 8; ++i) {
        if (((m_channel_mask >> i) & 1u) == 0) continue;
        float reduction = 0.0f;
        if (levels[i] > t) {
            const float db = 20.0f * std::log10(levels[i]);
            // Equals -(db - threshold) * (ratio - 1) / ratio. A level of -10 dB with threshold -20
            // and ratio 10 gives -9, leaving the output 1 dB above the threshold.
            reduction = -(db * (m_ratio - 1.0f) + (1.0f - m_ratio) * m_threshold) / m_ratio;
        }
        const float target = reduction + m_makeup_gain;
        if (m_restart) m_channel_gains[i] = 0.0f;
        const float c = m_channel_gains[i];
        // A falling gain uses the attack time and a rising one the release time, both in
        // milliseconds; the lower bound of 0.1 prevents division by zero.
        const float tau = c >= target ? std::max(0.1f, m_attack) : std::max(0.1f, m_release);
        // A 10 ms block with a time of 50 gives k = 0.2, so a gain at 0 heading for -9 ends at
        // -1.8. The cap at 1 prevents overshoot.
        const float k = std::min(block_ms / tau, 1.0f);
        const float next = (1.0f - k) * c + k * target;
        ramp_volume(io, i, from_db(c), from_db(next));
        m_channel_gains[i] = next;
    }
    m_restart = false;
}

noise_gate::noise_gate(const noise_gate& other)
    : m_enabled(other.m_enabled), m_threshold(other.m_threshold), m_hysteresis(other.m_hysteresis)
{
}

noise_gate& noise_gate::operator=(const noise_gate& other)
{
    m_enabled = other.m_enabled;
    m_threshold = other.m_threshold;
    m_hysteresis = other.m_hysteresis;
    return *this;
}

void noise_gate::reset() { std::fill(m_closed, m_closed + 16, false); }

void noise_gate::ramp_volume(buffer<float>& io, int channel, float gain_start, float gain_end)
{
    if (channel < io.no_channels()) mixing::copy(io(channel), 0, io(channel), 0, io.no_samples(), 1, gain_start, gain_end);
}

float noise_gate::get_vu(buffer<float>& io, int channel)
{
    return channel < io.no_channels() ? mixing::vu(io(channel), io.no_samples()) : 0.0f;
}

void noise_gate::operator()(buffer<float>& io)
{
    if (!m_enabled) return;
    // With threshold -50 and hysteresis 12 the gate closes below -56 dB and opens above -44 dB;
    // between them it keeps its state, so it does not flutter.
    const float half = m_hysteresis * 0.5f;
    const float low = from_db(m_threshold - half);
    const float high = from_db(m_threshold + half);
    const int channels = std::min(io.no_channels(), 16);
    for (int c = 0; c < channels; ++c) {
        const float v = get_vu(io, c);
        const bool was = m_closed[c];
        bool now = was;
        if (was && v > high) now = false;
        if (!was && v < low) now = true;
        m_closed[c] = now;
        // A change of state fades across this block, while an unchanged state gives a constant 1
        // or 0.
        if ((m_channel_mask >> (c % 32)) & 1u) ramp_volume(io, c, was ? 0.0f : 1.0f, now ? 0.0f : 1.0f);
    }
    // Absent channels are marked open, so one that returns later does not fade in from an old
    // closed state.
    for (int c = std::max(io.no_channels(), 0); c < 16; ++c) m_closed[c] = false;
}

}  // namespace Kelvo::Zivid2::effects
