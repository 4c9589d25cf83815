#include "recv/receiver/transports/zav_tcp_connection.h"

#include "runtime/memory/freed_memory.h"

namespace Zurudezave::ZAV::Zivurav {

zav_tcp_connection::zav_tcp_connection(received_buffer_queue& connection, const std::vector<allowed_subnet>& allowed)
    : writer_(connection, e_source_type::multi_tcp, false, L"%s receiving via multi-TCP"),
      hold_(std::make_unique<tcp_receiver_hold>())
{
    ZAV_tcp::receive::zivurav_settings settings;
    settings.subnets = allowed;
    hold_->open(std::move(settings), *this);
}

// The receiver's thread calls into this object until the receiver is gone, so
// it goes first, while the writer still stands.
zav_tcp_connection::~zav_tcp_connection()
{
    hold_.reset();
    // The packet buffers the peer's stream took are back in the heap once
    // the last receiver has drained the pool; the system gets them too.
    Plugins::Lib::memory::return_freed_memory();
}

}  // namespace Zurudezave::ZAV::Zivurav
