#include "recv/receiver/video_delivery.h"

#include "recv/runtime/time/time_base.h"

#include <cstring>

namespace Zurudezave::ZAV::Zivurav {

namespace {

constexpr uint32_t fourcc_of(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

bool has_alpha(uint32_t fourcc)
{
    static constexpr uint32_t list[] = {fourcc_of("ZAV3"), fourcc_of("KVQ3"), fourcc_of("kvq3"), fourcc_of("A264"),
                                        fourcc_of("ZAV7"), fourcc_of("KVQ7"), fourcc_of("kvq7"), fourcc_of("KVQB"),
                                        fourcc_of("AEVC"), fourcc_of("KVQD")};
    for (uint32_t f : list)
        if (f == fourcc) return true;
    return false;
}

}  // namespace

std::optional<video_frame_info> read_video_frame_info(const message_view& message, int64_t now_100ns)
{
    const std::span<const uint8_t> h = message.kind_header;
    const bool extended = message.version() >= 3;
    // Fixed fields up to the timecode; from version 3 the timestamp too.
    if (h.size() < (extended ? 56u : 48u)) return std::nullopt;
    video_frame_info info{};
    info.size = 80;
    info.data_size = uint32_t(message.payload.size());
    info.frame_rate_n = 30000;
    info.frame_rate_d = 1001;
    info.quality = 1;
    auto i32 = [&](std::size_t at) { return int32_t(*read_u32_le(h, at)); };
    info.fourcc = *read_u32_le(h, 0);
    info.xres = i32(4);
    info.yres = i32(8);
    const int32_t format = i32(24), quality = i32(28);
    if (uint32_t(info.xres) > max_video_xres || format < 0 || format > 3 || quality < 0 || quality > 1)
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

e_intake_result video_delivery::deliver(const message_view& message, ::ZAV_recv_callbacks* callbacks)
{
    std::optional<video_frame_info> read = read_video_frame_info(message, utc_now_100ns());
    if (!read) return e_intake_result::failed;
    video_frame_info info = *read;
    last_quality_ = info.quality;
    if (message.version() >= 3) {
        if (info.timestamp == last_timestamp_ && info.frame_rate_n > 0) {
            synthesized_timestamp_ +=
                (int64_t(info.frame_rate_d) * 10000000 + info.frame_rate_n / 2) / info.frame_rate_n;
            info.timestamp = synthesized_timestamp_;
        } else {
            last_timestamp_ = synthesized_timestamp_ = info.timestamp;
        }
    } else {
        last_timestamp_ = synthesized_timestamp_ = info.timestamp;
    }
    if (info.xres == 0 || info.yres == 0 || !callbacks) return e_intake_result::dropped;

    int fourcc = int(info.fourcc);
    int stride = 0;
    void* buffer = nullptr;
    const uintptr_t token = callbacks->video_request(&info, &fourcc, &stride, &buffer);
    // A token without a buffer refuses the frame like a null token: no done
    // call follows, and nothing of the frame stays half delivered.
    if (!token || !buffer) return e_intake_result::dropped;
    if (uint32_t(fourcc) == info.fourcc) {
        std::memcpy(buffer, message.payload.data(), info.data_size);
        callbacks->video_done(token, false, &info);
        return e_intake_result::ok;
    }
    // Decoding to another format arrives with the decoders; until then the
    // request is completed as not filled.
    callbacks->video_done(token, true, &info);
    return e_intake_result::dropped;
}

}  // namespace Zurudezave::ZAV::Zivurav
