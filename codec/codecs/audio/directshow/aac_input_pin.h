#pragma once
// The output pin of our AAC source filter: it offers raw AAC with the
// stream's AudioSpecificConfig, sizes one 16 KiB buffer, and on the
// streaming thread hands the queued compressed frames downstream, each
// stamped with its frame counter value as start and end time.
#include "codec/codecs/audio/directshow/aac_packet_queue.h"
#include "codec/codecs/interface/codec_types.h"
#include "codec/codecs/interface/frame_info.h"
#include "platform/directshow/directshow.h"

#include <atomic>
#include <vector>

namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl {

class aac_input_pin final : public platform::directshow::source_pin_handler {
public:
    aac_input_pin(const audio_frame_info& input, frame_data extra);

    static constexpr std::int32_t buffer_size = 16384;
    static constexpr std::uint32_t sample_size = 4096;

    bool get_media_type(int position, platform::directshow::media_type& type) override;
    bool check_media_type(const platform::directshow::media_type& type) override;
    bool decide_buffer_size(platform::directshow::memory_allocator& allocator) override;
    platform::directshow::fill_result fill_buffer(platform::directshow::media_sample& sample) override;

    // Caller's thread.
    bool push(frame_data frame, std::int64_t counter) { return queue_.push(frame.data, frame.length, counter); }
    // Ends the stream. The marker wakes a streaming thread that waits for a
    // packet; one that finds the queue full is not waiting and meets the
    // closing flag at its next buffer, so nobody has to wait for room.
    void end_stream();
    void drain() { queue_.drain(); }

private:
    audio_frame_info input_;
    std::vector<std::uint8_t> extra_;
    aac_packet_queue queue_;
    std::atomic<bool> closing_{false};
};

}  // namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl
