#pragma once
// A stand-in video decoder transform. It "decodes" each input sample into a
// flat picture whose luma and chroma values are the first three bytes of
// the sample's data, after a chosen number of further inputs, either into
// textures on the graphics device it was given (hardware) or into the
// caller's output sample (software). Its script injects the platform's
// answers (not accepting, stream changes, errors, shifted times).
#include "mf_stand_in.h"

#include <deque>

namespace mf_test {

struct video_output_offer {
    mf::media_guid subtype = mf::media_guid::video_nv12;
    std::uint32_t width = 1920;
    std::uint32_t height = 1088;
    std::int32_t stride = 0;  // 0: the type has no default stride
};

struct video_decoder_script {
    mf::media_guid input_subtype = mf::media_guid::video_h264;
    bool hardware = true;            // decodes into textures and provides samples
    std::uint32_t d3d11_aware = 1;
    bool list_input_types = true;    // false: input type listing is not implemented
    std::uint32_t input_min_size = 4096;
    std::uint32_t input_alignment = 0;
    std::vector<video_output_offer> outputs = std::vector<video_output_offer>(1);
    // The offers after a stream change, when given.
    std::vector<video_output_offer> outputs_after_change;
    std::set<mf::attribute_key> refused_settings;
    bool refuse_d3d_manager = false;
    bool start_fails = false;
    int latency = 0;                 // pictures come out after this many more inputs
    int not_accepting = 0;           // this many process_input calls answer "not accepting"
    bool input_breaks = false;
    int stream_changes = 0;          // this many process_output calls answer "stream change" first
    bool output_breaks = false;
    std::int64_t time_shift = 0;     // added to each picture's time
};

// What the transform saw.
struct video_decoder_record {
    std::vector<std::int64_t> input_times;
    std::vector<std::int64_t> input_durations;
    std::vector<std::uint32_t> input_lengths;
    std::vector<std::uint32_t> input_capacities;
    std::vector<std::uint64_t> input_frame_sizes;
    std::vector<mf::media_guid> output_subtypes_set;
    std::vector<mf::transform_message> messages;
    std::shared_ptr<d3d::device> device;
    std::shared_ptr<fake_attributes> attributes;
    int pictures_out = 0;
    bool destroyed = false;
};

struct video_decoder_handle {
    std::shared_ptr<video_decoder_script> script = std::make_shared<video_decoder_script>();
    std::shared_ptr<video_decoder_record> record = std::make_shared<video_decoder_record>();
};

// Registers a decoder for the script's input subtype; activation makes a new
// transform sharing the handle's script and record.
video_decoder_handle register_video_decoder(const video_decoder_script& script = {});
// A registration whose activation fails.
void register_failing_video_decoder(mf::media_guid input_subtype, bool hardware);

}  // namespace mf_test
