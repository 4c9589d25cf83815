#pragma once
// The worker's messages in assembly: every accepted datagram starts a
// message of its sender, or continues one (a response continues a pending
// response, a query a pending query with TC set); each is handed on once it
// is old enough. Bounded in messages and in bytes, per sender and in total,
// so that a peer sending continuations cannot make the worker hold more.
#include "recv/discovery/mdns/mdns_message.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

class message_assembly {
public:
    // 256 messages at once; a sender's messages hold at most what one full
    // message may, and all of them together 16 MiB (eight senders at that
    // bound, or hundreds of plain ones within one assembly window).
    static constexpr std::size_t max_messages = 256;
    static constexpr std::size_t max_source_bytes = max_message_bytes;
    static constexpr std::size_t max_bytes = 16u << 20;

    // Takes a datagram that passed the header checks and its own parse
    // (fresh, with the sender as source, fresh_bytes its byte_size()). Parses
    // the datagram into the sender's message it continues, or keeps fresh as
    // a new one. False when it was dropped at a bound.
    bool add(std::unique_ptr<mdns_message> fresh, std::size_t fresh_bytes, const uint8_t* data, std::size_t length);

    // Removes every message whose first datagram is more than age ms older
    // than now and hands it to done (which may throw; the message is gone).
    template <class F>
    void take_older(uint32_t now, uint32_t age, F&& done)
    {
        for (std::size_t i = 0; i < entries_.size();) {
            if (now - entries_[i].message->received <= age) {
                ++i;
                continue;
            }
            std::unique_ptr<mdns_message> m = std::move(entries_[i].message);
            bytes_ -= entries_[i].bytes;
            entries_.erase(entries_.begin() + std::ptrdiff_t(i));
            done(*m);
        }
    }

    std::size_t size() const { return entries_.size(); }
    std::size_t bytes() const { return bytes_; }
    void clear()
    {
        entries_.clear();
        bytes_ = 0;
    }

private:
    struct entry {
        std::unique_ptr<mdns_message> message;
        std::size_t bytes;  // its byte_size()
    };
    std::vector<entry> entries_;
    std::size_t bytes_ = 0;
};

}  // namespace Zurudezave::ZAV::Zivurav
