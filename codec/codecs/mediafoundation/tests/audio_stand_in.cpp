/*
 * Plays the platform's AAC decoder and encoder transforms in memory, so that codec code can run
 * against scripted behaviour. Each transform shares a script, which it consults as calls arrive,
 * and a record, which it fills in, with the handle returned at registration; a test can thus
 * change the one and read the other while the transform lives. Input is queued by process_input
 * and consumed by process_output: the decoder makes one block per input sample, the encoder one
 * frame per 1024 samples of each channel. Types must be set before data flows, because block sizes
 * are worked out from them.
 */
#include "audio_stand_in.h"

#include "codec/codecs/mediafoundation/mft_aac_encoder.h"

#include <cstring>

namespace mf_test {

namespace {

// A type that lacks either attribute does not match, since the failed read ends the test.
bool subtype_is(const mf::media_type_ptr& type, mf::media_guid major, mf::media_guid subtype)
{
    mf::media_guid m{}, s{};
    return mf::succeeded(type->get_guid(mf::attribute_key::major_type, m)) && m == major &&
           mf::succeeded(type->get_guid(mf::attribute_key::subtype, s)) && s == subtype;
}

// Decodes nothing: each input is reduced to its time and first byte, and the output block is
// computed from that byte, so a test can tell which input a block came from.
class fake_aac_decoder final : public mf::transform {
public:
    explicit fake_aac_decoder(const aac_decoder_handle& h) : script_(h.script), record_(h.record) {}
    mf::result get_attributes(mf::attribute_store_ptr& store) override
    {
        store = std::make_shared<mf::attribute_store>();
        return mf::result::ok;
    }
    mf::result get_input_available_type(std::uint32_t, std::uint32_t index, mf::media_type_ptr& type) override
    {
        // PCM comes first, so a caller that takes index 0 without checking the subtype is refused
        // in set_input_type.
        if (index == 0) type = mf::make_media_type(mf::media_guid::major_audio, mf::media_guid::audio_pcm);
        else if (index == 1) type = mf::make_media_type(mf::media_guid::major_audio, mf::media_guid::audio_raw_aac1);
        else return mf::result::no_more_types;
        return mf::result::ok;
    }
    mf::result set_input_type(std::uint32_t, const mf::media_type_ptr& type, std::uint32_t) override
    {
        if (script_->refuses_input_type || !subtype_is(type, mf::media_guid::major_audio, mf::media_guid::audio_raw_aac1))
            return mf::result::invalid_media_type;
        // The results of these reads are ignored: an attribute missing from the type leaves the
        // record's field as it was.
        type->get_blob(mf::attribute_key::user_data, record_->user_data);
        type->get_u32(mf::attribute_key::audio_num_channels, record_->input_channels);
        type->get_u32(mf::attribute_key::audio_samples_per_second, record_->input_rate);
        type->get_u32(mf::attribute_key::audio_bits_per_sample, record_->input_bits);
        return mf::result::ok;
    }
    mf::result get_input_stream_info(std::uint32_t, mf::input_stream_info& info) override
    {
        info.size = script_->input_min_size;
        return mf::result::ok;
    }
    mf::result get_output_available_type(std::uint32_t, std::uint32_t index, mf::media_type_ptr& type) override
    {
        // A video type first, which the decoder must skip.
        if (index == 0) {
            type = mf::make_media_type(mf::media_guid::major_video, mf::media_guid::audio_float);
            return mf::result::ok;
        }
        // Index 0 went to the video type, so the scripted offers are shifted by one: index 1 is
        // outputs[0].
        if (index - 1 >= script_->outputs.size()) return mf::result::no_more_types;
        const audio_output_offer& o = script_->outputs[index - 1];
        type = mf::make_media_type(mf::media_guid::major_audio, o.subtype);
        type->set_u32(mf::attribute_key::audio_bits_per_sample, o.bits);
        type->set_u32(mf::attribute_key::audio_num_channels, o.channels);
        type->set_u32(mf::attribute_key::audio_samples_per_second, o.rate);
        return mf::result::ok;
    }
    mf::result set_output_type(std::uint32_t, const mf::media_type_ptr& type, std::uint32_t) override
    {
        // Starts from defaults so that an attribute the new type lacks does not keep the value of
        // the type set before.
        current_ = audio_output_offer{};
        type->get_guid(mf::attribute_key::subtype, current_.subtype);
        type->get_u32(mf::attribute_key::audio_bits_per_sample, current_.bits);
        type->get_u32(mf::attribute_key::audio_num_channels, current_.channels);
        type->get_u32(mf::attribute_key::audio_samples_per_second, current_.rate);
        return mf::result::ok;
    }
    // One block is 1024 samples per channel in the output type in force: stereo float takes 1024 *
    // 2 * 4 = 8192 bytes, stereo 16-bit 4096.
    std::uint32_t block_bytes() const { return 1024 * current_.channels * (current_.bits / 8); }
    mf::result get_output_stream_info(std::uint32_t, mf::output_stream_info& info) override
    {
        info.flags = script_->provides_samples ? mf::output_stream_provides_samples : 0;
        info.size = block_bytes();
        info.alignment = script_->output_alignment;
        return mf::result::ok;
    }
    mf::result process_message(mf::transform_message message, const mf::dxgi_device_manager_ptr&) override
    {
        record_->messages.push_back(message);
        return mf::result::ok;
    }
    mf::result process_input(std::uint32_t, const mf::sample_ptr& sample, std::uint32_t) override
    {
        // Fails before anything is recorded or queued, so the record lists only inputs that were
        // taken.
        if (script_->input_breaks) return mf::result::fail;
        std::int64_t time = 0, duration = 0;
        sample->get_sample_time(time);
        sample->get_sample_duration(duration);
        record_->input_times.push_back(time);
        record_->input_durations.push_back(duration);
        mf::media_buffer_ptr buffer;
        sample->get_buffer_by_index(0, buffer);
        std::uint8_t* data = nullptr;
        std::uint32_t max = 0, length = 0;
        buffer->lock(data, &max, &length);
        record_->input_capacities.push_back(max);
        // The scripted shift is added to the queued time alone; the record keeps the time as
        // submitted. An empty buffer counts as first byte 0.
        queue_.push_back({time + script_->time_shift, length ? data[0] : std::uint8_t(0)});
        buffer->unlock();
        return mf::result::ok;
    }
    mf::result process_output(std::uint32_t, std::span<mf::output_data_buffer> buffers, std::uint32_t& status) override
    {
        status = 0;
        // Noted before any outcome is decided, so failed calls and calls that need more input
        // appear too, with null where the caller passed no sample.
        record_->samples_given.push_back(buffers[0].sample);
        // Scripted failures are used up one per call and leave the queue alone, so the waiting
        // blocks come out once the count reaches 0.
        if (script_->output_failures > 0) {
            --script_->output_failures;
            return mf::result::fail;
        }
        // Holds back `latency` inputs: with 2, the first block appears after the third input, and
        // two always stay queued. With 0 each input can come out at once.
        if (queue_.size() <= std::size_t(script_->latency)) return mf::result::need_more_input;
        const auto [time, value] = queue_.front();
        queue_.pop_front();
        mf::sample_ptr sample = buffers[0].sample;
        mf::media_buffer_ptr buffer;
        if (script_->provides_samples) {
            // Who allocates is enforced both ways: a transform that provides samples refuses one
            // from the caller, and one that does not refuses a null.
            if (sample) return mf::result::invalid_argument;
            sample = mf::make_memory_sample();
            buffer = mf::make_memory_buffer(block_bytes());
            sample->add_buffer(buffer);
            buffers[0].sample = sample;
        } else {
            if (!sample) return mf::result::invalid_argument;
            sample->get_buffer_by_index(0, buffer);
        }
        std::uint8_t* data = nullptr;
        std::uint32_t max = 0;
        buffer->lock(data, &max, nullptr);
        // The input has already left the queue here, so a buffer that is too small loses that
        // block; a retry gets the next one.
        if (max < block_bytes()) {
            buffer->unlock();
            return mf::result::invalid_argument;
        }
        if (!script_->provides_samples) record_->own_buffer_address = reinterpret_cast<std::uintptr_t>(data);
        for (std::uint32_t i = 0; i < 1024; ++i)
            for (std::uint32_t c = 0; c < current_.channels; ++c) {
                // Samples are interleaved: in stereo 16-bit, sample 3 of channel 1 lies at byte (3
                // * 2 + 1) * 2 = 14. A width other than 32 is written as 16-bit, and the
                // conversion truncates, so 0.5 becomes 16383.
                const float v = decoded_value(value, c);
                if (current_.bits == 32) {
                    std::memcpy(data + (std::size_t(i) * current_.channels + c) * 4, &v, 4);
                } else {
                    const auto s = static_cast<std::int16_t>(v * 32767.0f);
                    std::memcpy(data + (std::size_t(i) * current_.channels + c) * 2, &s, 2);
                }
            }
        buffer->unlock();
        buffer->set_current_length(block_bytes());
        sample->set_sample_time(time);
        return mf::result::ok;
    }

private:
    std::shared_ptr<aac_decoder_script> script_;
    std::shared_ptr<aac_decoder_record> record_;
    audio_output_offer current_;
    std::deque<std::pair<std::int64_t, std::uint8_t>> queue_;
};

// Compresses nothing: it gathers 16-bit PCM and, for each full block, emits a small frame carrying
// a running number and the start of that block, enough to check order and content.
class fake_aac_encoder final : public mf::transform {
public:
    explicit fake_aac_encoder(const aac_encoder_handle& h) : script_(h.script), record_(h.record) {}
    mf::result get_attributes(mf::attribute_store_ptr& store) override
    {
        store = std::make_shared<mf::attribute_store>();
        return mf::result::ok;
    }
    mf::result get_input_available_type(std::uint32_t, std::uint32_t, mf::media_type_ptr&) override
    {
        // Answers the same at each index, which forces the caller to build its input type from
        // scratch.
        return mf::result::not_implemented;
    }
    mf::result set_input_type(std::uint32_t, const mf::media_type_ptr& type, std::uint32_t) override
    {
        if (!subtype_is(type, mf::media_guid::major_audio, mf::media_guid::audio_pcm)) return mf::result::invalid_media_type;
        type->get_u32(mf::attribute_key::audio_num_channels, record_->input_channels);
        type->get_u32(mf::attribute_key::audio_samples_per_second, record_->input_rate);
        type->get_u32(mf::attribute_key::audio_bits_per_sample, record_->input_bits);
        return mf::result::ok;
    }
    mf::result get_input_stream_info(std::uint32_t, mf::input_stream_info& info) override
    {
        info = {};
        return mf::result::ok;
    }
    mf::result get_output_available_type(std::uint32_t, std::uint32_t index, mf::media_type_ptr& type) override
    {
        if (index >= script_->outputs.size()) return mf::result::no_more_types;
        const aac_output_offer& o = script_->outputs[index];
        type = mf::make_media_type(mf::media_guid::major_audio, mf::media_guid::audio_raw_aac1);
        type->set_u32(mf::attribute_key::aac_payload_type, o.payload_type);
        type->set_u32(mf::attribute_key::audio_num_channels, o.channels);
        type->set_u32(mf::attribute_key::audio_samples_per_second, o.rate);
        // An offer that is not complete lacks its byte rate, so the caller meets a type whose
        // attribute cannot be read.
        if (o.complete) type->set_u32(mf::attribute_key::audio_avg_bytes_per_second, o.avg_bytes_per_second);
        return mf::result::ok;
    }
    mf::result set_output_type(std::uint32_t, const mf::media_type_ptr& type, std::uint32_t) override
    {
        aac_output_offer o;
        type->get_u32(mf::attribute_key::aac_payload_type, o.payload_type);
        type->get_u32(mf::attribute_key::audio_num_channels, o.channels);
        type->get_u32(mf::attribute_key::audio_samples_per_second, o.rate);
        type->get_u32(mf::attribute_key::audio_avg_bytes_per_second, o.avg_bytes_per_second);
        // The output must repeat the channel count and rate of the input type, so the input type
        // has to be set first.
        if (o.channels != record_->input_channels || o.rate != record_->input_rate) return mf::result::invalid_media_type;
        record_->output = o;
        return mf::result::ok;
    }
    mf::result get_output_stream_info(std::uint32_t, mf::output_stream_info& info) override
    {
        info.size = 768 * record_->output.channels;
        return mf::result::ok;
    }
    mf::result process_message(mf::transform_message message, const mf::dxgi_device_manager_ptr&) override
    {
        record_->messages.push_back(message);
        // A flush drops PCM short of a full block, but frames_ runs on: later frames continue the
        // numbering and the times.
        if (message == mf::transform_message::command_flush) waiting_.clear();
        return mf::result::ok;
    }
    mf::result process_input(std::uint32_t, const mf::sample_ptr& sample, std::uint32_t) override
    {
        std::int64_t time = 0, duration = 0;
        sample->get_sample_time(time);
        sample->get_sample_duration(duration);
        record_->input_times.push_back(time);
        record_->input_durations.push_back(duration);
        mf::media_buffer_ptr buffer;
        sample->get_buffer_by_index(0, buffer);
        std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        buffer->lock(data, nullptr, &length);
        const auto* pcm = reinterpret_cast<const std::int16_t*>(data);
        // The record keeps all PCM ever submitted, while waiting_ holds just what no frame has
        // used yet.
        record_->pcm.insert(record_->pcm.end(), pcm, pcm + length / 2);
        waiting_.insert(waiting_.end(), pcm, pcm + length / 2);
        buffer->unlock();
        return mf::result::ok;
    }
    mf::result process_output(std::uint32_t, std::span<mf::output_data_buffer> buffers, std::uint32_t& status) override
    {
        status = 0;
        const std::size_t block = 1024 * std::size_t(record_->input_channels);
        // A channel count of 0 would make the block empty and the size test pass at once, so it is
        // treated as lacking input.
        if (block == 0 || waiting_.size() < block) return mf::result::need_more_input;
        mf::media_buffer_ptr buffer;
        buffers[0].sample->get_buffer_by_index(0, buffer);
        std::uint8_t* data = nullptr;
        std::uint32_t max = 0;
        buffer->lock(data, &max, nullptr);
        const std::uint32_t length = 8;
        if (max < length) return mf::result::fail;
        const std::uint32_t index = frames_++;
        // The frame is 8 bytes in the machine's byte order: the number, then two 16-bit values.
        // With a single channel those two are its first two samples.
        std::memcpy(data, &index, 4);
        std::memcpy(data + 4, waiting_.data(), 4);  // the first sample of the first two channels
        buffer->unlock();
        buffer->set_current_length(length);
        // Leftover PCM waits for the next call: of 3000 stereo values, 2048 go and 952 stay.
        waiting_.erase(waiting_.begin(), waiting_.begin() + std::ptrdiff_t(block));
        // The time comes from the frame number, not from the input samples: frame 3 at 48000 Hz
        // starts at 3072 samples, or 640000 units. Using the encoder's own helper makes the
        // rounding agree with it.
        buffers[0].sample->set_sample_time(
            Zurudezave::ZAV::Codecs::details::audio_codec_impl::samples_to_time(std::uint64_t(index) * 1024, record_->input_rate));
        return mf::result::ok;
    }

private:
    std::shared_ptr<aac_encoder_script> script_;
    std::shared_ptr<aac_encoder_record> record_;
    std::vector<std::int16_t> waiting_;
    std::uint32_t frames_ = 0;
};

}  // namespace

aac_decoder_handle register_aac_decoder(const aac_decoder_script& script)
{
    aac_decoder_handle handle;
    *handle.script = script;
    // Adds to the list, so several decoders can be registered side by side. The lambda holds a
    // copy of the handle, and transforms made from one registration share its script and record.
    media().transforms.push_back({mf::transform_category::audio_decoder, mf::media_guid::audio_raw_aac1, false,
                                  [handle] { return std::make_shared<fake_aac_decoder>(handle); }});
    return handle;
}

aac_encoder_handle install_aac_encoder(const aac_encoder_script& script)
{
    aac_encoder_handle handle;
    *handle.script = script;
    // Replaces an encoder installed earlier, as there is one slot.
    media().aac_encoder = [handle]() -> mf::transform_ptr {
        // Read at creation time, so a test can switch the failure on or off through the handle
        // later. `created` counts successes only.
        if (handle.script->creation_fails) return nullptr;
        ++handle.record->created;
        return std::make_shared<fake_aac_encoder>(handle);
    };
    return handle;
}

std::vector<aac_output_offer> usual_aac_outputs()
{
    std::vector<aac_output_offer> offers;
    // Gives 2 * 2 * 4 = 16 offers, with the byte rate varying fastest: index 0 is mono 44100 at
    // 12000 bytes per second, index 12 stereo 48000 at 12000.
    for (std::uint32_t channels : {1u, 2u})
        for (std::uint32_t rate : {44100u, 48000u})
            for (std::uint32_t bytes : {12000u, 16000u, 20000u, 24000u}) offers.push_back({0, channels, rate, bytes, true});
    return offers;
}

}  // namespace mf_test
