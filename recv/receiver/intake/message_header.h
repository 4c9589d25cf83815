#pragma once
// The 12-byte header that opens every message on the control connection and
// on every stream transport, little-endian: version (bit 15: kind header and
// payload scrambled), kind, kind-header length, payload length.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace Zurudezave::ZAV::Zivurav {

enum class e_message_kind : std::uint16_t { video = 0, audio = 1, metadata = 2, chunk = 3 };

inline constexpr std::size_t message_header_size = 12;
inline constexpr std::uint16_t message_scrambled_bit = 0x8000;

struct message_header {
    std::uint16_t version_field = 0;
    std::uint16_t kind = 0;
    std::uint32_t kind_header_length = 0;
    std::uint32_t payload_length = 0;

    std::uint16_t version() const noexcept { return version_field & 0x7FFF; }
    bool scrambled() const noexcept { return (version_field & message_scrambled_bit) != 0; }
    // Kind header and payload together; the sum of two 32-bit lengths needs 64.
    std::uint64_t body_length() const noexcept
    {
        return std::uint64_t{kind_header_length} + payload_length;
    }
    std::uint64_t message_length() const noexcept { return message_header_size + body_length(); }
};

// The header at the start of bytes, or nothing when fewer than 12 are given.
std::optional<message_header> read_message_header(std::span<const std::uint8_t> bytes);
// Writes the 12 header bytes to out, which must hold at least 12.
void write_message_header(const message_header& header, std::uint8_t* out);

// Little-endian fields at fixed offsets of a kind header: nothing when the
// field would pass the end of the region.
std::optional<std::uint16_t> read_u16_le(std::span<const std::uint8_t> region, std::size_t offset);
std::optional<std::uint32_t> read_u32_le(std::span<const std::uint8_t> region, std::size_t offset);
std::optional<std::uint64_t> read_u64_le(std::span<const std::uint8_t> region, std::size_t offset);

}  // namespace Zurudezave::ZAV::Zivurav
