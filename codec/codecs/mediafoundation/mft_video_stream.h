#pragma once
// What the two media-transform video decoders share: the transform with its
// input stream, the clock that times input samples, the inputs waiting for
// their pictures, and the steps both take in the same way (set-up, type
// negotiation, submission, conversion of a picture to the caller's format).
#include "codec/codecs/color/color_conversion.h"
#include "codec/codecs/interface/codec_interface.h"
#include "codec/codecs/mediafoundation/mf_startup.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace Zurudezave::ZAV::Codecs::details::video_codec_impl {

// One accepted input sample, waiting for its picture.
struct pending_input {
    std::int64_t time = 0;
    video_frame_info info{};
    std::string text;  // the frame's metadata text; empty when it had none
};

// A transform that never gives pictures back must not make the queue grow
// without end: past this many inputs the oldest is forgotten.
constexpr std::size_t max_pending_inputs = 128;
// Type lists and output drains are walked at most this many steps per call.
constexpr std::uint32_t max_type_index = 256;
constexpr int max_drain_steps = 64;

struct mft_video_stream {
    const char* tag = "";  // the log tag of the decoder
    std::uint32_t stream_fourcc = 0;
    bool ten_bit = false;
    mf::transform_ptr transform;
    std::uint32_t input_min_size = 4096;
    std::uint32_t input_alignment = 16;
    std::int64_t sample_clock = 0;
    std::deque<pending_input> pending;
    std::shared_ptr<color_conversion> conversion;
};

// The input subtype of a stream FourCC ("M2V1", "H264", "HEVC"); none otherwise.
mf::media_guid video_input_subtype(std::uint32_t stream_fourcc);

// Whether the first frame's parameter sets (its extra data, else its frame
// data) declare luma or chroma deeper than 8 bits. False for a payload whose
// header does not check out.
bool hevc_payload_is_ten_bit(frame_data payload);

// One sample's duration in 100-ns units from the frame rate; 0 when the
// numerator is 0 (or the result does not fit).
std::int64_t frame_duration(const video_frame_info& in);

bool negotiate_input_type(const mediafoundation_dynamic_loading& mf, mft_video_stream& stream,
                          const video_frame_info& in);

// Walks the output types of the wanted subtype (P010 when ten_bit, else
// NV12); `try_type` sets one and reports whether it is now in force.
bool negotiate_output_type(mft_video_stream& stream, const std::function<bool(const mf::media_type_ptr&)>& try_type);

// The set-up loop over the enumerated transforms. `prepare` runs after the
// transform and its attributes were obtained: false skips to the next
// transform, and setting `stop` ends the loop at once. `negotiate_output`
// sets the output type. True when a transform started its stream.
struct setup_steps {
    std::uint32_t enum_flags = 0;
    std::function<bool(mf::attribute_store& attributes, bool& stop)> prepare;
    std::function<bool()> negotiate_output;
};
bool set_up_transform(const mediafoundation_dynamic_loading& mf, mft_video_stream& stream, const video_frame_info& in,
                      frame_data first, const setup_steps& steps);

// Submission up to the transform's answer (steps shared by both decoders).
enum class submit_result { accepted, refused, broken };
submit_result submit_input(const mediafoundation_dynamic_loading& mf, mft_video_stream& stream,
                           const video_frame_info& in, frame_data payload);

// The whole submit step of both decoders: true when the transform took the
// frame; a transform that failed for good makes the codec not usable.
inline bool accept_input(const mediafoundation_dynamic_loading& mf, mft_video_stream& stream, bool& not_usable,
                         const video_frame_info& in, frame_data payload)
{
    if (not_usable || !payload.data || payload.length <= 0) return false;
    switch (submit_input(mf, stream, in, payload)) {
    case submit_result::refused: return false;
    case submit_result::broken: not_usable = true; return false;
    case submit_result::accepted: return true;
    }
    return false;
}

// How one process_output call went.
enum class drain_result { output, need_more_input, format_changed, serious };
drain_result classify_output(mf::result r, std::uint32_t status, const mf::output_data_buffer& buffer);

// Writes an NV12 (or, ten_bit, P010) picture into the destination in the
// wanted FourCC. False when the stage cannot produce that FourCC: nothing
// was written then.
bool convert_picture(mft_video_stream& stream, const std::uint8_t* luma, std::int32_t stride, std::int32_t rows,
                     const video_frame_info& wanted, frame_buffer destination);

// The output record for a picture: its record with the metadata pointer on
// the decoder's own copy of the text.
void describe_picture(video_frame_info& out, const video_frame_info& info, const std::string& text);

// Ends the stream and flushes, as both decoders do when destroyed.
void end_stream(mft_video_stream& stream);

}  // namespace Zurudezave::ZAV::Codecs::details::video_codec_impl
