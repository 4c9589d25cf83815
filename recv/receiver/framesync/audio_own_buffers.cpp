// Own-buffer mode of the synchroniser's audio: resampled blocks kept in the
// synchroniser's own pool, pulled sample by sample into the application's
// buffer at the rate and channel count of each pull.
#include "recv/receiver/framesync/audio_block.h"
#include "recv/receiver/framesync/framesync_audio.h"
#include "recv/receiver/framesync/framesync_limits.h"
#include "recv/receiver/framesync/kept_text.h"
#include "recv/receiver/framesync/rate_control.h"

#include <algorithm>
#include <cstring>

namespace Zurudezave::ZAV::Zivurav::framesync {

namespace {

// With 1600 samples per pull, the value last_pull_size_ starts at, the target is 3360 queued
// samples: two whole pulls and a little more.
constexpr double target_factor = 2.1;   // queue target in pull sizes
// Applied to the sum of two channels, not to each one's share: two equal samples of 0.5 give
// 0.707.
constexpr float two_to_one_mix = 0.707f;

// Rounds to the nearest count and adds 2 spare samples: 1600 inputs from 44100 to 48000 give 1741
// + 2 = 1743. An input rate of 0 gives 0, which audio_block_bytes then refuses, so the block is
// dropped.
uint64_t estimate(const Codecs::audio_resampler& c, uint32_t n)
{
    const uint64_t in = c.input_rate(), out = c.output_rate();
    if (in == 0) return 0;
    return (uint64_t(n) * out + in / 2) / in + 2;
}

}  // namespace

// Reached from done() once the descriptor has passed its checks; done() also frees block
// afterwards, so it is only borrowed here and may be overwritten. The lock is held throughout the
// conversion, so a pull waits and cannot change the output format halfway.
void framesync_audio::done_own_buffers(const audio_frame_info& info, float* block)
{
    std::lock_guard g(lock_);
    input_rate_ = info.sample_rate;
    input_channels_ = info.no_channels;
    // output_channels_ starts at 4, so a synchroniser created with a rate queues 4-channel blocks
    // even before its first pull.
    const int32_t d = output_rate_;
    const int32_t m = output_channels_;
    if (d < 1 || m < 1) return;  // no pull has said what to produce yet

    const double target = target_factor * double(last_pull_size_);
    const double x = rate_correction(own_buffer_rate_control, smoothed_error_, double(queued_), target);
    // Only outputs that have an input need a converter: 6 channels in and 2 out take 2. A mono
    // output takes 1, because its inputs are mixed before resampling.
    const std::size_t count = std::size_t(std::min(m, input_channels_));
    if (!set_converters(count, x, info.sample_rate, d)) return;

    const uint32_t samples = uint32_t(info.no_samples);
    const uint64_t n64 = estimate(converters_.front(), samples);
    // The size is checked while the count is still 64 bits wide; the narrowing below therefore
    // cannot lose anything.
    const std::size_t out_bytes = audio_block_bytes(m, int64_t(n64));
    if (!out_bytes) return;
    const uint32_t n = uint32_t(n64);
    float* out = audio_block::alloc(pool_, out_bytes);
    if (!out) return;

    entry e;
    e.block = out;
    e.bytes = out_bytes;
    e.info = info;
    e.info.no_channels = m;
    e.info.sample_rate = d;
    // The descriptor's pointer is cleared because the text is the sender's; the entry keeps its
    // own copy and pull() supplies the pointer again.
    e.info.metadata = nullptr;
    e.metadata = keep_text(info.metadata);

    uint32_t p = 0;
    if (input_channels_ > 1 && m == 1) {
        // The second channel starts samples floats after the first. The mix overwrites the first
        // channel, and input channels beyond the second are not heard.
        for (uint32_t k = 0; k < samples; ++k) block[k] = (block[k] + block[samples + k]) * two_to_one_mix;
        p = convert(0, block, samples, out, n);
    } else {
        // Channels are packed p samples apart, not n, because pull() steps through a block by its
        // no_samples. The first channel has room for n and fixes p; with n = 1743 and p = 1741,
        // the second starts at float 1741 and may write at most 1741 samples.
        for (int32_t i = 0; i < m; ++i) {
            float* channel = out + std::size_t(i) * p;
            uint32_t produced = 0;
            if (i < input_channels_) {
                produced = convert(std::size_t(i), block + std::size_t(i) * samples, samples, channel, i == 0 ? n : p);
                if (i == 0) {
                    p = produced;
                    continue;
                }
            } else if (i == 1 && input_channels_ == 1) {
                // A mono source is heard on the first two outputs; further outputs get the silence
                // below.
                std::memcpy(channel, out, std::size_t(p) * 4);
                produced = p;
            }
            // Silences outputs without an input and the tail of a channel whose converter gave
            // fewer than p samples.
            std::fill(channel + produced, channel + p, 0.0f);
        }
    }
    e.info.no_samples = int32_t(p);

    // More than one second waiting is cut to under half a second: at 48000, a queue of 48001 loses
    // old blocks until fewer than 24000 samples remain. The new block is not yet counted.
    if (queued_ > d)
        while (!queue_.empty() && queued_ >= d / 2) drop_head_locked();
    while (!queue_.empty() && queued_bytes_ + e.bytes > max_queued_audio_bytes) drop_head_locked();
    try {
        queue_.push_back(std::move(e));
    } catch (...) {
        // An entry does not free its block when it is destroyed, so the block must go back to the
        // pool by hand.
        audio_block::free(pool_, out);
        return;
    }
    // Counted only after the push has succeeded, so the totals match the queue. The bytes are
    // those reserved for the estimate, not just those of the p samples produced.
    queued_ += int32_t(p);
    queued_bytes_ += out_bytes;
}

// Delivers the full number of samples or silence, never a partly filled buffer.
void framesync_audio::pull(float* buffer, int stride, audio_frame_info* out, int rate, int channels, int samples)
{
    audio_frame_info ignored{};
    if (!out) out = &ignored;
    if (!buffer || mode_ != e_audio_mode::own_buffers) {
        std::memset(out, 0, sizeof *out);
        return;
    }
    std::lock_guard g(lock_);
    // Ends the life of the text given by the previous pull, even if this one is refused or silent.
    pulled_metadata_.reset();
    const int32_t a = rate ? rate : input_rate_;
    const int32_t b = channels ? channels : input_channels_;
    out->sample_rate = a;
    out->no_channels = b;
    // A call with rate, channels and samples all 0 stops here, having reported the incoming format
    // without touching the queue.
    if (a <= 0 || b <= 0 || samples <= 0) return;
    // What the converters and blocks could not serve, and a stride that would
    // make the channels overlap in the application's buffer, are refused.
    if (a > max_sample_rate || b > max_audio_channels || samples > int32_t(max_audio_block_bytes / 4) ||
        stride < 0 || (b > 1 && int64_t(stride) < int64_t(samples) * 4))
        return;
    const int32_t c = samples;
    // Noted even when the pull ends in silence, since done_own_buffers derives its queue target
    // from it.
    last_pull_size_ = c;
    out->no_samples = c;
    out->metadata = nullptr;
    // Queued blocks have the old rate and channel count, which the copy below cannot read. They
    // are discarded, so this pull returns silence and later blocks arrive in the new format.
    if (a != output_rate_ || b != output_channels_) {
        output_rate_ = a;
        output_channels_ = b;
        clear_queue_locked();
    }
    unsigned char* bytes = reinterpret_cast<unsigned char*>(buffer);
    // Nothing is consumed here: with 1000 samples queued and 1600 wanted, the 1000 stay and the
    // queue can grow to a full pull.
    if (queued_ < c) {
        // A mono pull may leave the stride at 0: its one channel is still c samples.
        const std::size_t silence = b == 1 ? std::max<std::size_t>(std::size_t(stride), std::size_t(c) * 4)
                                           : std::size_t(b) * std::size_t(stride);
        std::memset(bytes, 0, silence);
        return;
    }
    // At least one sample is queued at this point, so a head exists. Its times belong to its first
    // unread sample, because partial reads move them forward below.
    out->timecode = queue_.front().info.timecode;
    out->timestamp = queue_.front().info.timestamp;
    int32_t copied = 0;
    while (copied < c && !queue_.empty()) {
        entry& head = queue_.front();
        // The first text met wins, and moving it out of the entry means a block spread over
        // several pulls shows it once.
        if (!out->metadata && head.metadata) {
            pulled_metadata_ = std::move(head.metadata);
            out->metadata = pulled_metadata_.get();
        }
        const int32_t head_samples = head.info.no_samples;
        // With 141 samples left in the head and 1600 wanted, this pass copies 141 and the next
        // block supplies the other 1459.
        const int32_t f = std::min(head_samples - read_offset_, c - copied);
        for (int32_t k = 0; k < b; ++k)
            std::memcpy(bytes + std::size_t(k) * std::size_t(stride) + std::size_t(copied) * 4,
                        head.block + std::size_t(k) * std::size_t(head_samples) + std::size_t(read_offset_),
                        std::size_t(f) * 4);
        read_offset_ += f;
        copied += f;
        if (read_offset_ >= head_samples) {
            queued_ -= f;
            drop_head_locked();  // nothing is left of it to count
        } else {
            const int64_t head_rate = head.info.sample_rate;
            // Times advance in units of 10,000,000 per second, rounded to nearest: 1600 samples at
            // 48000 add 333333.
            const int64_t step = (int64_t(f) * 10'000'000 + head_rate / 2) / head_rate;
            head.info.timecode += step;
            head.info.timestamp += step;
            queued_ -= f;
        }
    }
}

}  // namespace Zurudezave::ZAV::Zivurav::framesync
