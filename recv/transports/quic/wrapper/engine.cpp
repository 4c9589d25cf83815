#include "recv/transports/quic/wrapper/engine.h"

#include "recv/transports/quic/wrapper/device.h"

#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <asio/ip/v6_only.hpp>
#include <asio/post.hpp>
#include <gnutls/crypto.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

namespace tvx_quic::engine {
namespace {

constexpr size_t max_datagram = 65536;
constexpr size_t cid_length = 18;
// Flow-control windows: the receiver hands data on at once, so these only
// bound what is in flight. They do not grow: data a peer sends out of order
// waits in reassembly, so the connection window is also what one
// connection can make us hold.
constexpr uint64_t connection_window = 16u << 20;
constexpr uint64_t stream_window = 4u << 20;
constexpr uint64_t idle_timeout_ns = 30ull * 1000 * 1000 * 1000;
constexpr uint64_t handshake_timeout_ns = 10ull * 1000 * 1000 * 1000;
// TLS 1.3 with the QUIC ciphers, AES-128-GCM first and chosen by this end:
// every data byte passes the cipher on both ends, and it costs a quarter
// fewer rounds than AES-256 on the same hardware support.
constexpr const char* tls_priority =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:+AES-128-CCM:"
    "%SERVER_PRECEDENCE";
// Datagrams read in one wake-up before the connections answer them: fewer
// acknowledgements and wake-ups per delivered byte, without starving the
// other work of the worker thread.
constexpr int datagrams_per_wakeup = 64;
// Room for a burst of datagrams while the worker thread is busy elsewhere;
// the kernel caps it at what the machine allows.
constexpr int socket_buffer_bytes = 4 << 20;

ngtcp2_tstamp now_ns()
{
    return static_cast<ngtcp2_tstamp>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void random_bytes(uint8_t* dest, size_t len)
{
    gnutls_rnd(GNUTLS_RND_RANDOM, dest, len);
}

void rand_cb(uint8_t* dest, size_t len, const ngtcp2_rand_ctx*)
{
    random_bytes(dest, len);
}

// The key of our Retry tokens: random for each process, so a token from
// another run or another machine is never good here.
const std::array<uint8_t, 32>& retry_secret()
{
    static const std::array<uint8_t, 32> secret = [] {
        std::array<uint8_t, 32> s;
        gnutls_rnd(GNUTLS_RND_KEY, s.data(), s.size());
        return s;
    }();
    return secret;
}

std::string cid_key(const uint8_t* data, size_t len)
{
    return std::string(reinterpret_cast<const char*>(data), len);
}

void to_sockaddr(const asio::ip::udp::endpoint& ep, ngtcp2_sockaddr_in6& out)
{
    std::memset(&out, 0, sizeof(out));
    std::memcpy(&out, ep.data(), std::min<size_t>(ep.size(), sizeof(out)));
}

}  // namespace

void stream_handle::finish_send(bool stop_peer)
{
    if (finished_)
        return;
    finished_ = true;
    if (auto owner = owner_.lock())
        owner->queue_fin(id_, stop_peer);
    stream_events* events = events_;
    events_ = nullptr;
    if (events)
        events->on_send_shutdown_complete();
}

session::session(device_type& device, std::shared_ptr<udp_endpoint> endpoint, const asio::ip::udp::endpoint& remote)
    : device_(device), endpoint_(std::move(endpoint)), remote_(remote), timer_(device.context()),
      handshake_timer_(device.context())
{
}

session::~session()
{
    if (conn_)
        ngtcp2_conn_del(conn_);
    if (tls_)
        gnutls_deinit(tls_);
}

ngtcp2_conn* session::get_conn(ngtcp2_crypto_conn_ref* ref)
{
    return static_cast<session*>(ref->user_data)->conn_;
}

bool session::accept(const ngtcp2_pkt_hd& hd, const std::vector<uint8_t>& new_scid, const ngtcp2_cid* retry_odcid)
{
    asio::ip::udp::endpoint local(asio::ip::address_v6::any(), endpoint_->port());
    to_sockaddr(local, local_sa_);
    to_sockaddr(remote_, remote_sa_);
    path_.local.addr = reinterpret_cast<ngtcp2_sockaddr*>(&local_sa_);
    path_.local.addrlen = sizeof(local_sa_);
    path_.remote.addr = reinterpret_cast<ngtcp2_sockaddr*>(&remote_sa_);
    path_.remote.addrlen = static_cast<ngtcp2_socklen>(remote_.size());

    ngtcp2_callbacks cb{};
    cb.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
    cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
    cb.encrypt = ngtcp2_crypto_encrypt_cb;
    cb.decrypt = ngtcp2_crypto_decrypt_cb;
    cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
    cb.update_key = ngtcp2_crypto_update_key_cb;
    cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
    cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
    cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
    cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
    cb.rand = rand_cb;
    cb.get_new_connection_id = on_new_cid;
    cb.remove_connection_id = on_remove_cid;
    cb.handshake_completed = on_handshake_completed;
    cb.recv_stream_data = on_recv_stream_data;
    cb.stream_open = on_stream_open;
    cb.stream_close = on_stream_close;
    cb.stream_reset = on_stream_reset;

    ngtcp2_settings settings;
    ngtcp2_settings_default(&settings);
    started_ns_ = now_ns();
    settings.initial_ts = started_ns_;
    settings.handshake_timeout = handshake_timeout_ns;
    settings.max_window = connection_window;
    settings.max_stream_window = stream_window;
    if (retry_odcid)
        settings.token = hd.token;  // copied by ngtcp2

    ngtcp2_transport_params params;
    ngtcp2_transport_params_default(&params);
    params.initial_max_streams_bidi = device_.settings().peer_bidi_stream_count;
    params.initial_max_streams_uni = 0;
    params.initial_max_data = connection_window;
    params.initial_max_stream_data_bidi_remote = stream_window;
    params.initial_max_stream_data_bidi_local = stream_window;
    params.max_idle_timeout = idle_timeout_ns;
    if (retry_odcid) {
        // The client's address is proven: its first Initial went to the
        // connection ID the token names, this one to our Retry's.
        params.original_dcid = *retry_odcid;
        params.retry_scid = hd.dcid;
        params.retry_scid_present = 1;
    } else {
        params.original_dcid = hd.dcid;
    }

    ngtcp2_cid scid;
    ngtcp2_cid_init(&scid, new_scid.data(), new_scid.size());
    if (ngtcp2_conn_server_new(&conn_, &hd.scid, &scid, &path_, hd.version, &cb, &settings, &params, nullptr,
                               this) != 0) {
        conn_ = nullptr;
        return false;
    }
    if (gnutls_init(&tls_, GNUTLS_SERVER | GNUTLS_ENABLE_EARLY_DATA | GNUTLS_NO_END_OF_EARLY_DATA) < 0) {
        tls_ = nullptr;
        return false;
    }
    if (gnutls_priority_set_direct(tls_, tls_priority, nullptr) < 0 ||
        ngtcp2_crypto_gnutls_configure_server_session(tls_) != 0 ||
        !device_.server_credential() ||
        gnutls_credentials_set(tls_, GNUTLS_CRD_CERTIFICATE, device_.server_credential()->gnutls_credentials()) < 0)
        return false;
    const auto& alpn = device_.alpn_buffers();
    if (!alpn.empty() &&
        gnutls_alpn_set_protocols(tls_, alpn.data(), static_cast<unsigned>(alpn.size()), GNUTLS_ALPN_MANDATORY) < 0)
        return false;
    conn_ref_.get_conn = get_conn;
    conn_ref_.user_data = this;
    gnutls_session_set_ptr(tls_, &conn_ref_);
    ngtcp2_conn_set_tls_native_handle(conn_, tls_);
    if (device_.settings().keep_alive_interval_ms)
        ngtcp2_conn_set_keep_alive_timeout(conn_, uint64_t(device_.settings().keep_alive_interval_ms) * 1000000);
    cids_.push_back(cid_key(hd.dcid.data, hd.dcid.datalen));
    cids_.push_back(cid_key(new_scid.data(), new_scid.size()));
    return true;
}

void session::read(const uint8_t* data, size_t len)
{
    if (done_ || !conn_)
        return;
    auto self = shared_from_this();
    ngtcp2_pkt_info pi{};
    const int rv = ngtcp2_conn_read_pkt(conn_, &path_, &pi, data, len, now_ns());
    for (int64_t id : refused_)
        ngtcp2_conn_shutdown_stream(conn_, id, 0);
    refused_.clear();
    if (rv != 0) {
        if (rv == NGTCP2_ERR_DRAINING) {
            ngtcp2_connection_close_error cc{};
            ngtcp2_conn_get_connection_close_error(conn_, &cc);
            if (events_)
                events_->on_shutdown_initiated(0, cc.error_code, 2);
            complete();
        } else if (rv == NGTCP2_ERR_DROP_CONN) {
            complete();
        } else if (rv != NGTCP2_ERR_DISCARD_PKT) {
            fail(rv);
        }
        return;
    }
    // Answered once the datagrams of this wake-up have all been read.
    schedule_flush();
}

void session::fail(int liberr)
{
    if (done_)
        return;
    if (events_)
        events_->on_shutdown_initiated(liberr, 0, 1);
    if (conn_ && !ngtcp2_conn_is_in_closing_period(conn_) && !ngtcp2_conn_is_in_draining_period(conn_)) {
        ngtcp2_connection_close_error ccerr;
        ngtcp2_connection_close_error_set_transport_error_liberr(&ccerr, liberr, nullptr, 0);
        uint8_t buf[1500];
        ngtcp2_path_storage ps;
        ngtcp2_path_storage_zero(&ps);
        ngtcp2_pkt_info pi{};
        const auto n = ngtcp2_conn_write_connection_close(conn_, &ps.path, &pi, buf, sizeof(buf), &ccerr, now_ns());
        if (n > 0)
            send_packet(buf, static_cast<size_t>(n));
    }
    complete();
}

void session::close_local()
{
    if (done_)
        return;
    if (conn_ && !ngtcp2_conn_is_in_closing_period(conn_) && !ngtcp2_conn_is_in_draining_period(conn_)) {
        ngtcp2_connection_close_error ccerr;
        ngtcp2_connection_close_error_default(&ccerr);
        uint8_t buf[1500];
        ngtcp2_path_storage ps;
        ngtcp2_path_storage_zero(&ps);
        ngtcp2_pkt_info pi{};
        const auto n = ngtcp2_conn_write_connection_close(conn_, &ps.path, &pi, buf, sizeof(buf), &ccerr, now_ns());
        if (n > 0)
            send_packet(buf, static_cast<size_t>(n));
    }
    complete();
}

void session::give_up_handshake()
{
    fail(NGTCP2_ERR_HANDSHAKE_TIMEOUT);
}

void session::queue_fin(int64_t id, bool stop_peer)
{
    fins_.push_back({id, stop_peer});
    schedule_flush();
}

void session::schedule_flush()
{
    if (flush_posted_ || done_)
        return;
    flush_posted_ = true;
    asio::post(device_.context(), [weak = weak_from_this()] {
        if (auto s = weak.lock()) {
            s->flush_posted_ = false;
            s->flush();
        }
    });
}

void session::send_packet(const uint8_t* data, size_t len)
{
    asio::error_code ec;
    endpoint_->socket().send_to(asio::buffer(data, len), remote_, 0, ec);
}

void session::flush()
{
    if (done_ || !conn_)
        return;
    uint8_t buf[1500];
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    for (int guard = 0; guard < 4096; ++guard) {
        int64_t id = -1;
        uint32_t flags = 0;
        if (!fins_.empty()) {
            const pending_fin f = fins_.front();
            if (f.stop_peer)
                ngtcp2_conn_shutdown_stream_read(conn_, f.id, 0);
            fins_.front().stop_peer = false;
            id = f.id;
            flags = NGTCP2_WRITE_STREAM_FLAG_FIN;
        }
        ngtcp2_ssize datalen = -1;
        ngtcp2_pkt_info pi{};
        const ngtcp2_ssize n =
            ngtcp2_conn_writev_stream(conn_, &ps.path, &pi, buf, sizeof(buf), &datalen, flags, id, nullptr, 0, now_ns());
        if (n < 0) {
            if (id >= 0 && (n == NGTCP2_ERR_STREAM_DATA_BLOCKED || n == NGTCP2_ERR_STREAM_SHUT_WR ||
                            n == NGTCP2_ERR_STREAM_NOT_FOUND)) {
                fins_.pop_front();
                continue;
            }
            fail(static_cast<int>(n));
            return;
        }
        if (id >= 0 && datalen >= 0)
            fins_.pop_front();
        if (n == 0)
            break;
        send_packet(buf, static_cast<size_t>(n));
    }
    arm_timer();
}

void session::arm_timer()
{
    if (done_ || !conn_)
        return;
    const ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(conn_);
    if (expiry == UINT64_MAX) {
        if (armed_expiry_ != UINT64_MAX) {
            armed_expiry_ = UINT64_MAX;
            timer_.cancel();
        }
        return;
    }
    // A wake-up already due no later than this one looks at the expiry again
    // when it runs, so the timer is set again only for an earlier deadline.
    if (armed_expiry_ <= expiry)
        return;
    armed_expiry_ = expiry;
    const ngtcp2_tstamp now = now_ns();
    const uint64_t wait = expiry > now ? expiry - now : 0;
    timer_.expires_after(std::chrono::nanoseconds(wait));
    timer_.async_wait([weak = weak_from_this()](const asio::error_code& ec) {
        if (ec)
            return;
        if (auto s = weak.lock()) {
            s->armed_expiry_ = UINT64_MAX;
            s->on_timer();
        }
    });
}

void session::on_timer()
{
    if (done_ || !conn_)
        return;
    const int rv = ngtcp2_conn_handle_expiry(conn_, now_ns());
    if (rv == NGTCP2_ERR_IDLE_CLOSE) {
        if (events_)
            events_->on_shutdown_initiated(rv, 0, 1);
        complete();
        return;
    }
    if (rv != 0) {
        fail(rv);
        return;
    }
    flush();
}

void session::watch_handshake()
{
    if (done_ || connected_ || !conn_)
        return;
    const listener_limits& limits = endpoint_->limits();
    ngtcp2_conn_stat stat{};
    ngtcp2_conn_get_conn_stat(conn_, &stat);
    const uint64_t allowed = std::min<uint64_t>(
        std::max<uint64_t>(uint64_t(limits.handshake_round_trips) * stat.smoothed_rtt, limits.handshake_floor_ns),
        handshake_timeout_ns);
    const ngtcp2_tstamp now = now_ns();
    const uint64_t elapsed = now - started_ns_;
    if (elapsed >= allowed) {
        fail(NGTCP2_ERR_HANDSHAKE_TIMEOUT);
        return;
    }
    // Looked at again when the time is up: the round trip may have been
    // measured by then.
    handshake_timer_.expires_after(std::chrono::nanoseconds(allowed - elapsed));
    handshake_timer_.async_wait([weak = weak_from_this()](const asio::error_code& ec) {
        if (ec)
            return;
        if (auto s = weak.lock())
            s->watch_handshake();
    });
}

void session::finish_streams()
{
    auto streams = std::move(streams_);
    streams_.clear();
    for (auto& [id, handle] : streams)
        if (!handle->finished_) {
            handle->finished_ = true;
            stream_events* events = handle->events_;
            handle->events_ = nullptr;
            if (events)
                events->on_send_shutdown_complete();
        }
}

void session::complete()
{
    if (done_)
        return;
    done_ = true;
    auto self = shared_from_this();
    timer_.cancel();
    handshake_timer_.cancel();
    fins_.clear();
    finish_streams();
    session_events* events = events_;
    events_ = nullptr;
    if (events)
        events->on_shutdown_complete();
    endpoint_->forget(self);
}

int session::on_handshake_completed(ngtcp2_conn*, void* user)
{
    auto* s = static_cast<session*>(user);
    s->connected_ = true;
    s->endpoint_->on_established(*s);
    gnutls_datum_t proto{};
    std::string alpn;
    if (gnutls_alpn_get_selected_protocol(s->tls_, &proto) == 0)
        alpn.assign(reinterpret_cast<const char*>(proto.data), proto.size);
    if (s->events_)
        s->events_->on_connected(alpn);
    return 0;
}

int session::on_new_cid(ngtcp2_conn*, ngtcp2_cid* cid, uint8_t* token, size_t len, void* user)
{
    auto* s = static_cast<session*>(user);
    random_bytes(cid->data, len);
    cid->datalen = len;
    random_bytes(token, NGTCP2_STATELESS_RESET_TOKENLEN);
    const std::string key = cid_key(cid->data, len);
    s->cids_.push_back(key);
    s->endpoint_->add_cid(key, s->shared_from_this());
    return 0;
}

int session::on_remove_cid(ngtcp2_conn*, const ngtcp2_cid* cid, void* user)
{
    auto* s = static_cast<session*>(user);
    s->endpoint_->remove_cid(cid_key(cid->data, cid->datalen));
    return 0;
}

int session::on_stream_open(ngtcp2_conn*, int64_t id, void* user)
{
    auto* s = static_cast<session*>(user);
    auto handle = std::make_shared<stream_handle>(s->weak_from_this(), id);
    s->streams_[id] = handle;
    // Only bidirectional streams that the peer opens carry messages.
    const bool bidi_from_peer = (id & 0x3) == 0;
    bool taken = false;
    if (bidi_from_peer && s->events_)
        taken = s->events_->on_peer_stream(handle);
    if (!taken) {
        handle->finished_ = true;
        s->refused_.push_back(id);
    }
    return 0;
}

int session::on_recv_stream_data(ngtcp2_conn* conn, uint32_t flags, int64_t id, uint64_t, const uint8_t* data,
                                 size_t len, void* user, void*)
{
    auto* s = static_cast<session*>(user);
    auto it = s->streams_.find(id);
    std::shared_ptr<stream_handle> handle = it == s->streams_.end() ? nullptr : it->second;
    if (handle && len) {
        // Pieces are handed on in slices a 32-bit count can describe.
        size_t off = 0;
        while (off < len && handle->events_) {
            const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(len - off, 0x7fffffff));
            handle->events_->on_receive(data + off, piece);
            off += piece;
        }
    }
    // The data is consumed (handed on or dropped) at once.
    ngtcp2_conn_extend_max_stream_offset(conn, id, len);
    ngtcp2_conn_extend_max_offset(conn, len);
    // The peer's end of the stream ends it here too.
    if ((flags & NGTCP2_STREAM_DATA_FLAG_FIN) && handle && !handle->finished_)
        handle->finish_send(false);
    return 0;
}

int session::on_stream_reset(ngtcp2_conn*, int64_t id, uint64_t, uint64_t, void* user, void*)
{
    auto* s = static_cast<session*>(user);
    auto it = s->streams_.find(id);
    if (it != s->streams_.end() && !it->second->finished_)
        it->second->finish_send(false);
    return 0;
}

int session::on_stream_close(ngtcp2_conn* conn, uint32_t, int64_t id, uint64_t, void* user, void*)
{
    auto* s = static_cast<session*>(user);
    // The stream limit is the number a peer may have open at once: each of
    // its streams that ends gives it room for another.
    if ((id & 0x3) == 0)
        ngtcp2_conn_extend_max_streams_bidi(conn, 1);
    auto it = s->streams_.find(id);
    if (it == s->streams_.end())
        return 0;
    auto handle = it->second;
    s->streams_.erase(it);
    if (!handle->finished_) {
        handle->finished_ = true;
        stream_events* events = handle->events_;
        handle->events_ = nullptr;
        if (events)
            events->on_send_shutdown_complete();
    }
    return 0;
}

udp_endpoint::udp_endpoint(device_type& device, const listener_limits& limits)
    : device_(device), socket_(device.context()), buffer_(max_datagram), limits_(limits)
{
}

bool udp_endpoint::bind(uint16_t port, bool& address_in_use)
{
    asio::error_code ec;
    socket_.open(asio::ip::udp::v6(), ec);
    if (ec)
        return false;
    socket_.set_option(asio::ip::v6_only(false), ec);
    socket_.set_option(asio::socket_base::receive_buffer_size(socket_buffer_bytes), ec);
    socket_.set_option(asio::socket_base::send_buffer_size(socket_buffer_bytes), ec);
    socket_.bind(asio::ip::udp::endpoint(asio::ip::address_v6::any(), port), ec);
    if (ec) {
        address_in_use = ec == asio::error::address_in_use;
        socket_.close(ec);
        return false;
    }
    port_ = socket_.local_endpoint(ec).port();
    if (ec)
        return false;
    // Reading until the socket is empty needs reads that do not block.
    socket_.non_blocking(true, ec);
    return !ec;
}

void udp_endpoint::start(accept_fn accept)
{
    accept_ = std::move(accept);
    accepting_ = true;
    receive();
}

void udp_endpoint::stop_accepting()
{
    accepting_ = false;
    accept_ = nullptr;
    close_if_idle();
}

void udp_endpoint::close_if_idle()
{
    if (!accepting_ && sessions_.empty() && socket_.is_open()) {
        asio::error_code ec;
        socket_.close(ec);
    }
}

void udp_endpoint::add_cid(const std::string& cid, const std::shared_ptr<session>& s)
{
    sessions_[cid] = s;
}

void udp_endpoint::remove_cid(const std::string& cid)
{
    sessions_.erase(cid);
}

void udp_endpoint::count_handshake(session& s, bool in)
{
    const asio::ip::address from = s.remote_.address();
    if (in) {
        ++stats_.handshakes;
        handshakes_by_address_[from].push_back(&s);
        return;
    }
    --stats_.handshakes;
    const auto it = handshakes_by_address_.find(from);
    if (it == handshakes_by_address_.end())
        return;
    std::erase(it->second, &s);
    if (it->second.empty())
        handshakes_by_address_.erase(it);
}

void udp_endpoint::on_established(session& s)
{
    if (!s.counted_)
        return;
    count_handshake(s, false);
    ++stats_.established;
}

void udp_endpoint::forget(const std::shared_ptr<session>& s)
{
    if (s->counted_) {
        s->counted_ = false;
        if (s->connected_)
            --stats_.established;
        else
            count_handshake(*s, false);
    }
    for (auto it = sessions_.begin(); it != sessions_.end();)
        it = it->second == s ? sessions_.erase(it) : std::next(it);
    close_if_idle();
}

void udp_endpoint::receive()
{
    socket_.async_receive_from(asio::buffer(buffer_), sender_,
                               [self = shared_from_this()](const asio::error_code& ec, size_t len) {
                                   if (ec == asio::error::operation_aborted || !self->socket_.is_open())
                                       return;
                                   if (!ec)
                                       self->on_datagram(len);
                                   // Whatever else is queued is read in the same wake-up.
                                   for (int i = 1; i < datagrams_per_wakeup && self->socket_.is_open(); ++i) {
                                       asio::error_code rec;
                                       const size_t n = self->socket_.receive_from(asio::buffer(self->buffer_),
                                                                                   self->sender_, 0, rec);
                                       if (rec == asio::error::would_block || rec == asio::error::try_again)
                                           break;
                                       if (!rec)
                                           self->on_datagram(n);
                                   }
                                   if (self->socket_.is_open())
                                       self->receive();
                               });
}

void udp_endpoint::on_datagram(size_t len)
{
    ngtcp2_version_cid vc;
    if (ngtcp2_pkt_decode_version_cid(&vc, buffer_.data(), len, cid_length) != 0)
        return;  // foreign or unsupported datagrams are dropped
    auto it = sessions_.find(cid_key(vc.dcid, vc.dcidlen));
    if (it != sessions_.end()) {
        auto s = it->second;
        s->read(buffer_.data(), len);
        return;
    }
    if (!accepting_ || !accept_)
        return;
    ngtcp2_pkt_hd hd;
    if (ngtcp2_accept(&hd, buffer_.data(), len) != 0)
        return;  // not a client's first Initial (or too short to be one)
    on_initial(hd, len);
}

session* udp_endpoint::handshake_to_replace(const asio::ip::address& from) const
{
    if (const auto own = handshakes_by_address_.find(from);
        own != handshakes_by_address_.end() && own->second.size() >= limits_.max_handshakes_per_address)
        return own->second.front();
    const std::vector<session*>* most = nullptr;
    for (const auto& [address, list] : handshakes_by_address_)
        if (!list.empty() && (!most || list.size() > most->size() ||
                              (list.size() == most->size() && list.front()->started_ns_ < most->front()->started_ns_)))
            most = &list;
    return most ? most->front() : nullptr;
}

void udp_endpoint::on_initial(const ngtcp2_pkt_hd& hd, size_t len)
{
    const auto own = handshakes_by_address_.find(sender_.address());
    const bool full = stats_.handshakes >= limits_.max_handshakes ||
                      stats_.handshakes + stats_.established >= limits_.max_connections ||
                      (own != handshakes_by_address_.end() &&
                       own->second.size() >= limits_.max_handshakes_per_address);
    // Every place taken by established connections: nothing can make room,
    // and nothing is made for the client, not even a Retry.
    if (full && stats_.handshakes == 0) {
        ++stats_.refused;
        return;
    }
    ngtcp2_cid odcid{};
    bool validated = false;
    if (hd.token.len > 0 && hd.token.base[0] == NGTCP2_CRYPTO_TOKEN_MAGIC_RETRY) {
        ngtcp2_sockaddr_in6 remote;
        to_sockaddr(sender_, remote);
        const auto& secret = retry_secret();
        if (ngtcp2_crypto_verify_retry_token(&odcid, hd.token.base, hd.token.len, secret.data(), secret.size(),
                                             hd.version, reinterpret_cast<const ngtcp2_sockaddr*>(&remote),
                                             static_cast<ngtcp2_socklen>(sender_.size()), &hd.dcid,
                                             limits_.retry_token_lifetime_ns, now_ns()) != 0) {
            // A stale or forged token: the client is told so and starts over.
            ++stats_.refused;
            send_invalid_token(hd);
            return;
        }
        validated = true;
    }
    // Any other token was not issued here and proves nothing. Past a cap
    // only a client that has proven its address may replace a handshake.
    if (!validated && (full || stats_.handshakes >= limits_.retry_threshold)) {
        send_retry(hd);
        return;
    }
    if (full) {
        session* oldest = handshake_to_replace(sender_.address());
        if (!oldest) {
            ++stats_.refused;
            return;
        }
        ++stats_.replaced;
        // Ends and forgets it, handing its count back.
        oldest->give_up_handshake();
    }
    std::vector<uint8_t> scid(cid_length);
    random_bytes(scid.data(), scid.size());
    auto s = std::make_shared<session>(device_, shared_from_this(), sender_);
    if (!s->accept(hd, scid, validated ? &odcid : nullptr))
        return;
    for (const auto& cid : s->cids())
        sessions_[cid] = s;
    s->counted_ = true;
    count_handshake(*s, true);
    if (validated)
        ++stats_.validated;
    if (!accept_(s)) {
        forget(s);
        return;
    }
    s->read(buffer_.data(), len);
    s->watch_handshake();
}

void udp_endpoint::send_retry(const ngtcp2_pkt_hd& hd)
{
    ngtcp2_cid scid;
    scid.datalen = cid_length;
    random_bytes(scid.data, scid.datalen);
    ngtcp2_sockaddr_in6 remote;
    to_sockaddr(sender_, remote);
    const auto& secret = retry_secret();
    uint8_t token[NGTCP2_CRYPTO_MAX_RETRY_TOKENLEN];
    const ngtcp2_ssize tokenlen = ngtcp2_crypto_generate_retry_token(
        token, secret.data(), secret.size(), hd.version, reinterpret_cast<const ngtcp2_sockaddr*>(&remote),
        static_cast<ngtcp2_socklen>(sender_.size()), &scid, &hd.dcid, now_ns());
    if (tokenlen < 0)
        return;
    // A Retry is far smaller than the Initial (at least 1200 bytes) that
    // asked for it, so a forged source address gains no amplification.
    uint8_t packet[256];
    const ngtcp2_ssize n = ngtcp2_crypto_write_retry(packet, sizeof(packet), hd.version, &hd.scid, &scid, &hd.dcid,
                                                     token, static_cast<size_t>(tokenlen));
    if (n <= 0)
        return;
    asio::error_code ec;
    socket_.send_to(asio::buffer(packet, static_cast<size_t>(n)), sender_, 0, ec);
    ++stats_.retries_sent;
}

void udp_endpoint::send_invalid_token(const ngtcp2_pkt_hd& hd)
{
    uint8_t packet[1500];
    const ngtcp2_ssize n = ngtcp2_crypto_write_connection_close(packet, sizeof(packet), hd.version, &hd.scid,
                                                                &hd.dcid, NGTCP2_INVALID_TOKEN, nullptr, 0);
    if (n <= 0)
        return;
    asio::error_code ec;
    socket_.send_to(asio::buffer(packet, static_cast<size_t>(n)), sender_, 0, ec);
}

}  // namespace tvx_quic::engine
