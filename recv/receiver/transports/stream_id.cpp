/*
 * Makes and reads the decimal stream ids and derives the QUIC key from an id. The text from
 * generate_stream_id fits 32 bits, so parse_stream_id can read it back and quic_stream_key_for_id
 * can turn the number into a key.
 */
#include "recv/receiver/transports/stream_id.h"

#include "runtime/util/fnv1a.h"

#include <random>
#include <stdexcept>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

namespace {
constexpr std::uint8_t id_mask[4] = {0x5a, 0xc3, 0x3c, 0xa5};
// The same for every id, so two keys differ only in their first four bytes.
constexpr std::uint8_t key_tail[12] = {0x7a, 0x61, 0x76, 0x72, 0x2d, 0x71, 0x75, 0x69, 0x63, 0x2d, 0x6b, 0x31};
}  // namespace

std::uint32_t parse_stream_id(const std::string& text)
{
    const unsigned long long value = std::stoull(text);  // throws std::invalid_argument without digits
    // 4294967295 is the last value accepted; past 64 bits std::stoull throws the same exception
    // type itself.
    if (value > UINT32_MAX) throw std::out_of_range("stream id");
    return static_cast<std::uint32_t>(value);
}

std::string generate_stream_id(std::uint16_t index, const std::string& source_name)
{
    std::random_device seed;
    std::mt19937 engine(seed());
    const std::uint32_t value = engine() >> 1;
    std::vector<std::uint8_t> bytes = {std::uint8_t(index), std::uint8_t(index >> 8), std::uint8_t(value),
                                       std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                                       std::uint8_t(value >> 24)};
    bytes.insert(bytes.end(), source_name.begin(), source_name.end());
    // Rounds up to whole groups of 4: a 5-byte name makes 11 bytes, padded to 12.
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    return std::to_string(fnv1a_32(bytes.data(), bytes.size(), fnv1a_32_offset_basis));
}

ZAV_quic::stream_key quic_stream_key_for_id(std::uint32_t id)
{
    ZAV_quic::stream_key key{};
    // Id 3141592653 is 0xbb40e64d, so the key starts 0x17, 0x25, 0x7c, 0x1e.
    for (unsigned i = 0; i < 4; ++i) key[i] = static_cast<std::uint8_t>((id >> (8 * i)) & 0xff) ^ id_mask[i];
    for (unsigned i = 0; i < 12; ++i) key[4 + i] = key_tail[i];
    return key;
}

}  // namespace Zurudezave::ZAV::Zivurav
