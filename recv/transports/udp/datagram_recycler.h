#pragma once
// Used datagram buffers on their way back from the decode thread to the
// receive loops. Taking each buffer from the shared pool and giving it back
// there costs the two threads a contended atomic operation per datagram;
// here they meet once per batch of buffers instead. What waits here is
// bounded (max_batches full batches and the one being filled); beyond that,
// and at the end, buffers go back to the pool.
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ZAV_multicast::receive {

class datagram_recycler {
public:
    static constexpr unsigned batch = 64;
    static constexpr unsigned max_batches = 16;

    datagram_recycler();
    ~datagram_recycler();  // everything still here goes back to the pool
    datagram_recycler(const datagram_recycler&) = delete;
    datagram_recycler& operator=(const datagram_recycler&) = delete;

    // From one thread at a time (the decode thread while it runs); null is
    // ignored.
    void give(std::uint8_t* buffer);
    // From any thread: a whole batch into `into` (room for `batch`), or
    // nothing when no batch is waiting. Returns how many.
    unsigned take(std::uint8_t** into);
    // Returns every waiting buffer, the batch being filled too, to the pool;
    // only while nobody gives or takes.
    void drain();

private:
    using full_batch = std::array<std::uint8_t*, batch>;
    full_batch filling_{};  // the giving thread's
    unsigned filled_ = 0;
    std::mutex mutex_;
    std::vector<full_batch> full_;  // reserved for max_batches, so giving never allocates
};

}  // namespace ZAV_multicast::receive
