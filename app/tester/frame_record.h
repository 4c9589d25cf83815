#pragma once
// One received video frame on its way through the latency test: its
// compressed data, its descriptions and every time stamp it collects between
// the receive callback, the decode thread, the analysis thread and the results.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "include/zav_recv.h"

namespace latency_app {

struct frame_record {
    int32_t test_id = 0;            // id of the test's results at the buffer request
    int64_t arrival_time = 0;       // monotonic ns: the library holds the whole frame
    int64_t buffer_ready_time = 0;  // monotonic ns: record and buffer ready
    int64_t completed_time = 0;     // monotonic ns: frame done
    int64_t decode_start = 0;
    int64_t decode_end = 0;
    int64_t analyze_start = 0;  // around the tracker call
    int64_t analyze_end = 0;
    video_frame_info compressed{};  // as received, its metadata pointer null
    uint8_t* data = nullptr;        // 16-byte aligned, data size + 44 bytes
    size_t data_capacity = 0;
    bool long_gop = false;
    bool i_frame = false;
    bool latency_measured = false;
    bool color_flag = false;  // the flip state at the measurement
    int64_t latency = 0;      // ns
    // The receiver's connection generation at arrival, and whether this
    // frame detected a flip made in another one (latency then holds the
    // time from the flip, but latency_measured stays false).
    uint32_t connection_generation = 0;
    bool across_connection_loss = false;
    video_frame_info decoded{};  // all zero until decoded
    uint8_t* picture = nullptr;  // UYVY, 16-byte aligned; may be the compressed buffer
    size_t picture_bytes = 0;
    int32_t picture_stride = 0;

    frame_record() = default;
    frame_record(const frame_record&) = delete;
    frame_record& operator=(const frame_record&) = delete;
    ~frame_record();

    // Frees the decoded picture (unless it is the compressed buffer) and the
    // compressed buffer; times and descriptions stay.
    void release_pixels();

    // Replaces the decoded picture with a new 16-byte aligned one of
    // stride x lines bytes; false (and no picture) when it cannot be had.
    bool allocate_picture(int32_t stride, int32_t lines);

    // Bytes of pixel data the record holds now, for the queues' bounds.
    size_t held_bytes() const;
};

using frame_record_ptr = std::unique_ptr<frame_record>;

// The room the receive library copies the payload into: the payload and
// 44 bytes more, so that readers may look a little past its end.
inline constexpr size_t frame_record_padding = 44;

// The largest frame a record takes: an 8K UYVY picture (66 MB) fits, and the
// queues' byte bound holds two of them. A larger frame could never be queued,
// so it gets no buffer at all.
inline constexpr size_t max_frame_record_data = size_t{128} << 20;

// A record for one frame: the description copied (metadata dropped) and a
// buffer of data size + 44 bytes, its padding zeroed. Null when the frame is
// larger than max_frame_record_data or the buffer cannot be had.
frame_record_ptr make_frame_record(const video_frame_info& frame);

}  // namespace latency_app
