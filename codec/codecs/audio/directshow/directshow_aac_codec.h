#pragma once
// AAC (audio FourCC 255) decoded through a private filter graph: our source
// filter feeds the compressed frames to the system's AAC decoder filter, our
// renderer collects the PCM, and the framework's streaming thread runs
// between them. Delivered as planar float ("FLTp").
#include "codec/codecs/audio/audio_codec_factory.h"
#include "codec/codecs/audio/directshow/aac_input_pin.h"
#include "codec/codecs/audio/directshow/aac_output_filter.h"
#include "codec/codecs/mediafoundation/mf_startup.h"
#include "platform/directshow/directshow.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

namespace Zurudezave::ZAV::Codecs {
namespace details::audio_codec_impl {

class directshow_aac_codec final : public codec_interface::audio {
public:
    directshow_aac_codec(const audio_frame_info& input, frame_data payload);
    ~directshow_aac_codec() override;

    bool submit_frame(audio_frame_info& out, const audio_frame_info& in, frame_data payload) override;
    bool fetch_output(audio_frame_info& out, const audio_frame_info& wanted, frame_buffer destination) override;

private:
    com_initialize com_;  // first: the thread joins its apartment before any graph call

public:
    bool not_usable = true;

    // Time records of frames not yet matched to decoded output, for a caller
    // that never fetches; the oldest go first.
    static constexpr std::size_t max_time_records = 1024;

private:
    struct time_record {
        std::int64_t counter;
        std::int64_t timecode;
        std::int64_t timestamp;
    };

    bool running_ = false;
    platform::directshow::graph_ref graph_;
    std::shared_ptr<aac_input_pin> input_pin_;
    platform::directshow::filter_ref input_filter_;
    platform::directshow::filter_ref decoder_filter_;
    std::shared_ptr<aac_output_filter> output_filter_;
    platform::directshow::filter_ref renderer_filter_;
    std::int64_t frame_counter_ = 0;
    std::deque<time_record> time_queue_;
};

// Class identifiers: the graph, the system's AAC-capable decoder filter, and
// the ones our own filters report.
namespace directshow_ids {
inline constexpr platform::directshow::guid filter_graph{
    0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr platform::directshow::guid aac_decoder{
    0xE1F1A0B8, 0xBEEE, 0x490D, {0xBA, 0x7C, 0x06, 0x6C, 0x40, 0xB5, 0xE2, 0xB9}};
inline constexpr platform::directshow::guid aac_input_filter{
    0x5A41C701, 0x3D2E, 0x4B8F, {0x9A, 0x61, 0x7E, 0x0C, 0x52, 0xD4, 0x18, 0xA1}};
inline constexpr platform::directshow::guid aac_output_filter{
    0x5A41C702, 0x3D2E, 0x4B8F, {0x9A, 0x61, 0x7E, 0x0C, 0x52, 0xD4, 0x18, 0xA1}};
// The decoder's common output format property, and its value for PCM output.
inline constexpr platform::directshow::guid output_format_property{
    0x3C790028, 0xC0CE, 0x4256, {0xB1, 0xA2, 0x1B, 0x0F, 0xC8, 0xB1, 0xDC, 0xDC}};
inline constexpr platform::directshow::guid output_format_pcm{
    0x696E1D31, 0x548F, 0x4036, {0x82, 0x5F, 0x70, 0x26, 0xC6, 0x00, 0x11, 0xBD}};
}  // namespace directshow_ids

}  // namespace details::audio_codec_impl

audio_codec_ptr directshow_aac_candidate(audio_candidate_request& request);

}  // namespace Zurudezave::ZAV::Codecs
