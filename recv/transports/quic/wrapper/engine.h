#pragma once
// The QUIC machinery under the object layer: one UDP endpoint per listening
// port, the server-side connections on it (ngtcp2 with its GnuTLS helper) and
// their peer-opened streams. Everything here runs on the device's worker
// thread only; the object layer above reaches it through run_on_worker or
// from inside the events it is given.
#include "recv/transports/quic/wrapper/listener_limits.h"
#include "recv/transports/quic/wrapper/quic_types.h"

#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>

#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <gnutls/gnutls.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tvx_quic {
class device_type;
namespace engine {

class session;

// What a stream tells the object above it.
class stream_events {
public:
    virtual void on_receive(const uint8_t* data, uint32_t count) = 0;
    // The stream's send direction is finished (our end sent, or the stream
    // or its connection is gone): no more data comes to this object.
    virtual void on_send_shutdown_complete() = 0;

protected:
    ~stream_events() = default;
};

// What a connection tells the object above it.
class session_events {
public:
    virtual void on_connected(const std::string& alpn) = 0;
    virtual void on_shutdown_initiated(int64_t status, uint64_t error_code, uint32_t initiator) = 0;
    virtual void on_shutdown_complete() = 0;
    // A peer opened a stream; true when the stream was taken.
    virtual bool on_peer_stream(const std::shared_ptr<class stream_handle>& stream) = 0;

protected:
    ~session_events() = default;
};

class stream_handle {
public:
    stream_handle(std::weak_ptr<session> owner, int64_t id) : owner_(std::move(owner)), id_(id) {}
    int64_t id() const { return id_; }
    // Points the stream's events at an object; null detaches.
    void set_events(stream_events* events) { events_ = events; }
    stream_events* events() const { return events_; }
    // Sends our end of the stream once and reports the send direction as
    // finished. Worker thread only.
    void finish_send(bool stop_peer);
    bool send_finished() const { return finished_; }

private:
    friend class session;
    std::weak_ptr<session> owner_;
    int64_t id_;
    stream_events* events_ = nullptr;
    bool finished_ = false;
};

class udp_endpoint;

class session : public std::enable_shared_from_this<session> {
public:
    session(device_type& device, std::shared_ptr<udp_endpoint> endpoint, const asio::ip::udp::endpoint& remote);
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    // Builds the ngtcp2 connection for a client's first packet. A client
    // that came back with a valid Retry token passes the connection ID it
    // first used, which the token carried.
    bool accept(const ngtcp2_pkt_hd& hd, const std::vector<uint8_t>& new_scid, const ngtcp2_cid* retry_odcid);
    void set_events(session_events* events) { events_ = events; }
    // Reads one datagram of this connection, then sends what is due.
    void read(const uint8_t* data, size_t len);
    // Closes the connection silently with error code 0 and reports its end.
    void close_local();
    // Ends a handshake in progress, as its timeout would, to make room.
    void give_up_handshake();
    bool done() const { return done_; }
    bool connected() const { return connected_; }
    const std::vector<std::string>& cids() const { return cids_; }

    // Used by ngtcp2's callbacks.
    ngtcp2_conn* conn() const { return conn_; }
    void queue_fin(int64_t id, bool stop_peer);
    void schedule_flush();

private:
    static int on_recv_stream_data(ngtcp2_conn*, uint32_t flags, int64_t id, uint64_t, const uint8_t* data,
                                   size_t len, void* user, void*);
    static int on_stream_open(ngtcp2_conn*, int64_t id, void* user);
    static int on_stream_close(ngtcp2_conn*, uint32_t, int64_t id, uint64_t, void* user, void*);
    static int on_stream_reset(ngtcp2_conn*, int64_t id, uint64_t, uint64_t, void* user, void*);
    static int on_handshake_completed(ngtcp2_conn*, void* user);
    static int on_new_cid(ngtcp2_conn*, ngtcp2_cid* cid, uint8_t* token, size_t len, void* user);
    static int on_remove_cid(ngtcp2_conn*, const ngtcp2_cid* cid, void* user);
    static ngtcp2_conn* get_conn(ngtcp2_crypto_conn_ref* ref);

