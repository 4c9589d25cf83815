#pragma once
// The process-wide pool of UDP datagram buffers (1,504 bytes at alignment
// 16). Every UDP receiver counts itself in for its whole life; the last one
// out drains the pool.
#include "runtime/memory/block_pool.h"

#include <cstdint>

namespace Zurudezave::ZAV::Zivurav {

// Builds the pool; the library's load-time set-up calls it with the other
// process-wide pools. Later calls (and the accessor) find the same pool.
void init_udp_datagram_pool();
Plugins::Lib::memory::block_pool& udp_datagram_pool();

// A fresh datagram buffer, or null when the heap has none.
std::uint8_t* alloc_datagram_buffer();
void free_datagram_buffer(std::uint8_t* buffer);

}  // namespace Zurudezave::ZAV::Zivurav
