// The multi-TCP packet stream: bytes from up to three connections, in reads
// of any size, with stall checks and consumer runs in between. The input is
// a list of commands: a byte c, then for c < 0xF0 a read of (c >> 2) + 1 bytes
// on connection c % 3 (or 4: the fake socket ends); 0xF0 runs the consumer,
// 0xF1 a stall check.
#include "recv/transports/tcp/packet_stream.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

using namespace ZAV_tcp::receive;

namespace {

struct fuzz_link : packet_link {
    packet_ref buffer = make_recv_packet();
    std::size_t held = 0;
    bool reading = true;
    void read_more(packet_ref b, std::size_t h) override
    {
        if (!b || h > packet_buffer_size) std::abort();
        buffer = std::move(b);
        held = h;
        reading = true;
    }
    void drop() override { reading = false; }
};

// Checks that every message it takes is delivered as announced. It refuses
// some messages and stops taking bytes half-way through others, which the
// stream must then end with end(false).
struct checking_consumer : ZAV_multicast::receive::buffer_destination_t {
    std::uint64_t announced = 0, received = 0, limit = 0;
    bool open = false;
    bool begin(unsigned size) override
    {
        if (open) std::abort();
        announced = size;
        received = 0;
        limit = size % 7 == 3 ? size / 2 : size;
        open = size % 5 != 1;  // refuse some
        return open;
    }
    std::uint64_t append(const void*, std::uint64_t count) override
    {
        if (!open || received + count > announced) std::abort();
        if (count > limit - received) count = limit - received;
        received += count;
        return count;
    }
    void end(bool complete) override
    {
        if (!open || complete != (received == announced) || (!complete && limit == announced)) std::abort();
        open = false;
    }
};

// Checks the gathering calls: one end after every begin that took the
// message, pieces only in between. It refuses some messages, stops taking
// bytes in others, and passes on only some of those it gathered whole.
struct checking_gatherer : ZAV_multicast::receive::gathering_destination_t {
    std::uint64_t messages = 0, received = 0;
    bool open = false;
    bool begin_gather() override
    {
        if (open) std::abort();
        received = 0;
        open = ++messages % 5 != 2;
        return open;
    }
    std::uint64_t gather(const void*, std::uint64_t count) override
    {
        if (!open) std::abort();
        if (messages % 7 == 4 && received > 1000) return 0;
        received += count;
        return count;
    }
    bool end_gather(bool complete) override
    {
        if (!open) std::abort();
        open = false;
        return complete && messages % 3 != 0;
    }
};

// The receiver takes at most this many connections at a time, and a parked
// connection stays open, so no more links than this may be alive at once.
constexpr std::size_t max_links = 8;

void run(const std::uint8_t* data, std::size_t size, bool gathering)
{
    packet_stream_limits limits;
    limits.max_message_bytes = 1 << 20;
    limits.max_ready_packets = 256;
    limits.max_message_packets = packets_for_message(limits.max_message_bytes);
    // A new connection's packet 0 starts the stream again whenever it is
    // elsewhere, or never once data was carried: both without a clock.
    limits.restart_quiet = gathering ? std::chrono::milliseconds(0) : std::chrono::hours(1);
    packet_stream stream(limits);
    checking_consumer consumer;
    checking_gatherer gatherer;
    if (gathering) stream.set_gathering(consumer, gatherer);
    std::shared_ptr<fuzz_link> links[3];
    for (auto& l : links) l = std::make_shared<fuzz_link>();
    std::vector<std::weak_ptr<fuzz_link>> opened(std::begin(links), std::end(links));
    const auto alive = [&] {
        std::erase_if(opened, [](const auto& w) { return w.expired(); });
        return opened.size();
    };

    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t c = data[at++];
        if (c == 0xF0) {
            stream.deliver(consumer, false);
            continue;
        }
        if (c == 0xF1) {
            stream.check_stall();
            continue;
        }
        auto& link = links[c % 3];
        if (!link && alive() < max_links) {
            link = std::make_shared<fuzz_link>();
            opened.push_back(link);
        }
        if (!link) continue;
        const bool end_of_stream = (c & 3) == 3;
        if (!link->reading || end_of_stream) {
            // A dropped, parked or ended connection is replaced by a new one,
            // while the receiver would take one.
            if (end_of_stream && link->reading) stream.on_bytes(link, std::move(link->buffer), link->held, 0, true);
            link.reset();
            if (end_of_stream || alive() >= max_links) continue;
            link = std::make_shared<fuzz_link>();
            opened.push_back(link);
        }
        std::size_t n = std::min<std::size_t>({std::size_t(c >> 2) + 1, size - at, packet_buffer_size - link->held});
        std::memcpy(link->buffer->bytes + link->held, data + at, n);
        at += n;
        link->reading = false;
        packet_ref b = std::move(link->buffer);
        stream.on_bytes(link, std::move(b), link->held, n);
    }
    stream.deliver(consumer, false);
    stream.request_stop();
    if (stream.deliver(consumer, false)) std::abort();
    if (gatherer.open) std::abort();  // the stop request ends what was gathered
    stream.release_parked();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    run(data, size, false);
    run(data, size, true);
    return 0;
}
