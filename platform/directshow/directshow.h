#pragma once
// The filter-graph media framework, reduced to the calls our AAC decoder
// makes: a graph object, the system's decoder filter created by class
// identifier (with its codec property interface), and two filters of our own
// that the framework drives: a source with one output pin, whose buffers the
// framework fills on its streaming thread, and a renderer that receives the
// decoded samples on that same thread.
//
// The framework does not exist on this system. The facility in force reports
// it absent (every create call gives nothing), so the decoder is not usable
// and the codec factory moves on; tests install a software stand-in.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::directshow {

struct guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend bool operator==(const guid&, const guid&) = default;
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal, the form
// the framework reads class identifiers in from text.
std::string guid_text(const guid& id);

// The media type identifiers the decoder offers and accepts.
namespace ids {
inline constexpr guid media_type_audio{0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr guid subtype_pcm{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr guid subtype_ieee_float{0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr guid subtype_raw_aac{0x000000FF, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr guid format_wave_format_ex{0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
}  // namespace ids

// A wave format block: the fixed fields and the format's extra bytes.
struct wave_format {
    std::uint16_t format_tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samples_per_sec = 0;
    std::uint32_t avg_bytes_per_sec = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits_per_sample = 0;
    std::vector<std::uint8_t> extra;
};

struct media_type {
    guid major_type;
    guid subtype;
    bool fixed_size_samples = false;
    std::uint32_t sample_size = 0;
    guid format_type;
    wave_format format;  // meaningful when format_type is format_wave_format_ex
};

// One buffer travelling between filters. Holding a sample_ref holds one
// reference: the buffer goes back to its allocator when the last is dropped.
class media_sample {
public:
    virtual ~media_sample() = default;
    virtual std::uint8_t* pointer() = 0;
    virtual std::int64_t size() const = 0;  // capacity of the buffer in bytes
    virtual std::int64_t actual_data_length() const = 0;
    virtual bool set_actual_data_length(std::int64_t length) = 0;
    virtual bool get_time(std::int64_t& start, std::int64_t& end) const = 0;  // false when the sample has none
    virtual bool set_time(std::int64_t start, std::int64_t end) = 0;
};
using sample_ref = std::shared_ptr<media_sample>;

struct allocator_properties {
    std::int32_t buffers = 0;
    std::int32_t buffer_size = 0;
    std::int32_t align = 0;
    std::int32_t prefix = 0;
};

// The allocator of a pin connection, as the source pin sizes it.
class memory_allocator {
public:
    virtual ~memory_allocator() = default;
    // Asks for the properties; actual receives what was granted. False when
    // the request itself failed.
    virtual bool set_properties(const allocator_properties& wanted, allocator_properties& actual) = 0;
};

enum class fill_result { filled, end_of_stream, failed };

// Our side of a source filter's one output pin. Media types and the buffer
// size are asked while the graph connects, fill_buffer on the streaming
// thread for every buffer until it reports the end of the stream.
class source_pin_handler {
public:
    virtual ~source_pin_handler() = default;
    // The type at a position of the pin's list; false when there is none.
    virtual bool get_media_type(int position, media_type& type) = 0;
    virtual bool check_media_type(const media_type& type) = 0;
    virtual bool decide_buffer_size(memory_allocator& allocator) = 0;
    virtual fill_result fill_buffer(media_sample& sample) = 0;
};

// Our side of a renderer filter. do_render_sample runs on the streaming thread.
class renderer_handler {
public:
    virtual ~renderer_handler() = default;
    virtual bool check_media_type(const media_type& type) = 0;
    // Called with a type check_media_type accepted, when the connection is made.
    virtual bool set_media_type(const media_type& type) = 0;
    virtual bool do_render_sample(const sample_ref& sample) = 0;
};

enum class pin_direction { input, output };

class pin {
public:
    virtual ~pin() = default;
    virtual pin_direction direction() const = 0;
    virtual bool is_connected() const = 0;
};

// A filter's codec property interface.
class codec_api {
public:
    virtual ~codec_api() = default;
    // Sets a property to a text value.
    virtual bool set_value_text(const guid& property, const std::string& text) = 0;
};

class base_filter {
public:
    virtual ~base_filter() = default;
    // The filter's pins in its own order; they live as long as the filter.
    virtual std::vector<pin*> enum_pins() = 0;
    // Null when the filter offers no codec properties.
    virtual codec_api* query_codec_api() = 0;
};
using filter_ref = std::shared_ptr<base_filter>;

// A filter graph with its media control and media filter sides.
class filter_graph {
public:
    virtual ~filter_graph() = default;
    virtual bool add_filter(const filter_ref& filter, const std::string& name) = 0;
    // Connects two pins, inserting whatever the framework needs between them.
    virtual bool connect(pin& output, pin& input) = 0;
    // Runs the graph without a reference clock: samples render on arrival.
    virtual bool set_sync_source_none() = 0;
    virtual bool run() = 0;
    // Stops the graph; the streaming thread has ended when this returns.
    virtual bool stop() = 0;
};
using graph_ref = std::shared_ptr<filter_graph>;

class facility {
public:
    virtual ~facility() = default;
    virtual graph_ref create_filter_graph(const guid& class_id) = 0;
    // A filter the system registered under the class identifier.
    virtual filter_ref create_filter(const guid& class_id) = 0;
    // A source filter of ours with one output pin driven through the handler.
    virtual filter_ref create_source_filter(const guid& class_id, std::shared_ptr<source_pin_handler> pin) = 0;
    // A renderer filter of ours with one input pin driven through the handler.
    virtual filter_ref create_renderer_filter(const guid& class_id, std::shared_ptr<renderer_handler> renderer) = 0;
};

// The facility in force: the absent one unless another was installed.
facility& current_facility();
// Installs a facility (null puts the absent one back) and returns the one it
// replaces. Not to be raced with codecs being built.
facility* install_facility(facility* replacement);

}  // namespace platform::directshow
