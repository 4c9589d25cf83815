/*
 * Runs a decoder graph in software: pins connect through the handlers' own callbacks, then a
 * thread pulls buffers from the source handler, decodes them with libavcodec and gives PCM to the
 * renderer handler. The facility puts itself in place on construction, and the filters and graphs
 * it creates share its state record through shared pointers, so they may outlive it. Source to
 * decoder must be connected first, then decoder to renderer, then comes run. Results go into the
 * record under its lock because the streaming thread writes there too; the settings are read
 * without it.
 */
#include "codec/codecs/audio/directshow/tests/graph_stand_in.h"

#include "codec/codecs/audio/directshow/directshow_aac_codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>

namespace aac_test {

namespace ds = platform::directshow;
namespace ids = Zurudezave::ZAV::Codecs::details::audio_codec_impl::directshow_ids;

namespace {

// A sample with a fixed capacity. size() is that capacity, while the actual length starts at 0 and
// has to be set by whoever fills the buffer.
class buffer_sample final : public ds::media_sample {
public:
    explicit buffer_sample(std::int64_t size) : data_(std::size_t(size)) {}
    std::uint8_t* pointer() override { return data_.data(); }
    std::int64_t size() const override { return std::int64_t(data_.size()); }
    std::int64_t actual_data_length() const override { return actual_; }
    bool set_actual_data_length(std::int64_t length) override
    {
        // A refused length leaves the old one in place: with a capacity of 100, a length of 100 is
        // accepted and 101 is not.
        if (length < 0 || length > size()) return false;
        actual_ = length;
        return true;
    }
    bool get_time(std::int64_t& start, std::int64_t& end) const override
    {
        // Without an earlier set_time the arguments stay untouched, so the caller must give them
        // values first, as stream() does.
        if (!timed_) return false;
        start = start_;
        end = end_;
        return true;
    }
    bool set_time(std::int64_t start, std::int64_t end) override
    {
        timed_ = true;
        start_ = start;
        end_ = end;
        return true;
    }

private:
    std::vector<std::uint8_t> data_;
    std::int64_t actual_ = 0;
    bool timed_ = false;
    std::int64_t start_ = 0, end_ = 0;
};

enum class filter_kind { source, decoder, renderer };

class stand_in_filter;

// One end of a connection. The pin belongs to the filter it refers to, so the reference lasts as
// long as the pin; the graph's connect sets the flag.
class stand_in_pin final : public ds::pin {
public:
    stand_in_pin(stand_in_filter& owner, ds::pin_direction direction) : owner(owner), direction_(direction) {}
    ds::pin_direction direction() const override { return direction_; }
    bool is_connected() const override { return connected; }
    stand_in_filter& owner;
    bool connected = false;

private:
    ds::pin_direction direction_;
};

// Accepts every property and logs it in call order, so a test can check both the values and their
// sequence.
class recording_codec_api final : public ds::codec_api {
public:
    explicit recording_codec_api(std::shared_ptr<stand_in_state> s) : state_(std::move(s)) {}
    bool set_value_text(const ds::guid& property, const std::string& text) override
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->codec_properties.emplace_back(ds::guid_text(property), text);
        return true;
    }

private:
    std::shared_ptr<stand_in_state> state_;
};

class stand_in_filter final : public ds::base_filter {
public:
    // The kind decides the pins: a source has one output, a renderer one input, and a decoder its
    // input followed by its output. The body uses the member state, since s is empty after the
    // move.
    stand_in_filter(filter_kind kind, std::shared_ptr<stand_in_state> s) : kind(kind), state(std::move(s))
    {
        if (kind != filter_kind::source) pins_.push_back(std::make_unique<stand_in_pin>(*this, ds::pin_direction::input));
        if (kind != filter_kind::renderer)
            pins_.push_back(std::make_unique<stand_in_pin>(*this, ds::pin_direction::output));
        // In all other cases api_ stays null, and query_codec_api reports that as no interface.
        if (kind == filter_kind::decoder && state->decoder_has_codec_api)
            api_ = std::make_unique<recording_codec_api>(state);
    }
    // The pointers are borrowed: the filter keeps the pins and must outlive their use.
    std::vector<ds::pin*> enum_pins() override
    {
        std::vector<ds::pin*> out;
        for (auto& p : pins_) out.push_back(p.get());
        return out;
    }
    ds::codec_api* query_codec_api() override { return api_.get(); }

