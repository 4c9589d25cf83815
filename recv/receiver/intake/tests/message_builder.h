#pragma once
// Messages as a source writes them, scrambled by the sender's rules, for the
// intake tests and the fuzz seeds.
#include "recv/receiver/intake/message_header.h"
#include "runtime/scramble/scramble_keyed.h"
#include "runtime/scramble/scramble_stream.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Zurudezave::ZAV::Zivurav::test {

using bytes = std::vector<std::uint8_t>;

inline bytes pattern(std::size_t n, std::uint8_t start)
{
    bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(start + i * 7);
    return out;
}

// kind_header and payload in plain; scrambled sets bit 15 and scrambles the
// regions the receiver descrambles for that kind and version.
inline bytes make_message(std::uint16_t kind, std::uint16_t version, const bytes& kind_header, const bytes& payload,
                          bool scrambled = true)
{
    message_header header;
    header.version_field = static_cast<std::uint16_t>(version | (scrambled ? 0x8000 : 0));
    header.kind = kind;
    header.kind_header_length = static_cast<std::uint32_t>(kind_header.size());
    header.payload_length = static_cast<std::uint32_t>(payload.size());
    bytes out(message_header_size);
    write_message_header(header, out.data());
    out.insert(out.end(), kind_header.begin(), kind_header.end());
    out.insert(out.end(), payload.begin(), payload.end());
    if (!scrambled) return out;

    const auto seed = static_cast<std::uint32_t>(kind_header.size() + payload.size());
    std::uint8_t* kh = out.data() + message_header_size;
    std::uint8_t* pl = kh + kind_header.size();
    auto keystream = [&](std::uint8_t* p, std::size_t n) {
        if (n == 0) return;
        keystream_state state = keystream_state_from_seed(seed);
        scramble_stream(state, p, n);
    };
    auto keyed = [&](std::uint8_t* p, std::size_t n) {
        if (n) scramble_keyed(p, n, seed);
    };
    switch (kind) {
    case 0: version >= 4 ? keyed(kh, kind_header.size()) : keystream(kh, kind_header.size()); break;
    case 1: version >= 3 ? keyed(kh, kind_header.size()) : keystream(kh, kind_header.size()); break;
    case 2:
        if (version >= 3) {
            keyed(kh, kind_header.size());
            keyed(pl, payload.size());
        } else {
            keystream(kh, kind_header.size() + payload.size());
        }
        break;
    case 3: keystream(kh, kind_header.size()); break;
    default: break;
    }
    return out;
}

// The kind header of a chunk: total length of the carried message at 8, the
// slot at 12.
inline bytes chunk_kind_header(std::uint32_t total, std::uint16_t slot)
{
    bytes kh(16, 0);
    for (int i = 0; i < 4; ++i) kh[8 + i] = static_cast<std::uint8_t>(total >> (8 * i));
    kh[12] = static_cast<std::uint8_t>(slot);
    kh[13] = static_cast<std::uint8_t>(slot >> 8);
    return kh;
}

// The carried message cut into chunk messages of at most piece payload bytes.
inline std::vector<bytes> make_chunks(const bytes& carried, std::size_t piece, std::uint16_t slot,
                                      std::uint16_t version = 3)
{
    std::vector<bytes> out;
    for (std::size_t at = 0; at < carried.size(); at += piece) {
        const std::size_t n = std::min(piece, carried.size() - at);
        bytes part(carried.begin() + static_cast<std::ptrdiff_t>(at),
                   carried.begin() + static_cast<std::ptrdiff_t>(at + n));
        out.push_back(make_message(3, version, chunk_kind_header(static_cast<std::uint32_t>(carried.size()), slot),
                                   part));
    }
    return out;
}

inline bytes concat(const std::vector<bytes>& parts)
{
    bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace Zurudezave::ZAV::Zivurav::test
