#include "app/tester/frame_record.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace latency_app {
namespace {

constexpr size_t buffer_alignment = 16;

// Not zeroed: whoever fills a buffer writes all of it but its padding.
uint8_t* aligned_buffer(size_t bytes) {
    // aligned_alloc wants a non-zero multiple of the alignment.
    const size_t rounded = bytes == 0 ? buffer_alignment : (bytes + buffer_alignment - 1) / buffer_alignment * buffer_alignment;
    return static_cast<uint8_t*>(std::aligned_alloc(buffer_alignment, rounded));
}

}  // namespace

frame_record::~frame_record() { release_pixels(); }

void frame_record::release_pixels() {
    if (picture != data) std::free(picture);
    picture = nullptr;
    picture_bytes = 0;
    std::free(data);
    data = nullptr;
    data_capacity = 0;
}

bool frame_record::allocate_picture(int32_t stride, int32_t lines) {
    if (picture != data) std::free(picture);
    picture = nullptr;
    picture_bytes = 0;
    if (stride <= 0 || lines <= 0) return false;
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(lines);
    picture = aligned_buffer(bytes);
    if (!picture) return false;
    picture_bytes = bytes;
    picture_stride = stride;
    return true;
}

size_t frame_record::held_bytes() const {
    return data_capacity + (picture != data ? picture_bytes : 0);
}

frame_record_ptr make_frame_record(const video_frame_info& frame) {
    frame_record_ptr record(new (std::nothrow) frame_record);
    if (!record) return nullptr;
    record->compressed = frame;
    record->compressed.metadata = nullptr;
    if (frame.data_size > max_frame_record_data) return nullptr;
    const size_t bytes = static_cast<size_t>(frame.data_size) + frame_record_padding;
    record->data = aligned_buffer(bytes);
    if (!record->data) return nullptr;
    // Only the padding: the payload is copied over the rest, and zeroing a
    // whole frame would add to the very delay we measure.
    std::memset(record->data + frame.data_size, 0, frame_record_padding);
    record->data_capacity = bytes;
    return record;
}

}  // namespace latency_app