    filter_kind kind;
    std::shared_ptr<stand_in_state> state;
    std::shared_ptr<ds::source_pin_handler> source;
    std::shared_ptr<ds::renderer_handler> renderer;
    // Written by connect_source; connect_renderer takes channels and rate from it, and
    // open_decoder the configuration bytes.
    ds::media_type input_type;  // the decoder's, once connected

private:
    std::vector<std::unique_ptr<stand_in_pin>> pins_;
    std::unique_ptr<recording_codec_api> api_;
};

class granting_allocator final : public ds::memory_allocator {
public:
    explicit granting_allocator(std::int32_t limit) : limit_(limit) {}
    bool set_properties(const ds::allocator_properties& wanted, ds::allocator_properties& actual) override
    {
        actual = wanted;
        // The limit can only shrink a request: 8192 wanted with a limit of 100 grants 100, with
        // 16384 it grants 8192, and a negative limit grants what was asked.
        if (limit_ >= 0) actual.buffer_size = std::min(actual.buffer_size, limit_);
        granted = actual;
        return true;
    }
    ds::allocator_properties granted{};

private:
    std::int32_t limit_;
};

// Owns the negotiated connection and the streaming thread. The thread reads the members without a
// lock, so they must stay unchanged between run and the join in stop.
class stand_in_graph final : public ds::filter_graph {
public:
    stand_in_graph(std::shared_ptr<stand_in_state> s, std::shared_ptr<graph_stand_in::gate> g)
        : state_(std::move(s)), gate_(std::move(g))
    {
    }
    // The thread uses this object, and destroying a std::thread that is still joinable terminates
    // the program, so it has to be joined first.
    ~stand_in_graph() override { stop(); }

    bool add_filter(const ds::filter_ref& filter, const std::string& name) override
    {
        // Filters of another class are refused. connect relies on this kind of filter too, as it
        // casts the pins without a check.
        auto f = std::dynamic_pointer_cast<stand_in_filter>(filter);
        if (!f) return false;
        // This shared reference keeps the decoder alive for decoder_, which is a plain pointer.
        filters_.push_back(f);
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->filter_names.push_back(name);
        return true;
    }

    bool connect(ds::pin& output, ds::pin& input) override
    {
        auto& out = static_cast<stand_in_pin&>(output);
        auto& in = static_cast<stand_in_pin&>(input);
        // Just two pairings exist, source to decoder and decoder to renderer. Any other pair
        // fails, and a failed attempt leaves both pins marked as they were.
        const bool ok = out.owner.kind == filter_kind::source && in.owner.kind == filter_kind::decoder
                            ? connect_source(out.owner, in.owner)
                        : out.owner.kind == filter_kind::decoder && in.owner.kind == filter_kind::renderer
                            ? connect_renderer(out.owner, in.owner)
                            : false;
        if (ok) out.connected = in.connected = true;
        return ok;
    }

    bool set_sync_source_none() override
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->sync_source_none = true;
        return true;
    }

    bool run() override
    {
        // A graph that is not fully connected is refused before the run is counted.
        if (!source_ || !renderer_ || !decoder_) return false;
        {
            std::lock_guard<std::mutex> hold(state_->lock);
            ++state_->runs;
        }
        // A decoder that will not open fails the run after it was counted, and no thread starts.
        // Opening here means the thread finds av_ ready.
        if (!open_decoder()) return false;
        // Another run needs a stop in between, because assigning to a joinable std::thread
        // terminates the program.
        thread_ = std::thread([this] { stream(); });
        return true;
    }

    bool stop() override
    {
        {
            // Opening the gate comes before the join, or a held thread would never end. The lock
            // keeps the change from falling between the waiter's test and its sleep, where the
            // notification would be lost.
            std::lock_guard<std::mutex> hold(gate_->lock);
            gate_->open = true;
        }
        gate_->changed.notify_all();
        // stream() has no stop flag, so this waits until the source handler returns something
        // other than filled.
        if (thread_.joinable()) thread_.join();
        // Freed only after the join, since the thread decodes with it. The call also nulls av_, so
        // a repeated stop skips it.
        if (av_) avcodec_free_context(&av_);
        return true;
    }

private:
    bool connect_source(stand_in_filter& source, stand_in_filter& decoder)
    {
        ds::source_pin_handler& pin = *source.source;
        // Asks for at most eight types, positions 0 to 7, and ends at the first position the
        // handler does not have. A type that fails a check only moves the search on.
        for (int position = 0; position < 8; ++position) {
            ds::media_type type;
            if (!pin.get_media_type(position, type)) break;
            if (!pin.check_media_type(type)) continue;
            // What the system decoder takes: raw AAC with its configuration.
            if (type.major_type != ds::ids::media_type_audio || type.subtype != ds::ids::subtype_raw_aac ||
                type.format_type != ds::ids::format_wave_format_ex || type.format.format_tag != 0xFF ||
                type.format.extra.empty())
                continue;
            granting_allocator allocator(state_->granted_buffer_size);
            // A failure here ends the whole connection; later types are not tried.
            if (!pin.decide_buffer_size(allocator)) return false;
            decoder.input_type = type;
            source_ = source.source;
            decoder_ = &decoder;
            // The allocator is local, so its granted size is copied; stream() makes each buffer
            // that large.
            buffer_size_ = allocator.granted.buffer_size;
            std::lock_guard<std::mutex> hold(state_->lock);
            state_->offered_input = type;
            state_->decided = allocator.granted;
            state_->input_connected = true;
            return true;
        }
        return false;
    }

