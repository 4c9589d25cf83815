#include "recv/transports/udp/parity_window.h"

#include "runtime/scramble/xor_bytes.h"
#include "recv/transports/udp/datagram_format.h"
#include "recv/transports/udp/udp_datagram_pool.h"

#include <algorithm>
#include <cstring>

namespace ZAV_multicast::receive {

using Zurudezave::ZAV::Zivurav::free_datagram_buffer;

namespace {
constexpr std::uint16_t window_span = 8192;
constexpr std::uint16_t advance_limit = 16384;
constexpr std::uint16_t late_limit = 65408;  // 128 sequence numbers behind the window
constexpr std::uint16_t behind_limit = 65536 - window_span;  // a window behind it
}  // namespace

parity_window::parity_window(buffer_destination_t& consumer, datagram_recycler* recycler)
    : consumer_(consumer), recycler_(recycler)
{
}

void parity_window::drop(std::uint8_t* buffer)
{
    if (recycler_)
        recycler_->give(buffer);
    else
        free_datagram_buffer(buffer);
}

parity_window::~parity_window()
{
    for (parity_group& g : groups_) release(g);
}

void parity_window::release(parity_group& group)
{
    for (std::uint8_t*& b : group.buffers) {
        if (b) drop(b);
        b = nullptr;
    }
    group.count = 0;
    group.start = -1;
}

void parity_window::reset_groups(std::uint16_t new_base)
{
    for (parity_group& g : groups_) {
        release(g);
        g.finished = -1;
    }
    window_base_ = new_base;
}

void parity_window::advance_window(unsigned n)
{
    if (n >= group_count) {
        // The window leaves all it held behind by a window or more.
        reset_groups(static_cast<std::uint16_t>(window_base_ + 16 * n));
        return;
    }
    for (unsigned i = 0; i < n; ++i) {
        const auto first_sequence = static_cast<std::uint16_t>(window_base_ + 16 * i);
        parity_group& g = groups_[slot_of(first_sequence)];
        release(g);
        // A mark of the group a window before this one would now be more
        // than a window behind.
        if (g.finished != first_sequence) g.finished = -1;
    }
    window_base_ = static_cast<std::uint16_t>(window_base_ + 16 * n);
    pass_finished();
}

void parity_window::pass_finished()
{
    for (unsigned i = 0; i < group_count && groups_[slot_of(window_base_)].finished == window_base_; ++i)
        window_base_ = static_cast<std::uint16_t>(window_base_ + 16);
}

void parity_window::finish(unsigned f, unsigned n)
{
    for (unsigned k = f; k < n; ++k) {
        const auto first_sequence = static_cast<std::uint16_t>(window_base_ + 16 * k);
        parity_group& g = groups_[slot_of(first_sequence)];
        release(g);
        g.finished = first_sequence;
    }
}

bool parity_window::group_flag(const parity_group& group, unsigned data_index, std::uint8_t flag)
{
    const std::uint8_t* b = group.buffers[data_index] ? group.buffers[data_index] : group.buffers[parity_index];
    return b && (buffer_kind(b) & flag) != 0;
}

void parity_window::assemble_datagram(std::uint8_t* buffer)
{
    const std::uint16_t s = buffer_sequence(buffer);
    const unsigned index = s & 15;
    const std::uint32_t length = buffer_payload_length(buffer);
    // Lengths the format cannot produce would make the repair and the
    // delivery read or write outside the datagram.
    const bool malformed = buffer_kind(buffer) > (kind_first | kind_last) ||
                           (index == parity_index ? length < min_parity_payload ||
                                                        length > max_datagram_bytes - datagram_header_bytes
                                                  : length > max_data_payload);
    if (malformed) {
        drop(buffer);
        return;
    }

    const std::uint16_t first_sequence = s & 0xFFF0;
    parity_group& group = groups_[slot_of(s)];
    const std::uint16_t diff = static_cast<std::uint16_t>(s - window_base_);
    // A datagram of a message that has gone, however far the window moved on
    // meanwhile (up to a window): it would otherwise reset the window under
    // the messages still in progress.
    if (diff >= late_limit || (diff >= behind_limit && group.finished == first_sequence)) {
        drop(buffer);
        return;
    }
    if (diff >= advance_limit) {
        reset_groups(s & 0xFFF0);
    } else if (diff >= window_span) {
        advance_window(diff / 16 - (group_count - 1));
    }

    if (group.finished == first_sequence) {
        drop(buffer);  // its message has gone
        return;
    }
    group.finished = -1;  // the slot's earlier group is past
    if (group.buffers[index]) {
        drop(buffer);  // duplicate
        return;
    }
    group.buffers[index] = buffer;
    if (++group.count != data_per_group) return;

    std::int32_t start;
    if (group_flag(group, 0, kind_first)) {
        start = first_sequence;
        group.start = start;
    } else {
        if (first_sequence == window_base_) return;  // the message began before the window
        start = groups_[slot_of(static_cast<std::uint16_t>(first_sequence - 16))].start;
        group.start = start;
        if (start == -1) return;
    }

    // Walk the chain of complete groups to the message's last group.
    std::uint16_t current = first_sequence;
    const parity_group* cur = &group;
    while (!group_flag(*cur, data_per_group - 1, kind_last)) {
        const std::uint16_t next = static_cast<std::uint16_t>(current + 16);
        parity_group& g = groups_[slot_of(next)];
        if (g.count < data_per_group) return;
        const std::uint8_t* d = g.buffers[0] ? g.buffers[0] : g.buffers[1];
        if (!d || (buffer_sequence(d) & 0xFFF0) != next) return;
        if (g.start != -1) return;
        g.start = start;
        current = next;
        cur = &g;
    }

    const unsigned f = static_cast<std::uint16_t>(start - window_base_) / 16;
    const unsigned n = static_cast<std::uint16_t>(current - window_base_) / 16 + 1;
    const bool inside = f < group_count && f < n;
    if (inside) deliver(f, n);
    // Only this message's groups go, delivered or damaged: an older message
    // may still be completing through another receive loop. A message that
    // began before the window owns every group up to its last one.
    finish(inside ? f : 0, n);
    pass_finished();
}

bool parity_window::repair(parity_group& group, std::uint16_t first_sequence)
{
    std::uint8_t* parity = group.buffers[parity_index];
    const std::uint32_t region = buffer_payload_length(parity) - 4;  // filing ensured >= 11
    std::uint8_t* rebuilt = parity + payload_offset;
    std::uint32_t remainder = load_u32(rebuilt + region);
    int missing = -1;
    for (unsigned i = 0; i < data_per_group; ++i) {
        const std::uint8_t* d = group.buffers[i];
        if (!d) {
            missing = static_cast<int>(i);
            continue;
        }
        const std::uint32_t whole = buffer_payload_length(d) + datagram_header_bytes;
        // A data datagram longer than the parity covers cannot belong to it.
        if (whole > region) return false;
        Zurudezave::ZAV::Zivurav::xor_bytes(rebuilt, d + datagram_offset, whole);
        remainder -= buffer_payload_length(d);  // a wrap lands far above the limit
    }
    if (missing < 0 || remainder > max_data_payload || remainder + datagram_header_bytes > region) return false;
    // The rebuilt datagram must be the one that is missing, or the group
    // would deliver a hole.
    if (load_u16(rebuilt) != static_cast<std::uint16_t>(first_sequence + missing)) return false;
    std::memmove(parity + datagram_offset, rebuilt, remainder + datagram_header_bytes);
    set_buffer_payload_length(parity, remainder);
    group.buffers[missing] = parity;
    group.buffers[parity_index] = nullptr;
    return true;
}

void parity_window::deliver(unsigned f, unsigned n)
{
    std::uint64_t size = 0;
    std::uint32_t previous_first = 0;
    for (unsigned k = f; k < n; ++k) {
        const std::uint16_t first_sequence = static_cast<std::uint16_t>(window_base_ + 16 * k);
        parity_group& g = groups_[slot_of(first_sequence)];
        if (g.count == data_per_group && g.buffers[parity_index] && !repair(g, first_sequence)) return;
        for (unsigned i = 0; i < data_per_group; ++i) {
            if (!g.buffers[i]) return;
        }
        const std::uint32_t first = buffer_payload_length(g.buffers[0]);
        if (k != f && first > previous_first) return;
        previous_first = first;
        std::uint32_t before = first;
        for (unsigned i = 0; i < data_per_group; ++i) {
            const std::uint32_t len = buffer_payload_length(g.buffers[i]);
            if (len > before) return;
            before = len;
            size += len;
        }
    }

    if (!consumer_.begin(static_cast<unsigned>(size))) return;
    for (unsigned k = f; k < n; ++k) {
        const parity_group& g = groups_[slot_of(static_cast<std::uint16_t>(window_base_ + 16 * k))];
        for (unsigned i = 0; i < data_per_group; ++i) {
            const std::uint8_t* d = g.buffers[i];
            if (!append_all(consumer_, d + payload_offset, buffer_payload_length(d))) {
                consumer_.end(false);
                return;
            }
        }
    }
    consumer_.end(true);
}

}  // namespace ZAV_multicast::receive
