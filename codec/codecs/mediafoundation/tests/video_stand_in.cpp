/*
 * Plays a Media Foundation video decoder for the tests, without decoding anything: the first three
 * bytes of an input sample become the Y, Cb and Cr of a flat picture. Inputs wait in a queue and
 * come out in order, as a texture in hardware mode or as rows copied into the caller's buffer in
 * software mode. A script shared with the test steers formats, latency and failures, and a shared
 * record collects what the decoder was given. An output type must be set before pictures come out,
 * and hardware mode also needs a device manager first.
 */
#include "video_stand_in.h"

#include <cstring>

namespace mf_test {

namespace {

// One object is both the media buffer and its DXGI side, as a sample holding a GPU picture needs.
// It has no memory for the CPU: lock fails and the lengths are 0, so a reader has to go through
// query_dxgi_buffer to the texture.
class fake_gpu_buffer final : public mf::dxgi_buffer, public mf::media_buffer {
public:
    explicit fake_gpu_buffer(std::shared_ptr<fake_texture> texture) : texture_(std::move(texture)) {}
    mf::result get_resource(std::shared_ptr<d3d::texture_2d>& texture) override
    {
        texture = texture_;
        return mf::result::ok;
    }
    mf::result get_subresource_index(std::uint32_t& index) override
    {
        index = 0;
        return mf::result::ok;
    }
    mf::result lock(std::uint8_t*&, std::uint32_t*, std::uint32_t*) override { return mf::result::fail; }
    mf::result unlock() override { return mf::result::fail; }
    mf::result get_current_length(std::uint32_t& length) override
    {
        length = 0;
        return mf::result::ok;
    }
    mf::result set_current_length(std::uint32_t) override { return mf::result::ok; }
    mf::result get_max_length(std::uint32_t& length) override
    {
        length = 0;
        return mf::result::ok;
    }
    std::shared_ptr<mf::dxgi_buffer> query_dxgi_buffer() override
    {
        // The aliasing constructor shares ownership with self while pointing at the other base
        // class, so the result keeps the whole buffer alive. That works only once self is set;
        // otherwise the pointer would own nothing.
        return std::shared_ptr<mf::dxgi_buffer>(self.lock(), this);
    }
    // Weak, because a shared pointer to itself would keep the buffer alive for ever. Whoever
    // creates the buffer has to set it.
    std::weak_ptr<fake_gpu_buffer> self;

private:
    std::shared_ptr<fake_texture> texture_;
};

// A queued picture: its output time, with the scripted shift already added, and one colour for the
// whole area.
struct decoded {
    std::int64_t time;
    std::uint8_t y, cb, cr;
};

class fake_video_decoder final : public mf::transform {
public:
    // Script and record are shared with the test's handle. A further decoder made from the same
    // handle gets a new attribute store but goes on adding to the same lists.
    explicit fake_video_decoder(const video_decoder_handle& handle)
        : script_(handle.script), record_(handle.record)
    {
        record_->attributes = std::make_shared<fake_attributes>();
        record_->attributes->refused = script_->refused_settings;
        record_->attributes->set_u32(mf::attribute_key::d3d11_aware, script_->d3d11_aware);
    }
    ~fake_video_decoder() override { record_->destroyed = true; }

