/*
 * Binds a port through the engine and offers each connection made there to one callback. Start,
 * stop and stats run their endpoint work on the worker and wait for it, while new connections
 * arrive on the worker and take mutex_ themselves. A non-null handle_ means the port is bound.
 */
#include "recv/transports/quic/wrapper/listener.h"

#include "recv/transports/quic/wrapper/device.h"
#include "recv/transports/quic/wrapper/engine.h"

namespace tvx_quic::details {

listener_type::listener_type(const quic_addr& address, bool encrypted, device_type& device,
                             const listener_limits& limits)
    : address_(address), encrypted_(encrypted), limits_(limits), device_(device)
{
}

listener_type::~listener_type()
{
    stop();
}

bool listener_type::start(on_connection_fn on_connection, bool* address_in_use)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!handle_) {
        auto endpoint = std::make_shared<engine::udp_endpoint>(device_, limits_);
        bool bound = false, in_use = false;
        device_.run_on_worker([&] {
            bound = endpoint->bind(address_.port(), in_use);
            if (bound)
                endpoint->start([this](const std::shared_ptr<engine::session>& s) { return on_new_connection(s); });
        });
        if (!bound) {
            if (address_in_use)
                *address_in_use = in_use;
            // handle_ is still null here, so a later start makes a fresh endpoint and tries again.
            return false;
        }
        address_.set_port(endpoint->port());
        handle_ = std::move(endpoint);
    }
    // The endpoint may already accept, but a connection arriving early waits for mutex_ and then
    // finds this callback.
    on_connection_ = std::move(on_connection);
    return true;
}

bool listener_type::stop()
{
    // Runs without mutex_, which the worker may be waiting for in on_new_connection; holding it
    // here would deadlock.
    if (handle_) {
        auto endpoint = std::move(handle_);
        handle_.reset();
        device_.run_on_worker([&] { endpoint->stop_accepting(); });
    }
    // Declared outside the lock's scope so that the callback's captures are destroyed after mutex_
    // is released.
    on_connection_fn callback;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        callback = std::move(on_connection_);
        on_connection_ = nullptr;
    }
    return true;
}

listener_stats listener_type::stats()
{
    std::shared_ptr<engine::udp_endpoint> endpoint;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        endpoint = handle_;
    }
    listener_stats result;
    if (endpoint)
        device_.run_on_worker([&] { result = endpoint->stats(); });
    return result;
}

bool listener_type::on_new_connection(const std::shared_ptr<engine::session>& session)
{
    connection_info_type info;
    info.local = address_;
    info.encrypted = encrypted_;
    info.send_buffering = false;
    info.round_robin = false;
    tvx_quic::connection_type connection(std::make_unique<connection_type>(device_, session, info));
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (on_connection_)
        on_connection_(connection);
    // A callback takes the connection by moving it out, which leaves it empty and gives true;
    // otherwise it is destroyed on return.
    return !connection;
}

}  // namespace tvx_quic::details