    bool connect_renderer(stand_in_filter& decoder, stand_in_filter& renderer)
    {
        // The output formats take their channels and rate from the decoder's input, so the source
        // must be connected already.
        if (!decoder_) return false;
        const ds::wave_format& in = decoder.input_type.format;
        // The order of the offers is the order of preference: the first one that the renderer both
        // checks and sets wins.
        for (const pcm_offer& offer : state_->decoder_outputs) {
            ds::media_type type;
            type.major_type = ds::ids::media_type_audio;
            type.subtype = offer.subtype;
            type.format_type = ds::ids::format_wave_format_ex;
            type.format.format_tag = offer.format_tag;
            type.format.channels = in.channels;
            type.format.samples_per_sec = in.samples_per_sec;
            type.format.bits_per_sample = offer.bits;
            // Two channels of 32 bits give 2 * 32 / 8 = 8 bytes; an error of 1 makes it 9, which
            // lets a test offer an inconsistent format.
            type.format.block_align = std::uint16_t(in.channels * offer.bits / 8 + offer.block_align_error);
            // Built on the altered block align, so the error carries over: at 48000 Hz, 8 gives
            // 384000 and 9 gives 432000.
            type.format.avg_bytes_per_sec = type.format.block_align * in.samples_per_sec;
            if (!renderer.renderer->check_media_type(type)) continue;
            if (!renderer.renderer->set_media_type(type)) continue;
            renderer_ = renderer.renderer;
            output_ = offer;
            std::lock_guard<std::mutex> hold(state_->lock);
            state_->chosen_output = offer;
            state_->output_connected = true;
            return true;
        }
        return false;
    }

