/*
 * Feeds compressed AAC frames into the graph from a packet queue. The caller's thread fills the
 * queue through push(), and the streaming thread empties it in fill_buffer(), which copies one
 * packet into each media sample. The two threads share the queue and the closing flag; either the
 * flag or an empty packet ends the stream.
 */
#include "codec/codecs/audio/directshow/aac_input_pin.h"

#include <cstring>

namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl {

namespace ds = platform::directshow;

aac_input_pin::aac_input_pin(const audio_frame_info& input, frame_data extra) : input_(input)
{
    if (extra.data && extra.length > 0) extra_.assign(extra.data, extra.data + extra.length);
}

bool aac_input_pin::get_media_type(int position, ds::media_type& type)
{
    if (position != 0) return false;
    type = {};
    type.major_type = ds::ids::media_type_audio;
    type.subtype = ds::ids::subtype_raw_aac;
    type.fixed_size_samples = true;
    type.sample_size = sample_size;
    type.format_type = ds::ids::format_wave_format_ex;
    type.format.format_tag = 0xFF;
    type.format.channels = std::uint16_t(input_.no_channels);
    type.format.samples_per_sec = input_.sample_rate;
    type.format.extra = extra_;
    return true;
}

bool aac_input_pin::check_media_type(const ds::media_type& type)
{
    return type.major_type == ds::ids::media_type_audio && type.subtype == ds::ids::subtype_raw_aac;
}

bool aac_input_pin::decide_buffer_size(ds::memory_allocator& allocator)
{
    const ds::allocator_properties wanted{1, buffer_size, 0, 0};
    ds::allocator_properties actual{};
    if (!allocator.set_properties(wanted, actual)) return false;
    // The allocator may grant something other than what was asked. More is fine, but a smaller
    // buffer would make fill_buffer() drop frames that no longer fit.
    return actual.buffers >= wanted.buffers && actual.buffer_size >= wanted.buffer_size;
}

ds::fill_result aac_input_pin::fill_buffer(ds::media_sample& sample)
{
    for (;;) {
        // Checked before each packet, so frames still queued at closing are left for drain() to
        // free.
        if (closing_.load(std::memory_order_acquire)) return ds::fill_result::end_of_stream;
        const aac_packet_queue::packet p = queue_.take();
        if (!p.data) return ds::fill_result::end_of_stream;
        std::uint8_t* buffer = sample.pointer();
        if (!buffer || p.length > sample.size()) {
            queue_.release(p);  // does not fit: skipped, the next frame goes on
            continue;
        }
        std::memcpy(buffer, p.data, std::size_t(p.length));
        sample.set_actual_data_length(p.length);
        sample.set_time(p.counter, p.counter);
        queue_.release(p);
        return ds::fill_result::filled;
    }
}

void aac_input_pin::end_stream()
{
    // The flag goes up before the marker: if the ring is full the marker is lost, and the flag
    // alone must stop the streaming thread.
    closing_.store(true, std::memory_order_release);
    queue_.push_end_of_stream();
}

}  // namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl
