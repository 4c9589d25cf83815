/*
 * Decides for each datagram whether it extends a pending message of its sender or opens a new one,
 * while keeping the byte totals within both bounds. The running total and each entry's own count
 * change together, as take_older subtracts the entry's count when it hands a message on.
 */
#include "recv/discovery/mdns/message_assembly.h"

#include "runtime/log/log.h"

#include <algorithm>

namespace Zurudezave::ZAV::Zivurav {

namespace {

constexpr uint16_t qr_bit = 0x8000, aa_bit = 0x0400, tc_bit = 0x0200;

}  // namespace

bool message_assembly::add(std::unique_ptr<mdns_message> fresh, std::size_t fresh_bytes, const uint8_t* data,
                           std::size_t length)
{
    if (!fresh || !data || length < 12) return false;
    const uint32_t sender = fresh->source;
    const uint16_t flags = uint16_t(data[2] << 8 | data[3]);
    const bool response = (flags & qr_bit) != 0 && (flags & aa_bit) != 0;

    std::size_t source_bytes = 0;
    for (const entry& e : entries_)
        if (e.message->source == sender) source_bytes += e.bytes;
    // What the sender may still add. A sender holding 1.5 of its 2 MiB while all hold 10 of 16
    // gets 0.5 MiB. The inner min keeps the unsigned subtractions from wrapping.
    const std::size_t room = std::min(max_bytes - std::min(max_bytes, bytes_),
                                      max_source_bytes - std::min(max_source_bytes, source_bytes));

    for (entry& e : entries_) {
        const mdns_message& p = *e.message;
        if (p.source != sender) continue;
        const bool continues = response ? (p.flags & qr_bit) != 0
                                        : (flags & qr_bit) == 0 && (p.flags & qr_bit) == 0 && (p.flags & tc_bit) != 0;
        if (!continues) continue;
        // Records past the room are dropped (and logged) by the parse.
        const std::size_t before = e.bytes;
        // The raw datagram is parsed again into the pending message, and fresh is discarded. The
        // limit covers the whole message, hence its present size plus the room.
        e.message->parse(data, length, e.bytes, std::min(max_message_bytes, before + room));
        bytes_ = bytes_ - before + e.bytes;
        return true;
    }
    if (entries_.size() >= max_messages || fresh_bytes > room) {
        log_printf("mDNS", "Too many messages being assembled, datagram dropped.");
        return false;
    }
    // Counted only after the insertion, so a throwing push_back leaves the total right.
    entries_.push_back({std::move(fresh), fresh_bytes});
    bytes_ += fresh_bytes;
    return true;
}

}  // namespace Zurudezave::ZAV::Zivurav
