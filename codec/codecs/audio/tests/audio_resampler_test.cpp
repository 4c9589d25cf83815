// The sample-rate converter: its counts, exact silence, gain, strides, and
// the phase a copy continues at.
#include "codec/codecs/audio/audio_resampler.h"

#include <speex/speex_resampler.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace Zurudezave::ZAV::Codecs {
namespace {

std::vector<float> sine(std::size_t n, double rate, std::size_t offset = 0, float level = 0.8f)
{
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i) s[i] = level * float(std::sin(2 * M_PI * 997.0 * double(i + offset) / rate));
    return s;
}

// Runs one block through and returns what came out.
std::vector<float> run(audio_resampler& r, const std::vector<float>& in)
{
    std::vector<float> out(r.output_count(std::uint32_t(in.size())));
    audio_resampler::input_span i{in.data(), in.data() + in.size()};
    audio_resampler::output_span o{out.data(), out.data() + out.size()};
    r.process(i, o);
    EXPECT_EQ(i.first, in.data() + in.size()) << "every input taken";
    out.resize(std::size_t(o.first - out.data()));
    return out;
}

TEST(audio_resampler, counts_follow_the_reduced_ratio)
{
    audio_resampler r(48000.0f, 44100.0f);
    EXPECT_EQ(r.output_count(480), 443u);
    EXPECT_EQ(r.input_count(441), 482u);
    EXPECT_EQ(r.output_count(0), 2u);
    audio_resampler same;
    EXPECT_EQ(same.output_count(480), 482u);

    // What a block really produces stays within the count.
    std::size_t produced = 0;
    for (int b = 0; b < 20; ++b) {
        const auto out = run(r, sine(480, 48000, 480 * b));
        EXPECT_LE(out.size(), 443u);
        produced += out.size();
    }
    EXPECT_NEAR(double(produced), 20 * 441.0, 60.0);
}

TEST(audio_resampler, rates_round_and_bad_rates_keep_the_converter_working)
{
    audio_resampler r;
    EXPECT_EQ(r.set_rates(44099.6f, 47999.5f), 0);
    EXPECT_EQ(r.input_rate(), 44100u);
    EXPECT_EQ(r.output_rate(), 48000u);
    // A rate of 0 is refused by the library; the converter keeps its ratio and
    // its counts divide by nothing that is 0.
    EXPECT_NE(r.set_rates(0.0f, 48000.0f), 0);
    EXPECT_NE(r.set_rates(std::numeric_limits<float>::quiet_NaN(), 48000.0f), 0);
    EXPECT_EQ(r.input_rate(), 44100u);
    EXPECT_EQ(r.output_count(441), 482u);
    EXPECT_FALSE(run(r, sine(441, 44100)).empty());

    // A converter without state (moved from) produces and counts nothing.
    audio_resampler gone = std::move(r);
    EXPECT_FALSE(r.has_state());
    EXPECT_EQ(r.output_count(480), 0u);
    EXPECT_EQ(r.input_count(480), 0u);
    std::vector<float> in(10, 1.0f), out(10);
    audio_resampler::input_span i{in.data(), in.data() + 10};
    audio_resampler::output_span o{out.data(), out.data() + 10};
    EXPECT_FALSE(r.process(i, o));
    EXPECT_EQ(i.first, in.data());
    // Its copy is a plain 48 kHz converter.
    audio_resampler copy(r);
    EXPECT_TRUE(copy.has_state());
    EXPECT_EQ(copy.input_rate(), 48000u);
    EXPECT_EQ(copy.output_rate(), 48000u);
}

// The library itself, fed real zeros, is the reference for silence.
struct speex_reference {
    SpeexResamplerState* state;
    speex_reference(std::uint32_t from, std::uint32_t to)
        : state(speex_resampler_init_frac(1, from, to, from, to, 5, nullptr))
    {
    }
    ~speex_reference() { speex_resampler_destroy(state); }
    std::vector<float> run(const std::vector<float>& in, std::size_t room)
    {
        std::vector<float> out(room);
        spx_uint32_t in_len = spx_uint32_t(in.size()), out_len = spx_uint32_t(room);
        speex_resampler_process_float(state, 0, in.data(), &in_len, out.data(), &out_len);
        out.resize(out_len);
        return out;
    }
};

TEST(audio_resampler, silence_after_sound_is_exact_zero_and_joins_without_a_jump)
{
    audio_resampler r(48000.0f, 44100.0f);
    speex_reference reference(48000, 44100);
    const auto loud = sine(480, 48000);
    EXPECT_EQ(run(r, loud), reference.run(loud, 443));

    struct silent_block {
        const char* what;
        std::vector<float> samples;
    };
    const silent_block blocks[] = {
        {"zeros", std::vector<float>(480, 0.0f)},
        {"negative zeros", std::vector<float>(480, -0.0f)},
        {"NaN counts as silent", std::vector<float>(480, std::numeric_limits<float>::quiet_NaN())},
    };
    for (const silent_block& b : blocks) {
        const auto out = run(r, b.samples);
        const auto ref = reference.run(std::vector<float>(480, 0.0f), 443);
        ASSERT_EQ(out.size(), ref.size()) << b.what;
        bool tail_in_reference = false;
        for (std::size_t k = 0; k < out.size(); ++k) {
            ASSERT_EQ(out[k], 0.0f) << b.what << " at " << k;
            ASSERT_FALSE(std::signbit(out[k])) << b.what;
            tail_in_reference |= ref[k] != 0.0f;
        }
        if (&b == &blocks[0]) {
            EXPECT_TRUE(tail_in_reference) << "the filter tail is what the shortcut hides";
        }
    }
    // Phase and history moved as for silence: the next sound matches the
    // reference to the bit.
    const auto next = sine(480, 48000, 480);
    EXPECT_EQ(run(r, next), reference.run(next, 443));
}

