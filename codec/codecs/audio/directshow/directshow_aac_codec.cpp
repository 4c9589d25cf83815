/*
 * Decodes AAC by running a graph of three filters: our source, the platform's decoder and our
 * renderer. The constructor builds and connects them, the first submit_frame() starts the graph,
 * and each call queues one compressed frame. Decoded samples are picked up in fetch_output(). A
 * running frame counter travels as the sample time, and time_queue_ maps it back to the caller's
 * timecode and timestamp.
 */
#include "codec/codecs/audio/directshow/directshow_aac_codec.h"

#include "codec/codecs/interface/compressed_frame_header.h"

#include <limits>

namespace Zurudezave::ZAV::Codecs {
namespace details::audio_codec_impl {

namespace ds = platform::directshow;

namespace {

// The first free output pin of the upstream filter and the first free input
// pin of the downstream one that the graph manages to connect.
bool connect_filters(ds::filter_graph& graph, ds::base_filter& upstream, ds::base_filter& downstream)
{
    for (ds::pin* out : upstream.enum_pins()) {
        if (!out || out->direction() != ds::pin_direction::output || out->is_connected()) continue;
        for (ds::pin* in : downstream.enum_pins()) {
            if (!in || in->direction() != ds::pin_direction::input || in->is_connected()) continue;
            if (graph.connect(*out, *in)) return true;
        }
    }
    return false;
}

}  // namespace

directshow_aac_codec::directshow_aac_codec(const audio_frame_info& input, frame_data payload)
{
    // Stays true until the last step succeeds, so every early return leaves a codec that refuses
    // frames and output.
    not_usable = true;
    if (input.fourcc != audio_fourcc_aac) return;
    // The wave format carries the channel count in 16 bits.
    if (input.no_channels == 0 || input.no_channels > std::numeric_limits<std::uint16_t>::max()) return;
    // The AudioSpecificConfig travels as the first frame's extra data.
    const auto frame = read_compressed_frame_header(payload);
    if (!frame) return;

    ds::facility& platform = ds::current_facility();
    graph_ = platform.create_filter_graph(directshow_ids::filter_graph);
    if (!graph_) return;

    input_pin_ = std::make_shared<aac_input_pin>(input, frame->extra);
    input_filter_ = platform.create_source_filter(directshow_ids::aac_input_filter, input_pin_);
    if (!input_filter_) return;
    output_filter_ = std::make_shared<aac_output_filter>();
    renderer_filter_ = platform.create_renderer_filter(directshow_ids::aac_output_filter, output_filter_);
    if (!renderer_filter_) return;
    decoder_filter_ = platform.create_filter(directshow_ids::aac_decoder);
    if (!decoder_filter_) return;

    // The interface is optional; without it the decoder keeps its own output format, and the
    // renderer accepts 16-bit and float PCM alike.
    if (ds::codec_api* api = decoder_filter_->query_codec_api())
        api->set_value_text(directshow_ids::output_format_property, ds::guid_text(directshow_ids::output_format_pcm));

    // The decoder's input is connected before its output, because decoders commonly offer output
    // types only once their input type is known.
    if (!graph_->add_filter(input_filter_, "AAC Input") || !graph_->add_filter(decoder_filter_, "AAC Decode") ||
        !connect_filters(*graph_, *input_filter_, *decoder_filter_))
        return;
    if (!graph_->add_filter(renderer_filter_, "AAC Output") ||
        !connect_filters(*graph_, *decoder_filter_, *renderer_filter_))
        return;
    // Sample times here are frame counters, not clock times, so the graph must run without a
    // clock, as fast as data arrives.
    if (!graph_->set_sync_source_none()) return;
    not_usable = false;
}

directshow_aac_codec::~directshow_aac_codec()
{
    // The order matters. Ending the stream wakes a streaming thread blocked in take(), and
    // stopping the renderer gives back samples the decoder may be waiting to reuse; only then can
    // the graph stop without hanging on either. The input queue is drained last, when the graph no
    // longer takes from it.
    if (running_) {
        running_ = false;
        input_pin_->end_stream();
        output_filter_->stop();
        graph_->stop();
        input_pin_->drain();
        output_filter_->stop();
    }
    input_filter_.reset();
    decoder_filter_.reset();
    renderer_filter_.reset();
    output_filter_.reset();
    time_queue_.clear();
    graph_.reset();
    input_pin_.reset();
}

bool directshow_aac_codec::submit_frame(audio_frame_info& out, const audio_frame_info& input, frame_data payload)
{
    const audio_frame_info in = input;  // the caller may pass `out` itself
    out = {};
    if (not_usable || in.fourcc != audio_fourcc_aac) return false;
    // Started on demand, so a codec that never gets a frame never runs, and the destructor skips
    // the shutdown sequence.
    if (!running_) {
        if (!graph_->run()) return false;
        running_ = true;
    }
    // Counts refused frames too; gaps do no harm because times are matched by value. The first
    // frame gets 1, so a start time of 0 matches no record.
    ++frame_counter_;
    const auto frame = read_compressed_frame_header(payload);
    // An empty frame is refused: queued, it would read as the end of the stream.
    if (!frame || frame->frame.length <= 0) return false;
    if (!input_pin_->push(frame->frame, frame_counter_)) return false;

    time_queue_.push_back({frame_counter_, in.timecode, in.timestamp});
    // Bounds the records when output is never fetched; the oldest go first.
    if (time_queue_.size() > max_time_records) time_queue_.pop_front();

    // The empty destination only asks for a description of the front sample; nothing is converted
    // or removed.
    if (!output_filter_->collect(out, in, frame_buffer{}, nullptr)) {
        out = {};
        return false;
    }
    // No output yet is still a success: the decoder may need more frames first.
    if (out.no_samples == 0) return true;
    out.timecode = in.timecode;
    out.timestamp = in.timestamp;
    return true;
}

bool directshow_aac_codec::fetch_output(audio_frame_info& out, const audio_frame_info& wanted_record,
                                        frame_buffer destination)
{
    const audio_frame_info wanted = wanted_record;  // the caller may pass `out` itself
    out = {};
    if (not_usable) return false;
    std::int64_t start = 0;
    // Without a destination start stays 0, so the times fall back to those in wanted.
    const bool result = output_filter_->collect(out, wanted, destination, &start);
    if (result && out.no_samples != 0) {
        while (!time_queue_.empty() && time_queue_.front().counter < start) time_queue_.pop_front();
        // With records 3, 4 and 5 and a start of 4, record 3 has been dropped and 4 matches. It
        // stays queued, so another sample with the same start finds it again.
        if (!time_queue_.empty() && time_queue_.front().counter == start) {
            out.timecode = time_queue_.front().timecode;
            out.timestamp = time_queue_.front().timestamp;
        } else {
            out.timecode = wanted.timecode;
            out.timestamp = wanted.timestamp;
        }
    }
    return result;
}

}  // namespace details::audio_codec_impl

audio_codec_ptr directshow_aac_candidate(audio_candidate_request& request)
{
    return make_usable_audio<details::audio_codec_impl::directshow_aac_codec>(request.input, request.payload);
}

}  // namespace Zurudezave::ZAV::Codecs
