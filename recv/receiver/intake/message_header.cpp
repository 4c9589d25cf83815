/*
 * Turns the 12 opening bytes of a message into a message_header and back, and reads single
 * little-endian fields out of a kind header. One bounds-checked template does the reading, byte by
 * byte, so neither the host's byte order nor alignment matters.
 */
#include "recv/receiver/intake/message_header.h"

namespace Zurudezave::ZAV::Zivurav {

namespace {

template <typename T>
std::optional<T> read_le(std::span<const std::uint8_t> region, std::size_t offset)
{
    // The offset is compared first because size() - offset would wrap for an offset past the end.
    if (offset > region.size() || region.size() - offset < sizeof(T)) return std::nullopt;
    T value = 0;
    // The bytes 34 12 give 0x0034 | 0x1200 = 0x1234.
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(T{region[offset + i]} << (8 * i));
    return value;
}

template <typename T>
void write_le(T value, std::uint8_t* out)
{
    for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::optional<message_header> read_message_header(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < message_header_size) return std::nullopt;
    message_header header;
    // The reads end at byte 12, which the size check has covered, so these dereferences always
    // find a value.
    header.version_field = *read_le<std::uint16_t>(bytes, 0);
    header.kind = *read_le<std::uint16_t>(bytes, 2);
    header.kind_header_length = *read_le<std::uint32_t>(bytes, 4);
    header.payload_length = *read_le<std::uint32_t>(bytes, 8);
    return header;
}

void write_message_header(const message_header& header, std::uint8_t* out)
{
    write_le(header.version_field, out);
    write_le(header.kind, out + 2);
    write_le(header.kind_header_length, out + 4);
    write_le(header.payload_length, out + 8);
}

std::optional<std::uint16_t> read_u16_le(std::span<const std::uint8_t> region, std::size_t offset)
{
    return read_le<std::uint16_t>(region, offset);
}

std::optional<std::uint32_t> read_u32_le(std::span<const std::uint8_t> region, std::size_t offset)
{
    return read_le<std::uint32_t>(region, offset);
}

std::optional<std::uint64_t> read_u64_le(std::span<const std::uint8_t> region, std::size_t offset)
{
    return read_le<std::uint64_t>(region, offset);
}

}  // namespace Zurudezave::ZAV::Zivurav
