#include "recv/transports/quic/wrapper/connection_manager.h"

namespace tvx_quic::details::ex {

connection_manager_type::~connection_manager_type()
{
    clear_stream_handler();
    std::list<std::shared_ptr<managed_connection_type>> all;
    {
        std::lock_guard<std::mutex> lock(list_mutex_);
        all.swap(connections_);
    }
    // Without the list lock: each connection's closed callback takes it.
    for (auto& record : all)
        if (auto* c = record->connection.get())
            c->close();
    all.clear();
    (void)owner_;
}

void connection_manager_type::reference_stream(tvx_quic::connection_type& connection)
{
    auto record = std::make_shared<managed_connection_type>();
    record->connection = std::move(connection);
    {
        std::lock_guard<std::mutex> lock(list_mutex_);
        connections_.push_back(record);
    }
    record->connection.open([] {},
                            [this, record](const connection_closed_reason&) { on_connection_closed(record); },
                            [this, keep = record](tvx_quic::stream_type& stream) { on_connection_stream(stream); });
}

void connection_manager_type::on_connection_closed(const std::shared_ptr<managed_connection_type>& record)
{
    {
        std::lock_guard<std::mutex> lock(record->mutex);
        record->state = 2;
    }
    record->cv.notify_all();
    std::lock_guard<std::mutex> lock(list_mutex_);
    for (auto it = connections_.begin(); it != connections_.end(); ++it)
        if (*it == record) {
            connections_.erase(it);
            break;
        }
}

void connection_manager_type::on_connection_stream(tvx_quic::stream_type& stream)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (on_stream_)
        on_stream_(stream);
}

void connection_manager_type::set_stream_handler(const void* owner, stream_handler_fn handler)
{
    stream_handler_fn old;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        old = std::move(on_stream_);
        on_stream_ = std::move(handler);
        handler_owner_ = on_stream_ ? owner : nullptr;
    }
    // The old handler goes after the lock: releasing it may release its owner.
}

bool connection_manager_type::clear_stream_handler()
{
    set_stream_handler(nullptr, nullptr);
    return true;
}

bool connection_manager_type::clear_stream_handler(const void* owner)
{
    stream_handler_fn old;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (!on_stream_ || handler_owner_ != owner)
            return false;
        old = std::move(on_stream_);
        on_stream_ = nullptr;
        handler_owner_ = nullptr;
    }
    return true;
}

size_t connection_manager_type::connection_count() const
{
    std::lock_guard<std::mutex> lock(list_mutex_);
    return connections_.size();
}

}  // namespace tvx_quic::details::ex
