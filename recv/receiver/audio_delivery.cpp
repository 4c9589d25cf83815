/*
 * Turns one received audio message into calls on the application's audio callbacks. The wire
 * header becomes a descriptor, repeated timestamps are spread out, and the payload's hash is
 * checked. A new format is first offered undecoded; if the application asks for another one, the
 * payload goes to a codec and its blocks are fetched one at a time into buffers the application
 * supplies. The audio_state passed in carries the codec and the outcome of the offer from message
 * to message, so messages of a connection must be delivered in order with the same state.
 */
#include "recv/receiver/audio_delivery.h"

#include "recv/receiver/codec_records.h"
#include "recv/receiver/frame_hash.h"
#include "runtime/time/time_base.h"

#include <cstring>

namespace Zurudezave::ZAV::Zivurav {

namespace {

::audio_frame_info decoded_defaults()
{
    ::audio_frame_info info{};
    info.size = 48;
    info.fourcc = ::Zurudezave::ZAV::fourcc("FLTp");
    info.no_channels = 2;
    info.sample_rate = 48000;
    return info;
}

// Leaves out the sample count, which may vary between messages without needing a new codec. A
// zeroed descriptor never matches a received one, whose rate is above 0.
bool same_format(const ::audio_frame_info& a, const ::audio_frame_info& b)
{
    return a.fourcc == b.fourcc && a.no_channels == b.no_channels && a.sample_rate == b.sample_rate;
}

// On return out describes the first block to fetch. It is overwritten even when the codec refuses
// the message, so callers must look at the result first.
bool submit(audio_state& holder, ::audio_frame_info& out, const ::audio_frame_info& in, Codecs::frame_data data)
{
    ZAV::audio_frame_info decoded = to_codec(decoded_defaults());
    const bool ok = holder.codec->submit_frame(decoded, to_codec(in), data);
    out = to_exported(decoded);
    return ok;
}

// Finds a codec for a new format, with the holder's flags and once more with
// none; the format is remembered even when neither works, so that it is not
// tried again for every message.
bool start_codec(audio_state& holder, ::audio_frame_info& out, const ::audio_frame_info& in, Codecs::frame_data data)
{
    // With non-zero flags there are two attempts, the second with flags 0; with flags 0 there is
    // one. After a failure the format stays cached beside a null codec, and deliver drops later
    // messages of that format on this pair.
    holder.codec.reset();
    holder.cached_input = {};
    uint64_t flags = holder.decoder_flags;
    for (;;) {
        holder.codec = Codecs::create_audio_codec(to_codec(in), data, flags);
        holder.cached_input = in;
        if (holder.codec && submit(holder, out, in, data)) return true;
        holder.codec.reset();
        if (flags == 0) return false;
        flags = 0;
    }
}

// A codec may still hold a block nobody took, and some refuse the next
// message until it is fetched: the codec is made again for the next message.
void forget_codec(audio_state& holder)
{
    // Clearing the cached format as well is what makes the next message go through start_codec; a
    // null codec alone would read as a format known to fail.
    holder.codec.reset();
    holder.cached_input = {};
}

}  // namespace

std::optional<::audio_frame_info> read_audio_frame_info(const message_view& message, int64_t now_100ns)
{
    const std::span<const uint8_t> h = message.kind_header;
    const bool extended = message.version() >= 2;
    // Version 2 adds an 8-byte timestamp after the 24 bytes of version 1, then optional text. This
    // check covers all the fixed reads below, whose results are dereferenced untested.
    if (h.size() < (extended ? 32u : 24u)) return std::nullopt;
    ::audio_frame_info info{};
    info.size = 48;
    info.data_size = uint32_t(message.payload.size());
    info.fourcc = *read_u32_le(h, 0);
    info.no_samples = int32_t(*read_u32_le(h, 4));
    info.no_channels = int32_t(*read_u32_le(h, 8));
    info.sample_rate = int32_t(*read_u32_le(h, 12));
    // The codecs read the counts as unsigned and the rate divides below.
    if (info.no_samples < 0 || info.no_channels < 0 || info.sample_rate <= 0 ||
        uint64_t(info.no_samples) * uint64_t(info.no_channels) > max_audio_samples)
        return std::nullopt;
    info.timecode = int64_t(*read_u64_le(h, 16));
    if (extended) {
        info.timestamp = int64_t(*read_u64_le(h, 24));
        // The text is used only if a terminating zero lies within the header, so reading it cannot
        // run past the end. The descriptor points into the message rather than copying, so it must
        // not outlive it.
        const std::size_t text_bytes = h.size() - 32;
        const char* text = reinterpret_cast<const char*>(h.data() + 32);
        if (text_bytes > 0 && std::memchr(text, 0, text_bytes) && text[0] != 0) info.metadata = text;
    } else {
        info.timestamp = now_100ns;
    }
    return info;
}

e_intake_result audio_delivery::deliver(const message_view& message, ::ZAV_recv_callbacks* callbacks,
                                        audio_state& holder, const std::string& source_name)
{
    std::optional<::audio_frame_info> read = read_audio_frame_info(message, utc_now_100ns());
    if (!read) return e_intake_result::dropped;
    ::audio_frame_info info = *read;
    // A timestamp equal to the last one is replaced by the previous time plus this block's
    // duration in 100 ns units, rounded: 1601 samples at 48000 Hz give 333542. last_timestamp_ is
    // left alone, so further repeats keep adding. It starts at INT64_MAX, so a stream sending that
    // value counts up from 0.
    if (message.version() >= 2 && info.timestamp == last_timestamp_) {
        const int64_t step = (int64_t(info.no_samples) * 10000000 + info.sample_rate / 2) / info.sample_rate;
        // Added as unsigned because signed overflow would be undefined; the sum wraps instead.
        synthesized_timestamp_ = int64_t(uint64_t(synthesized_timestamp_) + uint64_t(step));
        info.timestamp = synthesized_timestamp_;
    } else {
        last_timestamp_ = synthesized_timestamp_ = info.timestamp;
    }
    // Comes after the timestamp step, so the timing state advances even when nobody is listening.
    if (info.no_channels == 0 || info.no_samples == 0 || !callbacks) return e_intake_result::dropped;

    switch (check_frame_hash(source_name, "audio", info.metadata, message.payload.data(), message.payload.size())) {
    case e_frame_hash::mismatch: return e_intake_result::dropped;
    // Hides the metadata from the application once the hash in it has been confirmed.
    case e_frame_hash::match: info.metadata = nullptr; break;
    case e_frame_hash::none: break;
    }

    // Any change of channels, rate or fourcc reopens the offer, even if the application turned
    // down the previous format.
    if (info.no_channels != holder.offered_channels || info.sample_rate != holder.offered_rate ||
        info.fourcc != holder.offered_fourcc) {
        holder.offered_channels = info.no_channels;
        holder.offered_rate = info.sample_rate;
        holder.offered_fourcc = info.fourcc;
        holder.offer_compressed = 1;
    }
    if (holder.offer_compressed) {
        int wanted = int(info.fourcc);
        int stride = 0;
        void* buffer = nullptr;
        const uintptr_t token = callbacks->audio_request(&info, &wanted, &stride, &buffer);
        if (!token || !buffer) return e_intake_result::dropped;
        // Leaving wanted unchanged accepts the samples as sent, so the buffer must hold data_size
        // bytes. The offer stays open and the next message takes this path again.
        if (uint32_t(wanted) == info.fourcc) {
            std::memcpy(buffer, message.payload.data(), info.data_size);
            callbacks->audio_done(token, false, &info);
            return e_intake_result::ok;
        }
        // Asking for anything else closes the offer until the format changes. The buffer goes back
        // marked as unfilled, and this same message continues to the decoder.
        holder.offer_compressed = 0;
        callbacks->audio_done(token, true, &info);
    }

    const Codecs::frame_data data{message.payload.data(), int64_t(message.payload.size())};
    ::audio_frame_info out = decoded_defaults();
    if (same_format(info, holder.cached_input)) {
        // A null codec here means an earlier attempt at this format failed, so the message is
        // dropped without searching again.
        if (!holder.codec || !submit(holder, out, info, data)) return e_intake_result::dropped;
    } else if (!start_codec(holder, out, info, data)) {
        return e_intake_result::dropped;
    }

    bool first = true, delivered = false;
    // A message may decode to several blocks. out describes the one waiting in the codec, each
    // fetch reports the next, and a zero count ends the loop.
    while (out.no_samples != 0 && out.no_channels != 0) {
        ::audio_frame_info request = out;
        // Only the first block carries the metadata, so the application does not see it repeated
        // for one message.
        request.metadata = first ? info.metadata : nullptr;
        first = false;
        int wanted = int(out.fourcc);
        int stride = 0;
        void* buffer = nullptr;
        const uintptr_t token = callbacks->audio_request(&request, &wanted, &stride, &buffer);
        if (!token || !buffer) {
            forget_codec(holder);
            break;
        }
        ZAV::audio_frame_info next{};
        bool fetched = false;
        // Channels lie stride bytes apart after the buffer's start; a negative
        // distance would write before it.
        if (holder.codec && stride >= 0) {
            ZAV::audio_frame_info want = to_codec(out);
            want.fourcc = uint32_t(wanted);
            fetched = holder.codec->fetch_output(next, want, {static_cast<uint8_t*>(buffer), int64_t(stride)});
        }
        request.fourcc = uint32_t(wanted);
        // Called for every buffer obtained, filled or not, so that each token is answered; true
        // tells the application to ignore the contents.
        callbacks->audio_done(token, !fetched, &request);
        if (!fetched) {
            forget_codec(holder);
            break;
        }
        delivered = true;
        out = to_exported(next);
        // A codec reports counts as unsigned; none beyond the exported range.
        if (out.no_samples < 0 || out.no_channels < 0) break;
    }
    // One delivered block is enough for ok, even if a later one was refused or failed.
    return delivered ? e_intake_result::ok : e_intake_result::dropped;
}

}  // namespace Zurudezave::ZAV::Zivurav
