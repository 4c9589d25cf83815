#include "runtime/shared/next_port.h"

#include <gtest/gtest.h>

using namespace Zurudezave::ZAV::Zivurav;

TEST(next_port, counters_start_at_6960_and_move_independently)
{
    EXPECT_EQ(multi_tcp_next_port().load(), 6960u);
    EXPECT_EQ(udp_next_port().load(), 6960u);

    // Two multi-TCP connections take 6960 and 6961; the UDP counter stays.
    EXPECT_EQ(multi_tcp_next_port().fetch_add(1), 6960u);
    EXPECT_EQ(multi_tcp_next_port().fetch_add(1), 6961u);
    EXPECT_EQ(udp_next_port().load(), 6960u);

    // The first one ends: the next multi-TCP connection retries its port.
    EXPECT_EQ(multi_tcp_next_port().exchange(6960), 6962u);
    EXPECT_EQ(multi_tcp_next_port().fetch_add(1), 6960u);
    EXPECT_EQ(udp_next_port().load(), 6960u);
    multi_tcp_next_port().store(6960);  // as found, for a repeated run
}
