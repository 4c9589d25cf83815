/*
 * Converts the header between its bytes and the struct, field by field at fixed offsets, so struct
 * padding plays no part in the format. Reading also checks the lengths in order, and returns
 * ranges that point into the caller's payload without copying.
 */
#include "codec/codecs/interface/compressed_frame_header.h"

#include <cstring>

namespace Zurudezave::ZAV::Codecs {

namespace {

template <class T>
T load_le(const std::uint8_t* p)
{
    T v;
    // Copying also lets p have any alignment.
    std::memcpy(&v, p, sizeof v);  // the machine is little-endian, as the format
    return v;
}

template <class T>
void store_le(std::uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

}  // namespace

std::optional<compressed_frame> read_compressed_frame_header(frame_data payload)
{
    // The comparison is signed, so a negative length fails here, before the cast to unsigned
    // below.
    if (!payload.data || payload.length < compressed_frame_header::fields_size) return std::nullopt;
    const std::uint8_t* p = payload.data;
    compressed_frame out;
    compressed_frame_header& h = out.header;
    h.header_length = load_le<std::uint32_t>(p + 0);
    h.fourcc = load_le<std::uint32_t>(p + 4);
    h.pts = load_le<std::int64_t>(p + 8);
    h.dts = load_le<std::int64_t>(p + 16);
    h.sequence = load_le<std::uint16_t>(p + 24);
    h.flags = load_le<std::uint32_t>(p + 32);
    h.frame_length = load_le<std::uint32_t>(p + 36);
    h.extra_length = load_le<std::uint32_t>(p + 40);

    // 64-bit arithmetic: none of these sums can wrap.
    const std::uint64_t total = static_cast<std::uint64_t>(payload.length);
    // A header longer than 44 bytes is accepted and its surplus skipped.
    if (h.header_length < compressed_frame_header::fields_size || h.header_length > total) return std::nullopt;
    const std::uint64_t frame_end = std::uint64_t(h.header_length) + h.frame_length;
    if (frame_end > total) return std::nullopt;
    out.frame = {p + h.header_length, h.frame_length};
    // With header 44, frame 100 and extra 20, a keyframe needs 164 bytes; on other frames
    // extra_length is ignored, however large.
    if (h.keyframe() && h.extra_length) {
        if (frame_end + h.extra_length > total) return std::nullopt;
        out.extra = {p + frame_end, h.extra_length};
    } else {
        out.extra = {p + frame_end, 0};
    }
    return out;
}

void write_compressed_frame_header(std::uint8_t* out, const compressed_frame_header& h)
{
    // No store below covers the gap between sequence and flags, which would otherwise keep stale
    // bytes.
    std::memset(out, 0, compressed_frame_header::fields_size);
    store_le(out + 0, h.header_length);
    store_le(out + 4, h.fourcc);
    store_le(out + 8, h.pts);
    store_le(out + 16, h.dts);
    store_le(out + 24, h.sequence);
    store_le(out + 32, h.flags);
    store_le(out + 36, h.frame_length);
    store_le(out + 40, h.extra_length);
}

}  // namespace Zurudezave::ZAV::Codecs
