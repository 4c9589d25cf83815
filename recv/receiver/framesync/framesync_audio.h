#pragma once
// The audio half of the frame synchroniser. Every received block is
// resampled at a rate nudged so that the queued audio stays near a target;
// the application pulls it at its device's pace. Two modes, fixed at
// creation: in application-buffer mode the resampled blocks land in buffers
// of the application's own audio request and are pulled whole; in own-buffer
// mode the synchroniser keeps them in its own blocks and a pull copies any
// number of samples into the application's buffer.
#include "include/zav_recv.h"
#include "codec/codecs/audio/audio_resampler.h"
#include "runtime/memory/block_pool.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace Zurudezave::ZAV::Zivurav::framesync {

enum class e_audio_mode { application_buffers, own_buffers };

class framesync_audio {
public:
    // output_rate 0: the input rate (application-buffer mode) or the rate of
    // the first pull (own-buffer mode).
    framesync_audio(ZAV_recv_callbacks* application, e_audio_mode mode, int output_rate);
    ~framesync_audio();
    framesync_audio(const framesync_audio&) = delete;
    framesync_audio& operator=(const framesync_audio&) = delete;

    // Callback slots 1 and 4.
    uintptr_t request(const audio_frame_info* info, int* fourcc, int* stride, void** buffer);
    void done(uintptr_t token, bool failed, const audio_frame_info* info);

    // Application-buffer mode.
    uintptr_t pull(audio_frame_info* out);
    void free(uintptr_t token);
    // Own-buffer mode. A metadata text handed out stays valid until the next
    // pull of this kind or the synchroniser's destruction.
    void pull(float* buffer, int channel_stride, audio_frame_info* out, int sample_rate, int channels, int samples);

    // What the rate control last asked of the converters, for tests.
    double smoothed_error() const { return smoothed_error_; }
    std::uint32_t converter_input_rate() const;
    std::uint32_t converter_output_rate() const;
    std::int32_t queued_samples();

private:
    // A queued block. Application-buffer mode: the application's token;
    // own-buffer mode: the synchroniser's block (channels one after another).
    struct entry {
        uintptr_t token = 0;
        audio_frame_info info{};
        std::unique_ptr<char[]> metadata;
        std::size_t bytes = 0;  // what the block holds, for the byte bound
        float* block = nullptr;
    };

    void done_application_buffers(const audio_frame_info& info, const float* block);
    void done_own_buffers(const audio_frame_info& info, float* block);
    void give_back(entry& e);          // application-buffer mode, lock held
    void drop_head_locked();           // either mode, lock held
    void clear_queue_locked();
    bool set_converters(std::size_t count, double correction, int input_rate, int output_rate);
    // Converts channel input into out (room samples); the count produced.
    std::uint32_t convert(std::size_t converter, const float* input, std::uint32_t count, float* out,
                          std::uint32_t room);

    ZAV_recv_callbacks* application_;
    const e_audio_mode mode_;
    std::mutex lock_;
    Plugins::Lib::memory::block_pool pool_;
    std::deque<entry> queue_;
    std::int32_t queued_ = 0;
    std::size_t queued_bytes_ = 0;
    std::int32_t read_offset_ = 0;
    std::int32_t last_pull_size_ = 1600;
    double smoothed_error_ = 0;
    std::int32_t input_rate_ = 0;
    std::int32_t input_channels_ = 0;
    std::int32_t output_rate_ = 0;
    std::int32_t output_channels_ = 4;
    std::vector<float> scratch_;
    std::vector<Codecs::audio_resampler> converters_;
    std::vector<entry> handed_out_;
    std::unique_ptr<char[]> pulled_metadata_;
};

}  // namespace Zurudezave::ZAV::Zivurav::framesync
