#pragma once
// Stand-in AAC transforms. The decoder turns each input frame into one block
// of 1024 samples per channel whose value comes from the frame's first byte;
// the encoder gathers 16-bit PCM and gives one "encoded" frame per 1024
// samples per channel, holding the frame's index and its first samples.
#include "mf_stand_in.h"

#include <deque>

namespace mf_test {

struct audio_output_offer {
    mf::media_guid subtype = mf::media_guid::audio_float;
    std::uint32_t bits = 32;
    std::uint32_t channels = 2;
    std::uint32_t rate = 48000;
};

struct aac_decoder_script {
    std::vector<audio_output_offer> outputs = std::vector<audio_output_offer>(1);
    bool provides_samples = false;
    std::uint32_t output_alignment = 0;
    std::uint32_t input_min_size = 1536;
    bool input_breaks = false;
    int output_failures = 0;         // this many process_output calls fail first
    std::int64_t time_shift = 0;
    int latency = 0;                 // blocks come out after this many more frames
    bool refuses_input_type = false;
};

struct aac_decoder_record {
    std::vector<std::uint8_t> user_data;
    std::uint32_t input_channels = 0, input_rate = 0, input_bits = 0;
    std::vector<std::int64_t> input_times, input_durations;
    std::vector<std::uint32_t> input_capacities;
    std::vector<mf::transform_message> messages;
    std::vector<mf::sample_ptr> samples_given;  // samples the caller handed to process_output
    std::uintptr_t own_buffer_address = 0;
};

struct aac_decoder_handle {
    std::shared_ptr<aac_decoder_script> script = std::make_shared<aac_decoder_script>();
    std::shared_ptr<aac_decoder_record> record = std::make_shared<aac_decoder_record>();
};

aac_decoder_handle register_aac_decoder(const aac_decoder_script& script = {});

// The value every sample of channel c gets from a frame whose first byte is b.
inline float decoded_value(std::uint8_t b, std::uint32_t c) { return float(b) / 256.0f + float(c) / 1024.0f; }

struct aac_output_offer {
    std::uint32_t payload_type = 0;
    std::uint32_t channels = 2;
    std::uint32_t rate = 48000;
    std::uint32_t avg_bytes_per_second = 12000;  // 96 kbit/s
    bool complete = true;                         // false: the average is not given
};

struct aac_encoder_script {
    std::vector<aac_output_offer> outputs;
    bool creation_fails = false;
};

struct aac_encoder_record {
    std::uint32_t input_channels = 0, input_rate = 0, input_bits = 0;
    aac_output_offer output{};
    std::vector<std::int16_t> pcm;  // every sample submitted, interleaved
    std::vector<std::int64_t> input_times, input_durations;
    std::vector<mf::transform_message> messages;
    int created = 0;
};

struct aac_encoder_handle {
    std::shared_ptr<aac_encoder_script> script = std::make_shared<aac_encoder_script>();
    std::shared_ptr<aac_encoder_record> record = std::make_shared<aac_encoder_record>();
};

// Makes the COM class creation give encoders following the script.
aac_encoder_handle install_aac_encoder(const aac_encoder_script& script);

// The platform's usual list of raw AAC output types: for 1 and 2 channels at
// 44100 and 48000 Hz, 12000, 16000, 20000 and 24000 bytes per second.
std::vector<aac_output_offer> usual_aac_outputs();

}  // namespace mf_test