    mf::result get_attributes(mf::attribute_store_ptr& store) override
    {
        store = record_->attributes;
        return mf::result::ok;
    }
    mf::result get_input_available_type(std::uint32_t, std::uint32_t index, mf::media_type_ptr& type) override
    {
        // Without a list the caller has to build the input type itself. With one, the match comes
        // only at index 2: index 0 has the right subtype under the wrong major type, index 1 the
        // reverse, so a caller that checks just one of the two picks a wrong entry.
        if (!script_->list_input_types) return mf::result::not_implemented;
        // An audio type first, then one of another subtype, then the one.
        if (index == 0) type = mf::make_media_type(mf::media_guid::major_audio, script_->input_subtype);
        else if (index == 1) type = mf::make_media_type(mf::media_guid::major_video, mf::media_guid::video_mpeg2 == script_->input_subtype ? mf::media_guid::video_h264 : mf::media_guid::video_mpeg2);
        else if (index == 2) type = mf::make_media_type(mf::media_guid::major_video, script_->input_subtype);
        else return mf::result::no_more_types;
        return mf::result::ok;
    }
    mf::result set_input_type(std::uint32_t, const mf::media_type_ptr& type, std::uint32_t) override
    {
        mf::media_guid sub{};
        std::uint64_t size = 0;
        // A type without a frame size is refused like one of the wrong subtype, and only accepted
        // types reach the record.
        if (mf::failed(type->get_guid(mf::attribute_key::subtype, sub)) || sub != script_->input_subtype ||
            mf::failed(type->get_u64(mf::attribute_key::frame_size, size)))
            return mf::result::invalid_media_type;
        record_->input_frame_sizes.push_back(size);
        return mf::result::ok;
    }
    mf::result get_input_stream_info(std::uint32_t, mf::input_stream_info& info) override
    {
        info.size = script_->input_min_size;
        info.alignment = script_->input_alignment;
        return mf::result::ok;
    }
    // The second list takes over after a stream change. When it is empty the first stays in force,
    // which gives a format change that brings the same formats again.
    const std::vector<video_output_offer>& offers() const
    {
        return changed_ && !script_->outputs_after_change.empty() ? script_->outputs_after_change : script_->outputs;
    }
    mf::result get_output_available_type(std::uint32_t, std::uint32_t index, mf::media_type_ptr& type) override
    {
        if (index >= offers().size()) return mf::result::no_more_types;
        const video_output_offer& offer = offers()[index];
        type = mf::make_media_type(mf::media_guid::major_video, offer.subtype);
        type->set_u64(mf::attribute_key::frame_size, mf::pack_frame_size(offer.width, offer.height));
        // A zero stride leaves the attribute out, so the caller has to work out the row length
        // from the width.
        if (offer.stride) type->set_u32(mf::attribute_key::default_stride, static_cast<std::uint32_t>(offer.stride));
        return mf::result::ok;
    }
    mf::result set_output_type(std::uint32_t, const mf::media_type_ptr& type, std::uint32_t) override
    {
        mf::media_guid sub{};
        type->get_guid(mf::attribute_key::subtype, sub);
        // Only the subtype is compared, and the first offer that has it wins; its size and stride
        // apply whatever the passed type says. Each success is recorded, so a renegotiation shows
        // as a further entry.
        for (const video_output_offer& offer : offers()) {
            if (offer.subtype != sub) continue;
            current_ = offer;
            has_output_ = true;
            record_->output_subtypes_set.push_back(sub);
            return mf::result::ok;
        }
        return mf::result::invalid_media_type;
    }
    std::uint32_t bytes_per_sample() const { return current_.subtype == mf::media_guid::video_p010 ? 2 : 1; }
    std::uint32_t stride() const
    {
        // Rows are tightly packed unless the offer gives a stride: 1920 pixels take 1920 bytes in
        // NV12 and 3840 in P010.
        return current_.stride ? std::uint32_t(current_.stride) : current_.width * bytes_per_sample();
    }
    mf::result get_output_stream_info(std::uint32_t, mf::output_stream_info& info) override
    {
        // This holds before the first output type and again after a stream change, until a type is
        // set anew.
        if (!has_output_) return mf::result::type_not_set;
        info.flags = script_->hardware ? mf::output_stream_provides_samples : 0;
        // Luma rows plus half as many chroma rows, rounded up: 1080 rows need 540 more, 5 rows
        // need 3 more. At a stride of 1920, 1080 rows make 3110400 bytes.
        info.size = stride() * (current_.height + (current_.height + 1) / 2);
        info.alignment = 16;
        return mf::result::ok;
    }
    mf::result process_message(mf::transform_message message, const mf::dxgi_device_manager_ptr& manager) override
    {
        // Recorded before the checks, so that a refused message is seen by the test too.
        record_->messages.push_back(message);
        if (message == mf::transform_message::set_d3d_manager) {
            if (script_->refuse_d3d_manager || !manager) return mf::result::fail;
            // The cast is unchecked: a test must pass the fake device manager and no other kind.
            record_->device = static_cast<fake_device_manager&>(*manager).device;
        }
        if (message == mf::transform_message::notify_start_of_stream && script_->start_fails) return mf::result::fail;
        // A flush drops the waiting pictures but keeps the output type and the state of the stream
        // change.
        if (message == mf::transform_message::command_flush) queue_.clear();
        return mf::result::ok;
    }
    mf::result process_input(std::uint32_t, const mf::sample_ptr& sample, std::uint32_t) override
    {
        // Refusals are counted down one per call and leave no trace in the record, so a caller
        // that offers the same sample again gets it recorded once.
        if (script_->not_accepting > 0) {
            --script_->not_accepting;
            return mf::result::not_accepting;
        }
        if (script_->input_breaks) return mf::result::fail;
        std::int64_t time = 0, duration = 0;
        sample->get_sample_time(time);
        sample->get_sample_duration(duration);
        mf::media_buffer_ptr buffer;
        sample->get_buffer_by_index(0, buffer);
        std::uint8_t* data = nullptr;
        std::uint32_t max = 0, length = 0;
        buffer->lock(data, &max, &length);
        record_->input_times.push_back(time);
        record_->input_durations.push_back(duration);
        record_->input_lengths.push_back(length);
        record_->input_capacities.push_back(max);
        // Absent bytes fall back to 16, 128, 128, which is black in video range. The shift goes
        // into the output time only; the record keeps the time as submitted.
        decoded d{time + script_->time_shift, length > 0 ? data[0] : std::uint8_t(16),
                  length > 1 ? data[1] : std::uint8_t(128), length > 2 ? data[2] : std::uint8_t(128)};
        buffer->unlock();
        queue_.push_back(d);
        return mf::result::ok;
    }
    mf::result process_output(std::uint32_t, std::span<mf::output_data_buffer> buffers, std::uint32_t& status) override
    {
        status = 0;
        if (script_->output_breaks) return mf::result::fail;
        // With a latency of 1 the first picture needs two inputs. The last ones stay queued, as no
        // message here releases them.
        if (queue_.size() <= std::size_t(script_->latency)) return mf::result::need_more_input;
        // Checked after the latency, so a change is reported only when a picture is due. The
        // picture stays queued and comes out once a new output type is set, or after further
        // scripted changes.
        if (script_->stream_changes > 0) {
            --script_->stream_changes;
            changed_ = true;
            has_output_ = false;
            buffers[0].status |= mf::output_buffer_format_change;
            return mf::result::stream_change;
        }
        if (!has_output_) return mf::result::type_not_set;
        // The picture leaves the queue and is counted before the device and buffer checks below,
        // so a call that fails there does not return it later.
        const decoded d = queue_.front();
        queue_.pop_front();
        ++record_->pictures_out;
        const d3d::pixel_format format =
            current_.subtype == mf::media_guid::video_p010 ? d3d::pixel_format::p010 : d3d::pixel_format::nv12;
        if (script_->hardware) {
            if (!record_->device) return mf::result::fail;
            std::shared_ptr<fake_texture> texture =
                make_decoder_texture(record_->device, current_.width, current_.height, format);
            texture->fill(d.y, d.cb, d.cr);
            auto buffer = std::make_shared<fake_gpu_buffer>(texture);
            // Must follow make_shared, since the buffer cannot know its owner while it is being
            // constructed.
            buffer->self = buffer;
            mf::sample_ptr sample = mf::make_memory_sample();
            sample->add_buffer(buffer);
            sample->set_sample_time(d.time);
            buffers[0].sample = sample;
            return mf::result::ok;
        }
        // In software mode the caller brings the sample, and its buffer must hold a whole picture
        // including row padding; capacity counts here, not current length.
        mf::sample_ptr& sample = buffers[0].sample;
        if (!sample) return mf::result::invalid_argument;
        mf::media_buffer_ptr buffer;
        sample->get_buffer_by_index(0, buffer);
        std::uint8_t* data = nullptr;
        std::uint32_t max = 0;
        buffer->lock(data, &max, nullptr);
        const std::uint32_t size = stride() * (current_.height + (current_.height + 1) / 2);
        if (max < size) {
            buffer->unlock();
            return mf::result::invalid_argument;
        }
        fake_texture picture(d3d::texture_desc{current_.width, current_.height, 1, 1, format});
        picture.fill(d.y, d.cb, d.cr);
        // A row of interleaved Cb and Cr at half resolution takes as many bytes as a luma row of
        // even width, so one length serves both copies.
        const std::uint32_t row = current_.width * bytes_per_sample();
        // The painted picture and the destination can have different row distances, so rows are
        // copied one at a time and padding is left untouched. Chroma begins after height rows of
        // stride bytes: at stride 8 and height 4, at byte 32.
        for (std::uint32_t r = 0; r < current_.height; ++r)
            std::memcpy(data + std::size_t(r) * stride(), picture.data() + std::size_t(r) * picture.pitch(), row);
        for (std::uint32_t r = 0; r < (current_.height + 1) / 2; ++r)
            std::memcpy(data + std::size_t(stride()) * current_.height + std::size_t(r) * stride(),
                        picture.chroma() + std::size_t(r) * picture.pitch(), row);
        buffer->unlock();
        buffer->set_current_length(size);
        sample->set_sample_time(d.time);
        return mf::result::ok;
    }

private:
    std::shared_ptr<video_decoder_script> script_;
    std::shared_ptr<video_decoder_record> record_;
    std::deque<decoded> queue_;
    // Holds the offer last chosen; it means something only while has_output_ is set.
    video_output_offer current_;
    bool has_output_ = false;
    // Stays set once a stream change has been reported, so there is no way back to the first list
    // of outputs.
    bool changed_ = false;
};

}  // namespace

video_decoder_handle register_video_decoder(const video_decoder_script& script)
{
    video_decoder_handle handle;
    *handle.script = script;
    // The factory holds a copy of the handle, which shares the script and record with the one
    // returned. A test can therefore alter the script after registering, and even while a decoder
    // runs.
    media().transforms.push_back({mf::transform_category::video_decoder, script.input_subtype, script.hardware,
                                  [handle] { return std::make_shared<fake_video_decoder>(handle); }});
    return handle;
}

void register_failing_video_decoder(mf::media_guid input_subtype, bool hardware)
{
    // The entry is listed like any other but has no factory, so it can be found and not created.
    media().transforms.push_back({mf::transform_category::video_decoder, input_subtype, hardware, nullptr});
}

}  // namespace mf_test
