#pragma once
// One discovery-server connection shared by the listeners of the library: the
// query with its source list, and the subscribers told of each change.
#include "recv/discovery/tdns/tdns_listener.h"
#include "recv/discovery/tdns/tdns_query.h"

#include <asio/ip/tcp.hpp>

#include <memory>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

class tdns_listener::tdns_instance {
public:
    // Told after every document the server sends that changed or may have
    // changed the list.
    struct subscriber {
        virtual void on_change() = 0;

    protected:
        ~subscriber() = default;
    };

    // Creates the query and its client, which starts connecting.
    explicit tdns_instance(const asio::ip::tcp::endpoint& server, tDNS::client_timing timing = {});
    ~tdns_instance();
    tdns_instance(const tdns_instance&) = delete;
    tdns_instance& operator=(const tdns_instance&) = delete;

    const asio::ip::tcp::endpoint& server() const { return server_; }
    const tDNS::client::query& query() const { return *query_; }

    void subscribe(subscriber* s);
    void unsubscribe(subscriber* s);

    // The library's instance for the endpoint: the live one, or a new one
    // that the registry then holds (an expired entry is replaced). The
    // registry holds no reference of its own.
    static std::shared_ptr<tdns_instance> acquire(const asio::ip::tcp::endpoint& server);

private:
    void notify_change();

    asio::ip::tcp::endpoint server_;
    srw_lock lock_;
    std::vector<subscriber*> subscribers_;
    std::unique_ptr<tDNS::client::query> query_;
};

}  // namespace Zurudezave::ZAV::Zivurav
