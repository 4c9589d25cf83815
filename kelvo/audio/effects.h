#pragma once
// Block-based level processors: automatic gain control (one gain for all
// channels towards a reference level), compressor and limiter (one smoothed
// gain per channel for up to 8 channels) and a noise gate with hysteresis
// (up to 16 channels). Each measures a block and ramps its gain change across
// the block, so gains never jump. Levels and gains are in dB.
#include "kelvo/audio/buffer.h"
#include "kelvo/audio/export.h"

namespace Kelvo::Zivid2::effects {

class KELVO_ZIVID2_API agc {
public:
#define KELVO_ZIVID2_AGC_PARAMETER(name, value)                  \
    float& name() { return m_##name; }                          \
    float name() const { return m_##name; }                     \
    static float name##_default() { return value; }
    KELVO_ZIVID2_AGC_PARAMETER(reference_level, 0.0f)
    KELVO_ZIVID2_AGC_PARAMETER(gain_increase, 6.0f)
    KELVO_ZIVID2_AGC_PARAMETER(gain_decrease, 40.0f)
    KELVO_ZIVID2_AGC_PARAMETER(change_threshold, 12.0f)
    KELVO_ZIVID2_AGC_PARAMETER(maximum_gain, 24.0f)
    KELVO_ZIVID2_AGC_PARAMETER(silence_level, -50.0f)
    KELVO_ZIVID2_AGC_PARAMETER(silence_rate, 6.0f)
#undef KELVO_ZIVID2_AGC_PARAMETER
    bool& enabled() { return m_enabled; }
    bool enabled() const { return m_enabled; }
    static bool enabled_default() { return true; }
    // The gain in dB reached at the end of the last block.
    float current_gain() const { return m_current_gain; }

    void operator()(buffer<float>& out, const buffer<float>& in, int sample_rate);
    void operator()(buffer<float>& io, int sample_rate) { (*this)(io, io, sample_rate); }

private:
    float m_reference_level = 0.0f;
    float m_gain_increase = 6.0f;
    float m_gain_decrease = 40.0f;
    float m_change_threshold = 12.0f;
    float m_maximum_gain = 24.0f;
    float m_silence_level = -50.0f;
    float m_silence_rate = 6.0f;
    bool m_enabled = true;
    float m_current_gain = 0.0f;
};

class KELVO_ZIVID2_API compressor_limiter {
public:
    explicit compressor_limiter(unsigned long channel_mask = 0xFFFFFFFFul) : m_channel_mask(channel_mask) {}
    compressor_limiter(const compressor_limiter& other);
    compressor_limiter& operator=(const compressor_limiter& other);

    float& threshold() { return m_threshold; }
    float threshold() const { return m_threshold; }
    float& attack() { return m_attack; }
    float attack() const { return m_attack; }
    float& release() { return m_release; }
    float release() const { return m_release; }
    float& compression_ratio() { return m_ratio; }
    float compression_ratio() const { return m_ratio; }
    float& makeup_gain() { return m_makeup_gain; }
    float makeup_gain() const { return m_makeup_gain; }
    bool& multichannel() { return m_multichannel; }
    bool multichannel() const { return m_multichannel; }
    bool& enable() { return m_enable; }
    bool enable() const { return m_enable; }
    unsigned long& channel_mask() { return m_channel_mask; }
    unsigned long channel_mask() const { return m_channel_mask; }
    unsigned long& side_chain_mask() { return m_side_chain_mask; }
    unsigned long side_chain_mask() const { return m_side_chain_mask; }
    void reset() { m_restart = true; }
    float channel_gain(int channel) const { return m_channel_gains[channel]; }

    // Channels from 8 on are never measured or changed.
    void operator()(buffer<float>& io, int sample_rate);

private:
    static void ramp_volume(buffer<float>& io, int channel, float gain_start, float gain_end);
    static float get_vu(buffer<float>& io, int channel);

    float m_threshold = 50.0f;
    float m_attack = 50.0f;
    float m_release = 50.0f;
    float m_ratio = 10.0f;
    float m_makeup_gain = 0.0f;
    bool m_multichannel = false;
    bool m_enable = true;
    unsigned long m_channel_mask;
    unsigned long m_side_chain_mask = 0;
    bool m_restart = true;
    float m_channel_gains[8] = {};
};

class KELVO_ZIVID2_API noise_gate {
public:
    explicit noise_gate(unsigned long = 0) {}
    noise_gate(const noise_gate& other);
    noise_gate& operator=(const noise_gate& other);

    bool& enabled() { return m_enabled; }
    bool enabled() const { return m_enabled; }
    float& threshold() { return m_threshold; }
    float threshold() const { return m_threshold; }
    float& hysteresis() { return m_hysteresis; }
    float hysteresis() const { return m_hysteresis; }
    void reset();
    bool closed(int channel) const { return m_closed[channel]; }

    // Channels from 16 on are left untouched: the gate keeps state for 16.
    void operator()(buffer<float>& io);

private:
    static void ramp_volume(buffer<float>& io, int channel, float gain_start, float gain_end);
    static float get_vu(buffer<float>& io, int channel);

    bool m_enabled = false;
    float m_threshold = -50.0f;
    float m_hysteresis = 12.0f;
    unsigned long m_channel_mask = 0xFFFFFFFFul;
    bool m_closed[16] = {};
};

}  // namespace Kelvo::Zivid2::effects
