#include "recv/receiver/video_delivery.h"

#include "recv/receiver/codec_records.h"
#include "recv/receiver/frame_hash.h"
#include "recv/receiver/placeholder_picture.h"
#include "runtime/log/log.h"
#include "runtime/time/time_base.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace Zurudezave::ZAV::Zivurav {

namespace {

using ::Zurudezave::ZAV::fourcc;

bool listed(uint32_t code, std::initializer_list<uint32_t> list)
{
    return std::find(list.begin(), list.end(), code) != list.end();
}

bool has_alpha(uint32_t code)
{
    // Every intra FourCC of an odd mode digit carries alpha.
    return listed(code, {fourcc("ZAV3"), fourcc("KVQ1"), fourcc("KVQ3"), fourcc("kvq3"), fourcc("KVQ5"),
                         fourcc("A264"), fourcc("ZAV7"), fourcc("KVQ7"), fourcc("kvq7"), fourcc("KVQ9"),
                         fourcc("KVQB"), fourcc("AEVC"), fourcc("KVQD")});
}

bool is_long_gop(uint32_t code)
{
    return listed(code, {fourcc("VP90"), fourcc("M2V1"), fourcc("A264"), fourcc("H264"), fourcc("AEVC"),
                         fourcc("HEVC")});
}

bool is_intra(uint32_t code)
{
    // Every intra FourCC, also KVQ5, which the main decoder refuses: its
    // frames get the placeholder, not a keyframe request each.
    return listed(code, {fourcc("BGR "), fourcc("YA20"), fourcc("KVQ0"), fourcc("KVQ1"), fourcc("NV12"),
                         fourcc("YV12"), fourcc("YA22"), fourcc("KVQ2"), fourcc("YUY2"), fourcc("KVQ3"),
                         fourcc("KVQ4"), fourcc("KVQ5"), fourcc("NV24"), fourcc("YA44"), fourcc("NV16"),
                         fourcc("KVQ7"), fourcc("KVQ9"), fourcc("BGRA"), fourcc("UYVA"), fourcc("AYUV"),
                         fourcc("BGRX"), fourcc("UYVY")});
}

// Four printable characters: anything else names no format at all and
// comes only from a corrupt or hostile stream.
bool printable_fourcc(uint32_t code)
{
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = uint8_t(code >> (8 * i));
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

::video_frame_info default_descriptor()
{
    ::video_frame_info info{};
    info.size = 80;
    info.fourcc = fourcc("UYVY");
    info.frame_rate_n = 30000;
    info.frame_rate_d = 1001;
    info.quality = 1;
    return info;
}

bool same_format(const ::video_frame_info& a, const ::video_frame_info& b)
{
    return a.fourcc == b.fourcc && a.xres == b.xres && a.yres == b.yres;
}

// Where a long-GOP payload keeps its sequence number and keyframe flag.
constexpr std::size_t sequence_offset = 24;
constexpr std::size_t flags_offset = 32;

}  // namespace

std::optional<::video_frame_info> read_video_frame_info(const message_view& message, int64_t now_100ns)
{
    const std::span<const uint8_t> h = message.kind_header;
    const bool extended = message.version() >= 3;
    // Fixed fields up to the timecode; from version 3 the timestamp too.
    if (h.size() < (extended ? 56u : 48u)) return std::nullopt;
    ::video_frame_info info = default_descriptor();
    info.data_size = uint32_t(message.payload.size());
    auto i32 = [&](std::size_t at) { return int32_t(*read_u32_le(h, at)); };
    info.fourcc = *read_u32_le(h, 0);
    info.xres = i32(4);
    info.yres = i32(8);
    const int32_t format = i32(24), quality = i32(28);
    // Sizes are compared as unsigned, so a negative one is too large.
    if (uint32_t(info.xres) > max_video_xres || uint32_t(info.yres) > max_video_yres ||
        !printable_fourcc(info.fourcc) || format < 0 || format > 3 || quality < 0 || quality > 1)
        return std::nullopt;
    info.frame_rate_n = i32(12);
    info.frame_rate_d = i32(16);
    const uint32_t aspect_bits = *read_u32_le(h, 20);
    std::memcpy(&info.aspect_ratio, &aspect_bits, sizeof aspect_bits);
    info.frame_format_type = format;
    info.quality = quality;
    info.quality_timestamp = int64_t(*read_u64_le(h, 32));
    info.timecode = int64_t(*read_u64_le(h, 40));
    info.alpha = has_alpha(info.fourcc) ? 1 : 0;
    if (extended) {
        info.timestamp = int64_t(*read_u64_le(h, 48));
        // The metadata text must end inside the kind header.
        const std::size_t text_bytes = h.size() - 56;
        const char* text = reinterpret_cast<const char*>(h.data() + 56);
        if (text_bytes > 0 && std::memchr(text, 0, text_bytes) && text[0] != 0) info.metadata = text;
    } else {
        info.timestamp = now_100ns;
    }
    return info;
}

bool holder_process(video_state& holder, ::video_frame_info& out, const ::video_frame_info& frame,
                    const uint8_t* data, uint64_t length)
{
    ZAV::video_frame_info decoded{};
    const Codecs::frame_data payload{data, int64_t(length)};
    if (!same_format(frame, holder.last_compressed)) {
        holder.last_compressed = frame;
        if (holder.primary.process(decoded, to_codec(frame), payload)) {
            holder.fallback.reset();
            out = to_exported(decoded);
            return true;
        }
        if (!holder.fallback) {
            // The placeholder is coded (and the intra codec set up) before
            // the decoder that is to show it is made.
            (void)placeholder_picture();
            holder.fallback = std::make_shared<Codecs::decoder::video>(holder.decoder_flags, holder.preferred_gpus);
        }
    }
    bool ok;
    if (holder.fallback) {
        // The placeholder keeps the source's picture rate; fields count double.
        const int64_t factor = frame.frame_format_type == 1 || frame.frame_format_type == 2 ? 2 : 1;
        holder.placeholder.frame_rate_n =
            int32_t(std::clamp<int64_t>(int64_t(frame.frame_rate_n) * factor, INT32_MIN, INT32_MAX));
        holder.placeholder.frame_rate_d = frame.frame_rate_d;
        holder.placeholder.quality_timestamp = frame.quality_timestamp;
        const std::span<const uint8_t> picture = placeholder_picture();
        holder.placeholder.data_size = uint32_t(picture.size());
        ok = !picture.empty() && holder.fallback->process(decoded, to_codec(holder.placeholder),
                                                          {picture.data(), int64_t(picture.size())});
    } else {
        ok = holder.primary.process(decoded, to_codec(frame), payload);
    }
    out = to_exported(decoded);
    return ok;
}

e_intake_result video_delivery::deliver(const message_view& message, bool from_multicast,
                                        const video_delivery_context& context)
{
    // The priority follows the quality the source sends even when the frame
    // is refused below.
    if (auto q = read_u32_le(message.kind_header, 28)) last_quality_ = int32_t(*q);
    std::optional<::video_frame_info> read = read_video_frame_info(message, utc_now_100ns());
    if (!read) return e_intake_result::failed;
    ::video_frame_info info = *read;
    if (message.version() >= 3 && info.timestamp == last_timestamp_) {
        // A repeated timestamp: one frame duration later than the last one
        // handed out. Without a rate there is no duration, and nothing moves.
        if (info.frame_rate_n > 0) {
            const int64_t step =
                (int64_t(info.frame_rate_d) * 10000000 + info.frame_rate_n / 2) / info.frame_rate_n;
            synthesized_timestamp_ = int64_t(uint64_t(synthesized_timestamp_) + uint64_t(step));
        }
        info.timestamp = synthesized_timestamp_;
    } else {
        last_timestamp_ = synthesized_timestamp_ = info.timestamp;
    }
    if (from_multicast && context.stamp_multicast_quality) context.stamp_multicast_quality(info);
    ::ZAV_recv_callbacks* callbacks = context.callbacks;
    if (info.xres == 0 || info.yres == 0 || !callbacks) return e_intake_result::dropped;

    switch (check_frame_hash(context.source_name, "video", info.metadata, message.payload.data(),
                             message.payload.size())) {
    case e_frame_hash::mismatch: return e_intake_result::dropped;
    case e_frame_hash::match: info.metadata = nullptr; break;  // the hash is not handed on
    case e_frame_hash::none: break;
    }

    video_state& holder = context.holder;
    if (uint32_t(info.xres) != holder.last_width || uint32_t(info.yres) != holder.last_height ||
        info.fourcc != holder.last_fourcc) {
        holder.last_width = uint32_t(info.xres);
        holder.last_height = uint32_t(info.yres);
        holder.last_fourcc = info.fourcc;
        holder.format_changed = 1;
    }
    if (holder.format_changed) {
        int wanted = int(info.fourcc);
        int stride = 0;
        void* buffer = nullptr;
        const uintptr_t token = callbacks->video_request(&info, &wanted, &stride, &buffer);
        // A token without a buffer refuses the frame like a null token: no
        // done call follows, and nothing of the frame stays half delivered.
        if (!token || !buffer) return e_intake_result::dropped;
        if (uint32_t(wanted) == info.fourcc) {
            std::memcpy(buffer, message.payload.data(), info.data_size);
            callbacks->video_done(token, false, &info);
            return e_intake_result::ok;
        }
        holder.format_changed = 0;
        callbacks->video_done(token, true, &info);
    }
    return decode_and_deliver(info, message, context);
}

e_intake_result video_delivery::decode_and_deliver(const ::video_frame_info& frame, const message_view& message,
                                                   const video_delivery_context& context)
{
    video_state& holder = context.holder;
    const bool same = same_format(frame, holder.last_delivered);
    bool decode = false;
    if (is_intra(frame.fourcc)) {
        holder.last_sequence = 0;
        if (!same) holder.last_delivered = frame;
        decode = true;
    } else if (is_long_gop(frame.fourcc)) {
        // A payload too short for its sequence and flags cannot be placed in
        // the stream and is treated as a gap.
        const auto sequence = read_u16_le(message.payload, sequence_offset);
        const bool readable = sequence && message.payload.size() > flags_offset;
        const bool keyframe = readable && (message.payload[flags_offset] & 1) != 0;
        if (keyframe) {
            holder.last_sequence = *sequence;
            if (!same) holder.last_delivered = frame;
            decode = true;
        } else if (readable && same && *sequence == uint16_t(holder.last_sequence + 1)) {
            holder.last_sequence = *sequence;
            decode = true;
        }
    } else {
        holder.last_sequence = 0;
    }
    if (!decode) {
        context.request_keyframe();  // a full ring skips the request, not the drop
        log_printf("ZAVR", "******* Dropping a video packet and requesting a keyframe from the source *******");
        return e_intake_result::dropped;
    }

    ::ZAV_recv_callbacks* callbacks = context.callbacks;
    ::video_frame_info out = default_descriptor();
    last_picture_count_ = 0;
    if (!holder_process(holder, out, frame, message.payload.data(), message.payload.size()) || out.xres == 0)
        return e_intake_result::dropped;
    int count = 0;
    while (out.xres != 0 && out.yres != 0) {
        ::video_frame_info request = out;
        request.fourcc = frame.fourcc;
        request.metadata = count == 0 ? frame.metadata : nullptr;
        int wanted = int(out.fourcc);
        int stride = 0;
        void* buffer = nullptr;
        const uintptr_t token = callbacks->video_request(&request, &wanted, &stride, &buffer);
        if (!token || !buffer) break;
        const Codecs::video_codec_ptr& codec = holder.fallback ? holder.fallback->codec() : holder.primary.codec();
        ZAV::video_frame_info next{};
        bool fetched = false;
        if (codec) {
            ZAV::video_frame_info want = to_codec(out);
            want.fourcc = uint32_t(wanted);
            fetched = codec->fetch_output(next, want, {static_cast<uint8_t*>(buffer), int64_t(stride)});
        }
        request.fourcc = uint32_t(wanted);
        callbacks->video_done(token, !fetched, &request);
        if (!fetched) break;
        out = to_exported(next);
        ++count;
    }
    last_picture_count_ = count;
    if (count > 2) log_printf("ZAVR", "*** %d output frames ***", count);
    return count ? e_intake_result::ok : e_intake_result::dropped;
}

}  // namespace Zurudezave::ZAV::Zivurav