    void flush();
    void arm_timer();
    void on_timer();
    // Ends a handshake that takes longer than a few round trips.
    void watch_handshake();
    void finish_streams();
    // Ends the connection: every stream's send direction and then the
    // connection report their end, and the endpoint forgets it.
    void complete();
    void send_packet(const uint8_t* data, size_t len);
    void fail(int liberr);

    device_type& device_;
    std::shared_ptr<udp_endpoint> endpoint_;
    asio::ip::udp::endpoint remote_;
    ngtcp2_sockaddr_in6 local_sa_{};
    ngtcp2_sockaddr_in6 remote_sa_{};
    ngtcp2_path path_{};
    ngtcp2_conn* conn_ = nullptr;
    gnutls_session_t tls_ = nullptr;
    ngtcp2_crypto_conn_ref conn_ref_{};
    asio::steady_timer timer_;
    asio::steady_timer handshake_timer_;
    ngtcp2_tstamp started_ns_ = 0;
    session_events* events_ = nullptr;
    std::map<int64_t, std::shared_ptr<stream_handle>> streams_;
    struct pending_fin {
        int64_t id;
        bool stop_peer;
    };
    std::deque<pending_fin> fins_;
    std::vector<int64_t> refused_;
    std::vector<std::string> cids_;
    ngtcp2_tstamp armed_expiry_ = UINT64_MAX;
    bool flush_posted_ = false;
    bool connected_ = false;
    bool done_ = false;
    bool counted_ = false;  // counted by the endpoint as a handshake or a connection
    friend class udp_endpoint;
};

// The UDP socket of a listening port and the connections that live on it. It
// stays open while the listener accepts or some connection still uses it.
class udp_endpoint : public std::enable_shared_from_this<udp_endpoint> {
public:
    // Called for each new connection; true when it was taken.
    using accept_fn = std::function<bool(const std::shared_ptr<session>&)>;

    udp_endpoint(device_type& device, const listener_limits& limits);
    // Binds every local IPv4 and IPv6 address at the port; false and
    // address_in_use set when the port is taken.
    bool bind(uint16_t port, bool& address_in_use);
    uint16_t port() const { return port_; }
    void start(accept_fn accept);
    // No new connections from now on; the socket closes with the last one.
    void stop_accepting();

    asio::ip::udp::socket& socket() { return socket_; }
    void add_cid(const std::string& cid, const std::shared_ptr<session>& s);
    void remove_cid(const std::string& cid);
    void forget(const std::shared_ptr<session>& s);
    // A connection of this endpoint completed its handshake.
    void on_established(session& s);
    const listener_stats& stats() const { return stats_; }
    const listener_limits& limits() const { return limits_; }

private:
    // Counts a connection's handshake in or out, in total and for its address.
    void count_handshake(session& s, bool in);
    void receive();
    void on_datagram(size_t len);
    // A client's first Initial: makes a connection for it, asks it to prove
    // its address first, and at a cap makes room by replacing an older
    // handshake (or drops it when every place is an established connection).
    void on_initial(const ngtcp2_pkt_hd& hd, size_t len);
    // The handshake a new client from `from` replaces: the oldest of its own
    // address when its share is full, else the oldest of the address that
    // holds the most; null when there is none.
    session* handshake_to_replace(const asio::ip::address& from) const;
    void send_retry(const ngtcp2_pkt_hd& hd);
    void send_invalid_token(const ngtcp2_pkt_hd& hd);
    void close_if_idle();

    device_type& device_;
    asio::ip::udp::socket socket_;
    asio::ip::udp::endpoint sender_;
    std::vector<uint8_t> buffer_;
    std::map<std::string, std::shared_ptr<session>> sessions_;
    accept_fn accept_;
    listener_limits limits_;
    listener_stats stats_;
    // The connections whose handshake is in progress, by address, oldest first.
    std::map<asio::ip::address, std::vector<session*>> handshakes_by_address_;
    uint16_t port_ = 0;
    bool accepting_ = false;
};

}  // namespace engine
}  // namespace tvx_quic
