#include "runtime/shared/next_port.h"

namespace Zurudezave::ZAV::Zivurav {

namespace {
// Constant-initialised, so they hold their start value before any code of
// the library runs.
constinit std::atomic<uint32_t> multi_tcp_port{first_stream_port};
constinit std::atomic<uint32_t> udp_port{first_stream_port};
}  // namespace

std::atomic<uint32_t>& multi_tcp_next_port() { return multi_tcp_port; }
std::atomic<uint32_t>& udp_next_port() { return udp_port; }

}  // namespace Zurudezave::ZAV::Zivurav
