#include "recv/discovery/tdns/source_entry.h"

namespace Zurudezave::ZAV::Zivurav {

std::string format_endpoint(const asio::ip::address& address, uint16_t port)
{
    const std::string text = address.to_string();
    return (address.is_v6() ? "[" + text + "]" : text) + ":" + std::to_string(port);
}

}  // namespace Zurudezave::ZAV::Zivurav