TEST(audio_resampler, a_single_sample_in_the_middle_is_filtered)
{
    audio_resampler r(48000.0f, 44100.0f);
    std::vector<float> impulse(480, 0.0f);
    impulse[240] = 1.0f;
    const auto out = run(r, impulse);
    double energy = 0;
    for (float v : out) energy += double(v) * v;
    EXPECT_GT(energy, 0.5);
}

TEST(audio_resampler, gain_is_applied_only_beyond_its_threshold)
{
    const auto in = sine(960, 48000);
    audio_resampler unity(48000.0f, 44100.0f);
    const auto plain = run(unity, in);

    audio_resampler nearly(48000.0f, 44100.0f);
    nearly.set_gain(1.000001f);
    EXPECT_EQ(run(nearly, in), plain);

    audio_resampler louder(48000.0f, 44100.0f);
    louder.set_gain(1.1f);
    const auto gained = run(louder, in);
    ASSERT_EQ(gained.size(), plain.size());
    for (std::size_t k = 0; k < plain.size(); ++k) ASSERT_FLOAT_EQ(gained[k], plain[k] * 1.1f) << k;

    // Strided output gets the gain sample by sample, the gaps untouched.
    audio_resampler strided(48000.0f, 44100.0f);
    strided.set_gain(1.1f);
    std::vector<float> out(plain.size() * 2 + 8, 5.0f);
    audio_resampler::input_span i{in.data(), in.data() + in.size()};
    audio_resampler::output_span o{out.data(), out.data() + out.size()};
    strided.process(i, o, 1, 2);
    for (std::size_t k = 0; k < plain.size(); ++k) {
        ASSERT_FLOAT_EQ(out[2 * k], gained[k]) << k;
        ASSERT_EQ(out[2 * k + 1], 5.0f) << k;
    }
}

TEST(audio_resampler, interleaved_input_and_a_full_output_span)
{
    const auto left = sine(960, 48000);
    std::vector<float> interleaved(2 * 960);
    for (std::size_t k = 0; k < 960; ++k) {
        interleaved[2 * k] = left[k];
        interleaved[2 * k + 1] = -9.0f;  // the other channel, not to be read
    }
    audio_resampler plain(48000.0f, 44100.0f), strided(48000.0f, 44100.0f);
    const auto expected = run(plain, left);

    // An output span shorter than the block fills up and reports it, having
    // taken only the input it needed; the rest follows in the next call.
    std::vector<float> out(expected.size());
    audio_resampler::input_span i{interleaved.data(), interleaved.data() + interleaved.size()};
    audio_resampler::output_span o{out.data(), out.data() + 300};
    EXPECT_TRUE(strided.process(i, o, 2, 1));
    EXPECT_EQ(o.first, out.data() + 300);
    EXPECT_LT(i.first, interleaved.data() + interleaved.size());
    EXPECT_EQ((i.first - interleaved.data()) % 2, 0);
    o = {out.data() + 300, out.data() + out.size()};
    strided.process(i, o, 2, 1);
    EXPECT_EQ(out, expected);
}

// After a copy, the copy and its source see the same next input; once the
// copy's fresh history has filled, both produce the same samples, which a
// converter started at phase 0 does not.
TEST(audio_resampler, copy_continues_at_the_source_phase)
{
    for (const auto& [from, to] : {std::pair{44100.0f, 48000.0f}, std::pair{32000.0f, 44100.0f}}) {
        audio_resampler running(from, to);
        running.set_gain(0.5f);
        run(running, sine(1000, from));
        ASSERT_NE(running.fractional_phase(), 0u) << "the case must leave a phase to copy";

        audio_resampler copy(running);
        EXPECT_EQ(copy.fractional_phase(), running.fractional_phase());
        EXPECT_EQ(copy.gain(), 0.5f);
        EXPECT_EQ(copy.input_rate(), running.input_rate());
        audio_resampler assigned;
        assigned = running;
        audio_resampler fresh(from, to);
        fresh.set_gain(0.5f);

        const auto next = sine(4000, from, 1000);
        const auto a = run(running, next);
        const auto b = run(copy, next);
        const auto c = run(assigned, next);
        const auto d = run(fresh, next);
        ASSERT_EQ(a.size(), b.size());
        ASSERT_EQ(a.size(), c.size());
        const std::size_t settled = 400;  // past the filter length
        double copy_error = 0, fresh_error = 0;
        for (std::size_t k = settled; k < std::min(a.size(), d.size()); ++k) {
            copy_error = std::max(copy_error, double(std::fabs(a[k] - b[k])));
            fresh_error = std::max(fresh_error, double(std::fabs(a[k] - d[k])));
            ASSERT_EQ(b[k], c[k]);
        }
        EXPECT_LT(copy_error, 1e-5) << from << " to " << to;
        EXPECT_GT(fresh_error, 1e-3) << from << " to " << to;
    }
}

TEST(audio_resampler, move_takes_the_state_and_sync_phase_copies_it)
{
    audio_resampler a(44100.0f, 48000.0f), twin(44100.0f, 48000.0f);
    const auto first = sine(1000, 44100);
    run(a, first);
    run(twin, first);

    audio_resampler moved(std::move(a));
    const auto next = sine(800, 44100, 1000);
    EXPECT_EQ(run(moved, next), run(twin, next));

    audio_resampler synced(44100.0f, 48000.0f);
    synced.sync_phase(twin, true);
    EXPECT_EQ(synced.fractional_phase(), twin.fractional_phase());
    synced.reset();
    EXPECT_EQ(synced.fractional_phase(), 0u);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs
