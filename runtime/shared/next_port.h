#pragma once
// The ports the next multi-TCP and UDP stream connections try first. A
// connection takes its candidate with fetch_add and, when it ends, puts its
// own port back with exchange, so the next one of its kind retries that port.
#include <atomic>
#include <cstdint>

namespace Zurudezave::ZAV::Zivurav {

inline constexpr uint32_t first_stream_port = 6960;

std::atomic<uint32_t>& multi_tcp_next_port();
std::atomic<uint32_t>& udp_next_port();

}  // namespace Zurudezave::ZAV::Zivurav
