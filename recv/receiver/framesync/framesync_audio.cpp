/*
 * Lends pool blocks to the receiver, resamples what comes back and queues the result for the
 * application to pull. request() lends a block, and done() checks it, passes it to the path of the
 * current mode and then frees it. In application-buffer mode the sound goes through scratch_ into
 * a buffer the application supplies, whose token moves from queue_ to handed_out_ on a pull and
 * returns on free(). lock_ guards the queues and their totals, but that path uses converters_ and
 * scratch_ outside it, so calls to done() must not overlap.
 */
#include "recv/receiver/framesync/framesync_audio.h"

#include "recv/receiver/framesync/audio_block.h"
#include "recv/receiver/framesync/framesync_limits.h"
#include "recv/receiver/framesync/kept_text.h"
#include "recv/receiver/framesync/rate_control.h"

#include <algorithm>
#include <cstring>

namespace Zurudezave::ZAV::Zivurav::framesync {

namespace {

// The first letter is the lowest byte, giving 0x70544C46.
constexpr uint32_t fourcc_fltp = 'F' | ('L' << 8) | ('T' << 16) | (uint32_t('p') << 24);

// Rates the converter may be set to: neither 0 nor negative (they are
// divided by), none above the highest rate, and no down-conversion steeper
// than the filter bound allows.
bool usable_rates(int64_t input_rate, int64_t output_rate)
{
    // The ratio matters only for outputs below 3000, as 3000 x 256 is already the highest rate: an
    // output of 1000 accepts inputs up to 256000.
    return input_rate >= 1 && output_rate >= 1 && input_rate <= max_sample_rate && output_rate <= max_sample_rate &&
           input_rate <= output_rate * max_downsample_ratio;
}

}  // namespace

framesync_audio::framesync_audio(ZAV_recv_callbacks* application, e_audio_mode mode, int output_rate)
    : application_(application), mode_(mode), output_rate_(output_rate)
{
}

framesync_audio::~framesync_audio()
{
    std::lock_guard g(lock_);
    // Tokens the application pulled but did not free are returned here along with the queued ones,
    // so it gets every buffer back through audio_done.
    if (mode_ == e_audio_mode::application_buffers) {
        for (entry& e : queue_) give_back(e);
        for (entry& e : handed_out_) give_back(e);
    } else {
        for (entry& e : queue_) audio_block::free(pool_, e.block);
    }
    queue_.clear();
    handed_out_.clear();
    converters_.clear();
}

// The token is the address of the samples themselves, which lets done() find the capacity stored
// in front of them. Channels lie one after another, so the stride is one channel's bytes. A result
// of 0 means refusal.
uintptr_t framesync_audio::request(const audio_frame_info* info, int* fourcc, int* stride, void** buffer)
{
    if (!info || !buffer) return 0;
    const std::size_t bytes = audio_block_bytes(info->no_channels, info->no_samples);
    if (!bytes) return 0;
    float* block = audio_block::alloc(pool_, bytes);
    if (!block) return 0;
    if (fourcc) *fourcc = int(fourcc_fltp);
    if (stride) *stride = info->no_samples * 4;
    *buffer = block;
    return reinterpret_cast<uintptr_t>(block);
}

// The token must come from request(), since its header is read. The block returns to the pool
// whether it was used, failed or rejected.
void framesync_audio::done(uintptr_t token, bool failed, const audio_frame_info* info)
{
    float* block = reinterpret_cast<float*>(token);
    if (!block) return;
    // A block is used only as far as it was given out, in the format it was
    // asked for.
    const bool usable = !failed && info && info->fourcc == fourcc_fltp &&
                        audio_block_bytes(info->no_channels, info->no_samples) != 0 &&
                        audio_block_bytes(info->no_channels, info->no_samples) <= audio_block::capacity(block) &&
                        info->sample_rate >= 1 && info->sample_rate <= max_sample_rate;
    if (usable) {
        try {
            if (mode_ == e_audio_mode::application_buffers)
                done_application_buffers(*info, block);
            else
                done_own_buffers(*info, block);
        } catch (...) {
            // Out of memory for the scratch or the queue: the block is dropped.
        }
    }
    audio_block::free(pool_, block);
}

bool framesync_audio::set_converters(std::size_t count, double correction, int input_rate, int output_rate)
{
    // Converters are kept from block to block and rebuilt only when their number changes.
    if (converters_.size() != count) {
        converters_.clear();
        converters_.resize(count);
    }
    const float in = corrected_rate(correction, input_rate);
    // The check uses the corrected rate rounded to a whole number, so a correction cannot push an
    // acceptable source rate past the limits unnoticed. A false result makes the caller drop the
    // block.
    if (!usable_rates(int64_t(in + 0.5f), output_rate)) return false;
    for (Codecs::audio_resampler& c : converters_)
        if (c.set_rates(in, float(output_rate)) != 0) return false;
    return true;
}

// process() moves o.first past what it wrote, so the distance from out is the count. The index
// must be below the count last given to set_converters.
uint32_t framesync_audio::convert(std::size_t converter, const float* input, uint32_t count, float* out,
                                  uint32_t room)
{
    Codecs::audio_resampler::input_span in{input, input + count};
    Codecs::audio_resampler::output_span o{out, out + room};
    converters_[converter].process(in, o);
    return uint32_t(o.first - out);
}

// The first converter speaks for the others, because set_converters gives them all the same rates.
// Before any are built the answer is 0.
uint32_t framesync_audio::converter_input_rate() const
{
    return converters_.empty() ? 0 : converters_.front().input_rate();
}

uint32_t framesync_audio::converter_output_rate() const
{
    return converters_.empty() ? 0 : converters_.front().output_rate();
}

int32_t framesync_audio::queued_samples()
{
    std::lock_guard g(lock_);
    return queued_;
}

// Points the descriptor at the entry's own text, so the entry must outlive the callback. Called
// from free() or drop_head_locked, it runs with lock_ held: audio_done must not call back into
// this object, as the mutex is not recursive. Exceptions stop here because the destructor uses it
// too.
void framesync_audio::give_back(entry& e)
{
    e.info.metadata = e.metadata.get();
    try {
        if (application_) application_->audio_done(e.token, true, &e.info);
    } catch (...) {
    }
}

// The queue must not be empty.
void framesync_audio::drop_head_locked()
{
    entry& head = queue_.front();
    if (mode_ == e_audio_mode::application_buffers) {
        queued_ -= head.info.no_samples;
        give_back(head);
    } else {
        // pull() has already subtracted what it read, so only the rest counts: a 1741-sample head
        // with 1600 read takes off 141. The offset belongs to the head and starts again at 0 for
        // the next one.
        queued_ -= head.info.no_samples - read_offset_;
        read_offset_ = 0;
        audio_block::free(pool_, head.block);
    }
    queued_bytes_ -= head.bytes;
    queue_.pop_front();
}

void framesync_audio::clear_queue_locked()
{
    while (!queue_.empty()) drop_head_locked();
    queued_ = 0;
    queued_bytes_ = 0;
    read_offset_ = 0;
}

// The estimate of what n inputs give at the converters' rounded rates, in 64
// bits: a steep up-conversion cannot wrap it.
static uint64_t output_estimate(const Codecs::audio_resampler& c, uint32_t n)
{
    const uint64_t in = c.input_rate(), out = c.output_rate();
    if (in == 0) return 0;
    // A full block of 4,194,304 samples times a rate of 768000 is about 3.2 x 10^12, far beyond 32
    // bits. The 2 extra samples leave room for rounding: 1024 inputs at double the rate give 2050.
    return (uint64_t(n) * out + in / 2) / in + 2;
}

// Resamples first and asks the application for a buffer second, because only then is the length
// known. The lock is taken in short stretches, so audio_request runs without it.
void framesync_audio::done_application_buffers(const audio_frame_info& info, const float* block)
{
    const int32_t channels = info.no_channels;
    const int32_t samples = info.no_samples;
    if (info.sample_rate != input_rate_ || channels != input_channels_) {
        std::lock_guard g(lock_);
        input_rate_ = info.sample_rate;
        input_channels_ = channels;
        // Buffers of the old format go back to the application unplayed, and fresh converters
        // start on the new one.
        clear_queue_locked();
        converters_.clear();
        converters_.resize(std::size_t(channels));
    }
    const int32_t c = output_rate_ ? output_rate_ : input_rate_;
    // A thirtieth of a second: 1600 samples at 48000.
    const double target = double(c) * (1.0 / 30.0);
    double queued = 0;
    {
        std::lock_guard g(lock_);
        queued = queued_;
    }
    const double x = rate_correction(app_buffer_rate_control, smoothed_error_, queued, target);
    if (!set_converters(std::size_t(channels), x, info.sample_rate, c)) return;

    const uint64_t n64 = output_estimate(converters_.front(), uint32_t(samples));
    const std::size_t out_bytes = audio_block_bytes(channels, int64_t(n64));
    if (!out_bytes) return;
    const uint32_t n = uint32_t(n64);
    // Channels are n apart in the scratch, whatever each converter really produces; the size check
    // above keeps the total within one block's limit.
    scratch_.resize(std::size_t(n) * std::size_t(channels));
    uint32_t p = 0;
    for (int32_t j = 0; j < channels; ++j) {
        const uint32_t produced = convert(std::size_t(j), block + std::size_t(j) * std::size_t(samples),
                                          uint32_t(samples), scratch_.data() + std::size_t(j) * n, n);
        // The first channel sets the length for all. A shorter one is filled with silence and a
        // longer one is cut by the copy, so they stay aligned.
        if (j == 0) p = produced;
        else if (produced < p)
            std::fill(scratch_.data() + std::size_t(j) * n + produced, scratch_.data() + std::size_t(j) * n + p, 0.0f);
    }

    audio_frame_info copy = info;
    // Length and rate are those of the resampled sound, so the application sizes its buffer for
    // what will be written.
    copy.no_samples = int32_t(p);
    copy.sample_rate = c;
    copy.fourcc = fourcc_fltp;
    int fourcc = int(fourcc_fltp);
    int stride = 0;
    void* buffer = nullptr;
    if (!application_) return;
    const uintptr_t token = application_->audio_request(&copy, &fourcc, &stride, &buffer);
    if (!token || !buffer) return;
    entry e;
    e.token = token;
    e.info = copy;
    e.metadata = keep_text(info.metadata);
    e.info.metadata = nullptr;
    e.bytes = std::size_t(p) * std::size_t(channels) * 4;
    // Another format, or a stride that would make the channels overlap: the
    // buffer goes straight back.
    if (uint32_t(fourcc) != fourcc_fltp || stride < 0 || (channels > 1 && int64_t(stride) < int64_t(p) * 4)) {
        give_back(e);
        return;
    }
    for (int32_t j = 0; j < channels; ++j)
        std::memcpy(static_cast<unsigned char*>(buffer) + std::size_t(j) * std::size_t(stride),
                    scratch_.data() + std::size_t(j) * n, std::size_t(p) * 4);

    std::lock_guard g(lock_);
    // The oldest buffers go back unheard to make room for the newest.
    while (!queue_.empty() && (queued_ > input_rate_ / 2 || queued_bytes_ + e.bytes > max_queued_audio_bytes))
        drop_head_locked();
    try {
        queue_.push_back(std::move(e));
    } catch (...) {
        // A failed push_back leaves e unmoved, so its token and text are still there to return.
        give_back(e);
        return;
    }
    queued_ += int32_t(p);
    // e has been moved from, so the size is read from its new place in the queue.
    queued_bytes_ += queue_.back().bytes;
}

uintptr_t framesync_audio::pull(audio_frame_info* out)
{
    if (mode_ != e_audio_mode::application_buffers) {
        if (out) std::memset(out, 0, sizeof *out);
        return 0;
    }
    std::lock_guard g(lock_);
    if (queue_.empty()) {
        if (out) std::memset(out, 0, sizeof *out);
        return 0;
    }
    try {
        // Room is made before the entry leaves the queue, so the push_back below cannot throw and
        // lose a token.
        handed_out_.reserve(handed_out_.size() + 1);
    } catch (...) {
        if (out) std::memset(out, 0, sizeof *out);
        return 0;
    }
    entry e = std::move(queue_.front());
    queue_.pop_front();
    queued_ -= e.info.no_samples;
    queued_bytes_ -= e.bytes;
    // The text stays at the same address when the entry moves to handed_out_, so the pointer is
    // good until free() or destruction.
    e.info.metadata = e.metadata.get();
    if (out) *out = e.info;
    const uintptr_t token = e.token;
    handed_out_.push_back(std::move(e));
    return token;
}

void framesync_audio::free(uintptr_t token)
{
    if (!token || mode_ != e_audio_mode::application_buffers) return;
    std::lock_guard g(lock_);
    const auto it = std::find_if(handed_out_.begin(), handed_out_.end(), [&](const entry& e) { return e.token == token; });
    // A token that is not handed out, including one already freed, is ignored.
    if (it == handed_out_.end()) return;
    // Must precede the erase, which destroys the text that audio_done is shown.
    give_back(*it);
    handed_out_.erase(it);
}

}  // namespace Zurudezave::ZAV::Zivurav::framesync
