/*
 * Gives the decoder and the device behind it one shared set of records, handles and result codes.
 * The parser reports through three callbacks: a cuvid_video_format for a sequence, a
 * cuvid_pic_params for a picture to decode and a cuvid_parser_disp_info for one to show. A
 * cuvid_decode_create_info describes the decoder to create, cuvid_proc_params goes with the
 * mapping of a decoded frame, and cuda_memcpy2d describes a copy between host and device memory.
 */
#pragma once
// The records and handles of the GPU driver and video-decode interfaces, in
// our own words, holding exactly what the NVDEC decoder passes and reads.
// Handles are pointers to objects the driver (or a test's software device)
// defines; device addresses are 64-bit numbers.
#include <cstddef>
#include <cstdint>

namespace platform::cuda {

using cu_result = std::int32_t;
// Zero is success, so a result must be compared with this value and not tested as a bool.
inline constexpr cu_result cuda_success = 0;
inline constexpr cu_result cuda_error_invalid_value = 1;
inline constexpr cu_result cuda_error_out_of_memory = 2;
inline constexpr cu_result cuda_error_not_initialized = 3;
inline constexpr cu_result cuda_error_invalid_handle = 400;
inline constexpr cu_result cuda_error_not_found = 500;
inline constexpr cu_result cuda_error_unknown = 999;

using cu_device = std::int32_t;
using cu_device_ptr = std::uint64_t;

// Declared but not defined here: each handle gets a pointer type of its own, so the compiler
// rejects a stream passed where an event is expected.
struct context_object;
struct stream_object;
struct event_object;
struct module_object;
struct function_object;
struct ctx_lock_object;
struct parser_object;
struct decoder_object;
using cu_context = context_object*;
using cu_stream = stream_object*;
using cu_event = event_object*;
using cu_module = module_object*;
using cu_function = function_object*;
using cuvid_ctx_lock = ctx_lock_object*;
using cuvid_video_parser = parser_object*;
using cuvid_decoder = decoder_object*;

// Creation flags.
inline constexpr std::uint32_t ctx_sched_blocking_sync = 4;
inline constexpr std::uint32_t stream_non_blocking = 1;
inline constexpr std::uint32_t event_blocking_sync = 1;
// The two event flags are separate bits and can be combined: 1 | 2 gives 3.
inline constexpr std::uint32_t event_disable_timing = 2;

enum class video_codec : std::int32_t { mpeg2 = 1, h264 = 4, hevc = 8 };
enum class chroma_format : std::int32_t { monochrome = 0, c420 = 1, c422 = 2, c444 = 3 };
// NV12 stores 8 bits per sample and P016 stores 16, so a row of P016 takes twice the bytes.
enum class surface_format : std::int32_t { nv12 = 0, p016 = 1 };
enum class deinterlace_mode : std::int32_t { weave = 0, bob = 1, adaptive = 2 };
enum class memory_type : std::int32_t { host = 1, device = 2 };

// The denominator starts at 0, so it has to be checked before dividing.
struct rational {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 0;
};

// What the parser reports for a new sequence.
struct cuvid_video_format {
    video_codec codec = video_codec::h264;
    rational frame_rate;
    std::uint8_t progressive_sequence = 1;
    // Stored as the depth less 8: 0 means 8 bits and 2 means 10 bits.
    std::uint8_t bit_depth_luma_minus8 = 0;
    std::uint8_t bit_depth_chroma_minus8 = 0;
    std::uint8_t min_num_decode_surfaces = 0;
    std::uint32_t coded_width = 0;
    std::uint32_t coded_height = 0;
    // Edges within the coded picture. The visible width is right - left: a 1080-line picture coded
    // as 1088 lines has top 0 and bottom 1080.
    struct {
        std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    } display_area;
    chroma_format chroma = chroma_format::c420;
    std::uint32_t bitrate = 0;
    rational display_aspect_ratio;
    std::uint32_t reserved[2] = {};
};
// The fields add up to 64 bytes without padding: 16 up to the surface count, 8 for the coded size,
// 16 for the area, 8 for chroma and bitrate, 8 for the aspect ratio and 8 reserved.
static_assert(sizeof(cuvid_video_format) == 64);

// One picture the parser hands over for decoding. Only the surface index is
// the decoder's business; the rest travels unread to the decode call.
struct cuvid_pic_params {
    std::int32_t curr_pic_idx = 0;
    std::int32_t intra_pic_flag = 0;
    const std::uint8_t* bitstream = nullptr;
    std::uint32_t bitstream_length = 0;
    const void* codec_specific = nullptr;
};

// One picture ready for display.
struct cuvid_parser_disp_info {
    std::int32_t picture_index = 0;
    std::int32_t progressive_frame = 1;
    std::int32_t top_field_first = 0;
    std::int32_t repeat_first_field = 0;
    std::int64_t timestamp = 0;
};

using sequence_callback = int (*)(void* user_data, cuvid_video_format* format);
using decode_callback = int (*)(void* user_data, cuvid_pic_params* picture);
using display_callback = int (*)(void* user_data, cuvid_parser_disp_info* display);

struct cuvid_parser_params {
    video_codec codec = video_codec::h264;
    std::uint32_t max_num_decode_surfaces = 0;
    std::uint32_t clock_rate = 0;
    std::uint32_t error_threshold = 0;
    std::uint32_t max_display_delay = 0;
    // Handed back as the first argument of the callbacks, so it must stay valid while the parser
    // can call them.
    void* user_data = nullptr;
    sequence_callback on_sequence = nullptr;
    decode_callback on_decode = nullptr;
    display_callback on_display = nullptr;
};

inline constexpr std::uint32_t cuvid_pkt_endofstream = 0x01;
// A separate bit from the end-of-stream flag, so one packet can carry both, as 3. It marks the
// packet's timestamp field as valid.
inline constexpr std::uint32_t cuvid_pkt_timestamp = 0x02;

struct cuvid_source_data_packet {
    std::uint32_t flags = 0;
    std::uint32_t payload_size = 0;
    const std::uint8_t* payload = nullptr;
    std::int64_t timestamp = 0;
};

struct cuvid_decode_create_info {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t num_decode_surfaces = 0;
    video_codec codec = video_codec::h264;
    chroma_format chroma = chroma_format::c420;
    std::uint32_t creation_flags = 0;
    std::uint32_t bit_depth_minus8 = 0;
    // These edges are 16-bit while those of cuvid_video_format are 32-bit, so copying narrows
    // them; the largest value that fits is 32767.
    struct {
        std::int16_t left = 0, top = 0, right = 0, bottom = 0;
    } display_area;
    surface_format output_format = surface_format::nv12;
    deinterlace_mode deinterlace = deinterlace_mode::weave;
    std::uint32_t target_width = 0;
    std::uint32_t target_height = 0;
    std::uint32_t num_output_surfaces = 0;
    cuvid_ctx_lock vid_lock = nullptr;
};

struct cuvid_proc_params {
    // Starts at 0, while cuvid_parser_disp_info starts at 1, so the value has to be carried over
    // for each picture.
    std::int32_t progressive_frame = 0;
    std::int32_t second_field = 0;
    std::int32_t top_field_first = 0;
    std::int32_t unpaired_field = 0;
    cu_stream output_stream = nullptr;
};

// Bound but not called by the decoder; their contents are the driver's.
struct cuvid_decode_status;
struct cuvid_reconfigure_decoder_info;

// The memory type on each side selects which address counts: the host pointer or the device
// address. The width is in bytes, not pixels, so a 1920-pixel row of 16-bit samples needs 3840,
// and neither pitch may be smaller than that.
struct cuda_memcpy2d {
    memory_type src_memory_type = memory_type::device;
    const void* src_host = nullptr;
    cu_device_ptr src_device = 0;
    std::size_t src_pitch = 0;
    memory_type dst_memory_type = memory_type::host;
    void* dst_host = nullptr;
    cu_device_ptr dst_device = 0;
    std::size_t dst_pitch = 0;
    std::size_t width_in_bytes = 0;
    std::size_t height = 0;
};

}  // namespace platform::cuda
