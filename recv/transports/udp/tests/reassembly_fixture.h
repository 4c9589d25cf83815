#pragma once
// Feeds datagrams straight into a parity window and records what reaches the
// consumer.
#include "recv/transports/test_senders/udp/udp_test_sender.h"
#include "recv/transports/udp/datagram_format.h"
#include "recv/transports/udp/parity_window.h"
#include "recv/transports/udp/udp_datagram_pool.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace zav_udp_test {

using namespace ZAV_multicast::receive;
using Zurudezave::ZAV::test_senders::udp_datagram;

struct recording_consumer : buffer_destination_t {
    std::vector<std::vector<std::uint8_t>> messages;
    std::vector<std::uint8_t> current;
    unsigned announced = 0;
    bool refuse_next = false;
    std::uint64_t take_at_most = ~std::uint64_t(0);
    int cut = 0;

    bool begin(unsigned size) override
    {
        if (refuse_next) {
            refuse_next = false;
            return false;
        }
        announced = size;
        current.clear();
        return true;
    }
    std::uint64_t append(const void* data, std::uint64_t count) override
    {
        // Takes at most 1,000 bytes a call, so the offering loop is exercised,
        // and nothing past take_at_most bytes of a message.
        const std::uint64_t room = take_at_most > current.size() ? take_at_most - current.size() : 0;
        const std::uint64_t n = std::min<std::uint64_t>({count, 1000, room});
        const auto* p = static_cast<const std::uint8_t*>(data);
        current.insert(current.end(), p, p + n);
        return n;
    }
    // A cut message is only counted: it never reaches the caller.
    void end(bool complete) override
    {
        if (!complete)
            ++cut;
        else if (current.size() == announced)
            messages.push_back(current);
        else
            messages.push_back({0xEE});  // marks a size mismatch
    }
};

inline std::uint8_t* to_buffer(const udp_datagram& d)
{
    std::uint8_t* b = Zurudezave::ZAV::Zivurav::alloc_datagram_buffer();
    std::memset(b, 0xCD, datagram_buffer_bytes);  // stale bytes, as a reused buffer has
    std::memcpy(b + datagram_offset, d.data(), d.size());
    set_buffer_payload_length(b, static_cast<std::uint32_t>(d.size() - datagram_header_bytes));
    return b;
}

inline std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed)
{
    std::vector<std::uint8_t> v(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return v;
}

// One group with chosen payload lengths and a correct parity datagram.
inline std::vector<udp_datagram> make_group(std::uint16_t first_sequence, std::uint8_t kind, std::uint32_t stream_id,
                                            const std::vector<std::size_t>& lengths)
{
    std::vector<udp_datagram> out;
    std::size_t longest = 0;
    std::uint32_t sum = 0;
    for (unsigned i = 0; i < 15; ++i) {
        udp_datagram d = pattern(7 + lengths[i], first_sequence + i);
        store_u16(d.data(), static_cast<std::uint16_t>(first_sequence + i));
        d[2] = kind;
        store_u32(d.data() + 3, stream_id);
        longest = std::max(longest, d.size());
        sum += static_cast<std::uint32_t>(lengths[i]);
        out.push_back(d);
    }
    udp_datagram p(7 + longest + 4, 0);
    store_u16(p.data(), static_cast<std::uint16_t>(first_sequence + 15));
    p[2] = kind;
    store_u32(p.data() + 3, stream_id);
    for (unsigned i = 0; i < 15; ++i)
        for (std::size_t j = 0; j < out[i].size(); ++j) p[7 + j] ^= out[i][j];
    store_u32(p.data() + 7 + longest, sum);
    out.push_back(p);
    return out;
}

}  // namespace zav_udp_test
