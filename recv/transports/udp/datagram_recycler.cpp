/*
 * Collects used buffers in batches of 64 and hands whole batches over under a mutex. give fills a
 * batch without locking and take removes a full one; what does not fit is freed to the pool.
 */
#include "recv/transports/udp/datagram_recycler.h"

#include "recv/transports/udp/udp_datagram_pool.h"

#include <algorithm>

namespace ZAV_multicast::receive {

using Zurudezave::ZAV::Zivurav::free_datagram_buffer;

datagram_recycler::datagram_recycler() { full_.reserve(max_batches); }

datagram_recycler::~datagram_recycler() { drain(); }

void datagram_recycler::give(std::uint8_t* buffer)
{
    if (!buffer) return;
    filling_[filled_++] = buffer;
    if (filled_ < batch) return;
    // Reset first, since the full batch leaves either way: copied into full_ or freed below,
    // outside the lock.
    filled_ = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (full_.size() < max_batches) {
            full_.push_back(filling_);
            return;
        }
    }
    for (std::uint8_t* b : filling_) free_datagram_buffer(b);
}

unsigned datagram_recycler::take(std::uint8_t** into)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (full_.empty()) return 0;
    // The newest batch goes first, which also makes removal a simple pop.
    std::copy(full_.back().begin(), full_.back().end(), into);
    full_.pop_back();
    return batch;
}

void datagram_recycler::drain()
{
    for (unsigned i = 0; i < filled_; ++i) free_datagram_buffer(filling_[i]);
    filled_ = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const full_batch& f : full_)
        for (std::uint8_t* b : f) free_datagram_buffer(b);
    full_.clear();
}

}  // namespace ZAV_multicast::receive
