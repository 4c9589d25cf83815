#pragma once
// Reassembly of UDP messages from parity groups. A message occupies whole
// groups of 16 datagrams (15 data, 1 parity that XORs the 15), so one loss
// per group is rebuilt without retransmission. The window holds 512 groups,
// the 8,192 sequence numbers from window_base on; the group of sequence s
// lives in slot (s / 16) mod 512. A message goes to the consumer the moment
// the group that closes its chain of complete groups completes.
//
// A stream sent to several of the receiver's addresses arrives through
// several receive loops, so a later message can complete while an earlier
// one's last datagrams are still on their way. A completed message therefore
// releases only its own groups; older unfinished groups stay until the
// window has to move past them (a datagram a window ahead, or a reset after
// a pause), and window_base moves on over the groups whose message has gone.
//
// Single-threaded: only the decode thread touches a window.
#include "recv/transports/common/stream_consumer.h"
#include "recv/transports/udp/datagram_recycler.h"

#include <array>
#include <cstdint>

namespace ZAV_multicast::receive {

struct parity_group {
    std::int32_t start = -1;  // first sequence of the message, -1 until known
    std::uint32_t count = 0;  // datagrams filed
    std::array<std::uint8_t*, 16> buffers{};  // by the low 4 bits of the sequence
    // The first sequence of the group last held here once its message has
    // gone (delivered or damaged), -1 otherwise: its later datagrams (a
    // parity datagram after the 15 data ones, or datagrams of it that come
    // through another receive loop) are dropped instead of being filed
    // anew. Kept while the group is in the window or less than a window
    // behind it; a group that takes the slot clears it.
    std::int32_t finished = -1;
};

class parity_window {
public:
    static constexpr unsigned group_count = 512;

    // Buffers the window is done with go to `recycler` when one is given,
    // else straight back to the pool.
    explicit parity_window(buffer_destination_t& consumer, datagram_recycler* recycler = nullptr);
    ~parity_window();  // returns every filed buffer
    parity_window(const parity_window&) = delete;
    parity_window& operator=(const parity_window&) = delete;

    // Takes over a datagram buffer of kind 0 to 3: files it, or returns it to
    // the pool (late, duplicate, malformed); completes, repairs and delivers.
    void assemble_datagram(std::uint8_t* buffer);
    // Releases all groups and moves the window to new_base.
    void reset_groups(std::uint16_t new_base);
    // Releases the n groups from window_base on and moves it on by 16 n, then
    // on over the groups whose message has gone.
    void advance_window(unsigned n);

    std::uint16_t window_base() const { return window_base_; }
    const parity_group& group_of(std::uint16_t sequence) const { return groups_[slot_of(sequence)]; }

private:
    static unsigned slot_of(std::uint16_t sequence) { return (sequence >> 4) % group_count; }
    // Gives the group's buffers back; the finished mark stays.
    void release(parity_group& group);
    // Gives one buffer back: to the recycler if there is one, else to the pool.
    void drop(std::uint8_t* buffer);
    // Moves window_base on over the leading groups whose message has gone.
    void pass_finished();
    // Releases groups f to n - 1 (offsets from window_base) and marks them
    // finished.
    void finish(unsigned f, unsigned n);
    // A group flag from data datagram data_index, or from the parity datagram
    // when that one is missing.
    static bool group_flag(const parity_group& group, unsigned data_index, std::uint8_t flag);
    // Rebuilds the one missing data datagram from the parity datagram; false
    // when the group does not add up (the message is damaged).
    static bool repair(parity_group& group, std::uint16_t first_sequence);
    // Checks, repairs and delivers groups f to n - 1 (offsets from window_base).
    void deliver(unsigned f, unsigned n);

    buffer_destination_t& consumer_;
    datagram_recycler* const recycler_;
    std::array<parity_group, group_count> groups_{};
    std::uint16_t window_base_ = 0;
};

}  // namespace ZAV_multicast::receive
