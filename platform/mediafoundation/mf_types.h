#pragma once
// The codes and plain records of the media-transform layer: results, type
// identifiers, attribute keys, stream information and the flags the codecs
// pass or test. Numbers that the codecs pass on (enumeration flags, start-up
// version) keep the platform's values; the rest are this layer's own.
#include <cstdint>

namespace platform::mediafoundation {

// Results. Success codes are zero or positive.
enum class result : std::int32_t {
    ok = 0,
    ok_false = 1,               // success, nothing done (already initialised and the like)
    fail = -1,
    not_implemented = -2,
    invalid_argument = -3,
    out_of_memory = -4,
    no_interface = -5,
    class_not_registered = -6,
    apartment_mismatch = -7,    // the thread already joined another apartment
    need_more_input = -20,      // the transform needs more input before it can give output
    stream_change = -21,        // the output type must be negotiated again
    not_accepting = -22,        // the transform takes no input until output is drained
    no_more_types = -23,        // past the last available type
    attribute_not_found = -24,
    invalid_media_type = -25,
    no_sample_time = -26,
    type_not_set = -27,
};

constexpr bool succeeded(result r) { return static_cast<std::int32_t>(r) >= 0; }
constexpr bool failed(result r) { return !succeeded(r); }

// Identifiers of media types, formats and classes.
enum class media_guid : std::uint32_t {
    none = 0,
    major_video,
    major_audio,
    video_mpeg2,
    video_h264,
    video_hevc,
    video_nv12,
    video_p010,
    audio_raw_aac1,
    audio_float,
    audio_pcm,
    aac_encoder_class,  // the platform's AAC encoder transform
};

// Attribute keys of media types and of transforms.
enum class attribute_key : std::uint32_t {
    major_type,                  // guid
    subtype,                     // guid
    frame_size,                  // u64: width in the high half, height in the low half
    default_stride,              // u32, a signed stride in bytes
    audio_bits_per_sample,       // u32
    audio_num_channels,          // u32
    audio_samples_per_second,    // u32
    audio_avg_bytes_per_second,  // u32
    aac_payload_type,            // u32; 0 = raw AAC
    user_data,                   // blob
    d3d11_aware,                 // u32, on a transform: it can decode into graphics textures
    low_latency_mode,            // u32, a codec setting
    h264_acceleration,           // u32, a codec setting
    mpeg2_acceleration,          // u32, a codec setting
    min_output_sample_count,              // u32
    min_output_sample_count_progressive,  // u32
};

constexpr std::uint64_t pack_frame_size(std::uint32_t width, std::uint32_t height)
{
    return std::uint64_t(width) << 32 | height;
}

// Transform categories and enumeration flags (the platform's values).
enum class transform_category : std::uint32_t { video_decoder, audio_decoder, audio_encoder };
constexpr std::uint32_t enum_flag_sync = 0x1;
constexpr std::uint32_t enum_flag_async = 0x2;
constexpr std::uint32_t enum_flag_hardware = 0x4;
constexpr std::uint32_t enum_flag_sort_and_filter = 0x40;

// The start-up call's version and mode (the platform's values).
constexpr std::uint32_t startup_version = 0x20070;
constexpr std::uint32_t startup_full = 0;

// A media type as the enumeration matches it.
struct type_key {
    media_guid major = media_guid::none;
    media_guid subtype = media_guid::none;
};

struct input_stream_info {
    std::int64_t max_latency = 0;
    std::uint32_t flags = 0;
    std::uint32_t size = 0;       // the smallest input buffer the transform takes
    std::uint32_t max_lookahead = 0;
    std::uint32_t alignment = 0;  // required alignment in bytes (0 or 1: none)
};

constexpr std::uint32_t output_stream_provides_samples = 0x100;
constexpr std::uint32_t output_stream_can_provide_samples = 0x200;

struct output_stream_info {
    std::uint32_t flags = 0;
    std::uint32_t size = 0;       // bytes of one output sample
    std::uint32_t alignment = 0;
};

// Messages to a transform.
enum class transform_message : std::uint32_t {
    command_flush,
    notify_start_of_stream,
    notify_end_of_stream,
    set_d3d_manager,
};

// Status bits of process_output: of the call, and of one output buffer.
constexpr std::uint32_t process_output_status_new_streams = 0x100;
constexpr std::uint32_t output_buffer_format_change = 0x100;
constexpr std::uint32_t output_buffer_incomplete = 0x1000000;

// COM apartments.
enum class apartment : std::uint32_t { multithreaded, single_threaded };

}  // namespace platform::mediafoundation
