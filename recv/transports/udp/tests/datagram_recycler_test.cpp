#include "recv/transports/udp/datagram_recycler.h"

#include "recv/transports/udp/udp_datagram_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace ZAV_multicast::receive {
namespace {

using Zurudezave::ZAV::Zivurav::alloc_datagram_buffer;
using Zurudezave::ZAV::Zivurav::free_datagram_buffer;

std::vector<std::uint8_t*> fresh(unsigned n)
{
    std::vector<std::uint8_t*> v;
    for (unsigned i = 0; i < n; ++i) v.push_back(alloc_datagram_buffer());
    return v;
}

// Buffers come back a whole batch at a time, never a batch still filling, and
// at most max_batches of them wait: the rest went back to the pool.
TEST(datagram_recycler, hands_out_whole_batches_and_holds_a_bounded_number)
{
    datagram_recycler recycler;
    std::uint8_t* taken[datagram_recycler::batch];
    const auto first = fresh(datagram_recycler::batch - 1);
    for (std::uint8_t* b : first) recycler.give(b);
    recycler.give(nullptr);
    EXPECT_EQ(recycler.take(taken), 0u);
    const auto last = fresh(1);
    recycler.give(last[0]);
    ASSERT_EQ(recycler.take(taken), datagram_recycler::batch);
    std::set<std::uint8_t*> given(first.begin(), first.end());
    given.insert(last[0]);
    EXPECT_EQ(std::set<std::uint8_t*>(taken, taken + datagram_recycler::batch), given);
    for (std::uint8_t* b : taken) free_datagram_buffer(b);

    for (std::uint8_t* b : fresh((datagram_recycler::max_batches + 3) * datagram_recycler::batch + 5)) recycler.give(b);
    unsigned batches = 0;
    while (recycler.take(taken) == datagram_recycler::batch) {
        ++batches;
        for (std::uint8_t* b : taken) free_datagram_buffer(b);
    }
    EXPECT_EQ(batches, datagram_recycler::max_batches);
    // The five of the batch being filled go back when the recycler goes.
}

}  // namespace
}  // namespace ZAV_multicast::receive
