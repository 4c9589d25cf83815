// Feeds a run of datagrams through the UDP receive-side check and the
// parity-group reassembly. Input: repeated [length byte][length bytes]; each
// datagram lands in a buffer whose other bytes hold the previous datagram,
// as a reused receive buffer does.
#include "recv/transports/udp/datagram_format.h"
#include "recv/transports/udp/parity_window.h"
#include "recv/transports/udp/udp_datagram_pool.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using namespace ZAV_multicast::receive;

// Takes every byte it is offered, except that it stops taking any part-way
// through some messages; the window must then end those with end(false).
struct counting_consumer : buffer_destination_t {
    std::uint64_t expected = 0, got = 0, limit = 0;
    bool begin(unsigned size) override
    {
        expected = size;
        got = 0;
        limit = size % 7 == 3 ? size / 2 : size;
        return true;
    }
    std::uint64_t append(const void* data, std::uint64_t count) override
    {
        if (got + count > expected) __builtin_trap();
        if (count > limit - got) count = limit - got;
        volatile std::uint8_t sink = 0;
        const auto* p = static_cast<const std::uint8_t*>(data);
        for (std::uint64_t i = 0; i < count; ++i) sink = sink ^ p[i];  // every delivered byte is read
        got += count;
        return count;
    }
    void end(bool complete) override
    {
        if (complete != (got == expected) || (!complete && limit == expected)) __builtin_trap();
    }
};

constexpr std::uint32_t stream_id = 0x01020304;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    counting_consumer consumer;
    parity_window window(consumer);
    std::uint8_t stale[datagram_buffer_bytes] = {};
    std::size_t at = 0;
    while (at < size) {
        // Two length bytes give lengths up to the largest datagram and beyond.
        std::size_t length = data[at++];
        if (at < size) length += std::size_t(data[at++]) * 8;
        if (length > size - at) length = size - at;
        std::uint8_t* buffer = Zurudezave::ZAV::Zivurav::alloc_datagram_buffer();
        std::memcpy(buffer, stale, sizeof stale);
        const std::size_t received = length > max_datagram_bytes ? max_datagram_bytes : length;
        std::memcpy(buffer + datagram_offset, data + at, received);
        at += length;
        // Most inputs would miss the stream id; lend it to every other one.
        if (received >= datagram_header_bytes && (at & 1)) store_u32(buffer + stream_id_offset, stream_id);
        std::memcpy(stale, buffer, sizeof stale);
        if (!accept_received_datagram(buffer, received, stream_id) ||
            buffer_kind(buffer) > (kind_first | kind_last)) {
            Zurudezave::ZAV::Zivurav::free_datagram_buffer(buffer);
            continue;
        }
        window.assemble_datagram(buffer);
    }
    return 0;
}
