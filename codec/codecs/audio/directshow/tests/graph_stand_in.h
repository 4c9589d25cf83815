#pragma once
// A software stand-in for the platform's filter-graph framework, enough to
// run our AAC graph: it connects pins by asking the handlers for and about
// media types, sizes the source's allocator, and on run starts a streaming
// thread that fills buffers from our source pin, decodes them with
// libavcodec's AAC decoder and renders the PCM into our renderer in one of
// the formats the test lets the "system decoder" offer.
#include "platform/directshow/directshow.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace aac_test {

struct pcm_offer {
    platform::directshow::guid subtype;
    std::uint16_t format_tag;
    std::uint16_t bits;
    int block_align_error = 0;  // added to the correct block align
};

inline const pcm_offer offer_float{platform::directshow::ids::subtype_ieee_float, 3, 32};
inline const pcm_offer offer_s16{platform::directshow::ids::subtype_pcm, 1, 16};
inline const pcm_offer offer_s24{platform::directshow::ids::subtype_pcm, 1, 24};

// What the stand-in offers and what it saw.
struct stand_in_state {
    // Settings.
    bool graph_available = true;
    bool decoder_available = true;
    bool decoder_has_codec_api = true;
    std::vector<pcm_offer> decoder_outputs{offer_float};
    std::int32_t granted_buffer_size = -1;  // -1: whatever is asked
    bool hold_streaming = false;            // the streaming thread waits before its first buffer

    // Record.
    std::mutex lock;
    std::vector<std::string> filter_names;
    std::vector<std::pair<std::string, std::string>> codec_properties;  // guid text, value
    platform::directshow::media_type offered_input;
    platform::directshow::allocator_properties decided{};
    bool input_connected = false;
    bool output_connected = false;
    pcm_offer chosen_output{};
    bool sync_source_none = false;
    std::vector<std::int64_t> packet_lengths;  // what fill_buffer handed over
    std::vector<std::int64_t> packet_times;
    std::size_t rendered = 0;  // PCM samples handed to the renderer
    bool end_of_stream = false;
    bool streaming_thread_ended = false;
    int runs = 0;
};

class graph_stand_in final : public platform::directshow::facility {
public:
    graph_stand_in();
    ~graph_stand_in() override;

    stand_in_state& state() { return *state_; }
    // Lets a held streaming thread go on.
    void release_streaming();

    platform::directshow::graph_ref create_filter_graph(const platform::directshow::guid& class_id) override;
    platform::directshow::filter_ref create_filter(const platform::directshow::guid& class_id) override;
    platform::directshow::filter_ref create_source_filter(
        const platform::directshow::guid& class_id,
        std::shared_ptr<platform::directshow::source_pin_handler> pin) override;
    platform::directshow::filter_ref create_renderer_filter(
        const platform::directshow::guid& class_id,
        std::shared_ptr<platform::directshow::renderer_handler> renderer) override;

    struct gate {
        std::mutex lock;
        std::condition_variable changed;
        bool open = true;
    };

private:
    std::shared_ptr<stand_in_state> state_;
    std::shared_ptr<gate> gate_;
    platform::directshow::facility* previous_;
};

}  // namespace aac_test
