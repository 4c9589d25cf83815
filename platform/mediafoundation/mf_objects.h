#pragma once
// The media objects the codecs touch, with exactly the calls they make:
// buffers, samples, transforms, activation objects and the graphics device
// manager. Objects are reference-counted through shared ownership.
#include "platform/d3d11/d3d11_objects.h"
#include "platform/mediafoundation/mf_attributes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::mediafoundation {

// A media buffer backed by a graphics texture: the texture and which
// subresource of it holds the picture.
class dxgi_buffer {
public:
    virtual ~dxgi_buffer() = default;
    virtual result get_resource(std::shared_ptr<d3d11::texture_2d>& texture) = 0;
    virtual result get_subresource_index(std::uint32_t& index) = 0;
};

class media_buffer {
public:
    virtual ~media_buffer() = default;
    // Gives the first byte; the lengths are optional.
    virtual result lock(std::uint8_t*& data, std::uint32_t* max_length, std::uint32_t* current_length) = 0;
    virtual result unlock() = 0;
    virtual result get_current_length(std::uint32_t& length) = 0;
    virtual result set_current_length(std::uint32_t length) = 0;
    virtual result get_max_length(std::uint32_t& length) = 0;
    // Null unless the buffer lives in a texture.
    virtual std::shared_ptr<dxgi_buffer> query_dxgi_buffer() { return nullptr; }
};
using media_buffer_ptr = std::shared_ptr<media_buffer>;

class sample {
public:
    virtual ~sample() = default;
    virtual result add_buffer(media_buffer_ptr buffer) = 0;
    virtual result get_buffer_by_index(std::uint32_t index, media_buffer_ptr& buffer) = 0;
    virtual result get_buffer_count(std::uint32_t& count) = 0;
    // The sum of the buffers' current lengths.
    virtual result get_total_length(std::uint32_t& length) = 0;
    virtual result set_sample_time(std::int64_t time) = 0;
    virtual result get_sample_time(std::int64_t& time) = 0;  // no_sample_time when never set
    virtual result set_sample_duration(std::int64_t duration) = 0;
    virtual result get_sample_duration(std::int64_t& duration) = 0;
};
using sample_ptr = std::shared_ptr<sample>;

// Where a device manager keeps the graphics device that transforms decode on.
class dxgi_device_manager {
public:
    virtual ~dxgi_device_manager() = default;
    virtual result reset_device(std::shared_ptr<d3d11::device> device, std::uint32_t reset_token) = 0;
};
using dxgi_device_manager_ptr = std::shared_ptr<dxgi_device_manager>;

// Events a transform may hand back with its output; the codecs only release them.
class event_collection {
public:
    virtual ~event_collection() = default;
};

// One output stream's slot of process_output.
struct output_data_buffer {
    std::uint32_t stream_id = 0;
    sample_ptr sample;  // the caller's sample, or null when the transform provides one
    std::uint32_t status = 0;
    std::shared_ptr<event_collection> events;
};

class transform {
public:
    virtual ~transform() = default;
    virtual result get_attributes(attribute_store_ptr& store) = 0;
    virtual result get_input_available_type(std::uint32_t stream, std::uint32_t index, media_type_ptr& type) = 0;
    virtual result set_input_type(std::uint32_t stream, const media_type_ptr& type, std::uint32_t flags) = 0;
    virtual result get_input_stream_info(std::uint32_t stream, input_stream_info& info) = 0;
    virtual result get_output_available_type(std::uint32_t stream, std::uint32_t index, media_type_ptr& type) = 0;
    virtual result set_output_type(std::uint32_t stream, const media_type_ptr& type, std::uint32_t flags) = 0;
    virtual result get_output_stream_info(std::uint32_t stream, output_stream_info& info) = 0;
    // `manager` is the parameter of set_d3d_manager and null otherwise.
    virtual result process_message(transform_message message, const dxgi_device_manager_ptr& manager) = 0;
    virtual result process_input(std::uint32_t stream, const sample_ptr& sample, std::uint32_t flags) = 0;
    virtual result process_output(std::uint32_t flags, std::span<output_data_buffer> buffers, std::uint32_t& status) = 0;
};
using transform_ptr = std::shared_ptr<transform>;

// An enumerated transform, not yet created.
class activate {
public:
    virtual ~activate() = default;
    virtual result activate_object(transform_ptr& transform) = 0;
};
using activate_ptr = std::shared_ptr<activate>;

}  // namespace platform::mediafoundation