    bool open_decoder()
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
        av_ = avcodec_alloc_context3(codec);
        const auto& extra = decoder_->input_type.format.extra;
        // The context frees its extradata with libavutil's allocator, so the block must come from
        // there. The zeroed padding is required because bitstream readers may read past the end.
        av_->extradata = static_cast<std::uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(av_->extradata, extra.data(), extra.size());
        av_->extradata_size = int(extra.size());
        if (avcodec_open2(av_, codec, nullptr) < 0) {
            avcodec_free_context(&av_);
            return false;
        }
        return true;
    }

    void stream()
    {
        {
            std::unique_lock<std::mutex> hold(gate_->lock);
            // The condition covers spurious wakeups and a gate that was opened before the thread
            // got here.
            gate_->changed.wait(hold, [this] { return gate_->open; });
        }
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        for (;;) {
            // A new sample for each packet, so no length or time is left over from the one before.
            buffer_sample in(buffer_size_);
            // Any result but filled ends the stream, and the record does not tell an error from a
            // regular end.
            if (source_->fill_buffer(in) != ds::fill_result::filled) {
                std::lock_guard<std::mutex> hold(state_->lock);
                state_->end_of_stream = true;
                break;
            }
            // These zeros stand when the source set no time.
            std::int64_t start = 0, end = 0;
            in.get_time(start, end);
            {
                std::lock_guard<std::mutex> hold(state_->lock);
                state_->packet_lengths.push_back(in.actual_data_length());
                state_->packet_times.push_back(start);
            }
            av_new_packet(pkt, int(in.actual_data_length()));
            std::memcpy(pkt->data, in.pointer(), std::size_t(in.actual_data_length()));
            pkt->pts = start;
            avcodec_send_packet(av_, pkt);
            // Sending leaves the packet with the caller, so its data is released here and pkt can
            // be reused.
            av_packet_unref(pkt);
            // One packet may yield no frame or several, so the decoder is emptied before the next
            // packet is sent.
            while (avcodec_receive_frame(av_, frame) == 0) {
                renderer_->do_render_sample(render(*frame));
                av_frame_unref(frame);
                std::lock_guard<std::mutex> hold(state_->lock);
                // Counted after the renderer returned, so a test that sees the number knows those
                // samples were delivered. The renderer itself runs without the lock.
                ++state_->rendered;
            }
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
        std::lock_guard<std::mutex> hold(state_->lock);
        // Set last, when the thread is done with both handlers.
        state_->streaming_thread_ended = true;
    }

    // Interleaves the decoder's planar float frame in the negotiated format.
    ds::sample_ref render(const AVFrame& frame)
    {
        const int channels = frame.ch_layout.nb_channels;
        const int bytes = output_.bits / 8;
        // For example, 1024 samples of 2 channels at 4 bytes need 8192 bytes.
        auto sample = std::make_shared<buffer_sample>(std::int64_t(frame.nb_samples) * channels * bytes);
        for (int k = 0; k < frame.nb_samples; ++k)
            for (int c = 0; c < channels; ++c) {
                const float v = reinterpret_cast<const float*>(frame.extended_data[c])[k];
                // With 2 channels of 2 bytes, sample 3 of channel 1 lands at (3 * 2 + 1) * 2 =
                // byte 14.
                std::uint8_t* at = sample->pointer() + (std::size_t(k) * channels + c) * bytes;
                if (output_.format_tag == 3) {
                    std::memcpy(at, &v, 4);
                } else {
                    // Decoded floats may exceed full scale, which would not fit 16 bits after
                    // scaling. Clamped, the range is -32767 to 32767.
                    const float clamped = std::clamp(v, -1.0f, 1.0f);
                    const auto s = std::int16_t(std::lrint(clamped * 32767.0f));
                    std::memcpy(at, &s, 2);
                }
            }
        // A new sample reports an actual length of 0, so the renderer would see no data without
        // this.
        sample->set_actual_data_length(sample->size());
        sample->set_time(frame.pts, frame.pts);
        return sample;
    }

    std::shared_ptr<stand_in_state> state_;
    std::shared_ptr<graph_stand_in::gate> gate_;
    std::vector<std::shared_ptr<stand_in_filter>> filters_;
    std::shared_ptr<ds::source_pin_handler> source_;
    std::shared_ptr<ds::renderer_handler> renderer_;
    stand_in_filter* decoder_ = nullptr;
    pcm_offer output_{};
    std::int64_t buffer_size_ = 0;
    AVCodecContext* av_ = nullptr;
    std::thread thread_;
};

}  // namespace

// The members are initialised in declaration order, so state and gate exist before the facility is
// installed.
graph_stand_in::graph_stand_in()
    : state_(std::make_shared<stand_in_state>()), gate_(std::make_shared<gate>()), previous_(ds::install_facility(this))
{
}

graph_stand_in::~graph_stand_in() { ds::install_facility(previous_); }

void graph_stand_in::release_streaming()
{
    {
        std::lock_guard<std::mutex> hold(gate_->lock);
        gate_->open = true;
    }
    gate_->changed.notify_all();
}

ds::graph_ref graph_stand_in::create_filter_graph(const ds::guid& class_id)
{
    if (!state_->graph_available || class_id != ids::filter_graph) return {};
    {
        std::lock_guard<std::mutex> hold(gate_->lock);
        // hold_streaming is read here, so it must be set before the graph is created. The gate is
        // shared by all graphs of this facility, and a new graph sets it again.
        gate_->open = !state_->hold_streaming;
    }
    return std::make_shared<stand_in_graph>(state_, gate_);
}

ds::filter_ref graph_stand_in::create_filter(const ds::guid& class_id)
{
    if (!state_->decoder_available || class_id != ids::aac_decoder) return {};
    return std::make_shared<stand_in_filter>(filter_kind::decoder, state_);
}

// The class id is ignored; the filter shares ownership of the handler, which connect_source later
// questions.
ds::filter_ref graph_stand_in::create_source_filter(const ds::guid&, std::shared_ptr<ds::source_pin_handler> pin)
{
    auto f = std::make_shared<stand_in_filter>(filter_kind::source, state_);
    f->source = std::move(pin);
    return f;
}

ds::filter_ref graph_stand_in::create_renderer_filter(const ds::guid&, std::shared_ptr<ds::renderer_handler> renderer)
{
    auto f = std::make_shared<stand_in_filter>(filter_kind::renderer, state_);
    f->renderer = std::move(renderer);
    return f;
}

}  // namespace aac_test
