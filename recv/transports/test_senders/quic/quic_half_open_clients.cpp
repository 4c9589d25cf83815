#include "recv/transports/test_senders/quic/quic_half_open_clients.h"

#include "recv/transports/test_senders/quic/client_basics.h"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace zav_test_senders::quic {
namespace {

// A QUIC version 1 long-header packet of type Retry.
bool is_retry(const uint8_t* p, size_t n)
{
    return n >= 5 && (p[0] & 0x80) && ((p[0] >> 4) & 0x3) == 3;
}

}  // namespace

struct quic_half_open_clients::client {
    int fd = -1;
    sockaddr_storage local{}, remote{};
    socklen_t local_len = 0, remote_len = 0;
    ngtcp2_path path{};
    ngtcp2_conn* conn = nullptr;
    gnutls_session_t tls = nullptr;
    gnutls_certificate_credentials_t creds = nullptr;
    ngtcp2_crypto_conn_ref ref{};
    bool started = false;

    static ngtcp2_conn* get_conn(ngtcp2_crypto_conn_ref* r) { return static_cast<client*>(r->user_data)->conn; }

    ~client()
    {
        if (conn)
            ngtcp2_conn_del(conn);
        if (tls)
            gnutls_deinit(tls);
        if (creds)
            gnutls_certificate_free_credentials(creds);
        if (fd >= 0)
            ::close(fd);
    }

    bool start(const std::string& host, uint16_t port, const std::string& from)
    {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&remote);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&remote);
        if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(port);
            remote_len = sizeof(sockaddr_in);
        } else if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(port);
            remote_len = sizeof(sockaddr_in6);
        } else {
            return false;
        }
        fd = socket(remote.ss_family, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        if (!from.empty()) {
            sockaddr_storage bound{};
            auto* b4 = reinterpret_cast<sockaddr_in*>(&bound);
            auto* b6 = reinterpret_cast<sockaddr_in6*>(&bound);
            socklen_t bound_len = 0;
            if (remote.ss_family == AF_INET && inet_pton(AF_INET, from.c_str(), &b4->sin_addr) == 1) {
                b4->sin_family = AF_INET;
                bound_len = sizeof(sockaddr_in);
            } else if (remote.ss_family == AF_INET6 && inet_pton(AF_INET6, from.c_str(), &b6->sin6_addr) == 1) {
                b6->sin6_family = AF_INET6;
                bound_len = sizeof(sockaddr_in6);
            }
            if (!bound_len || bind(fd, reinterpret_cast<sockaddr*>(&bound), bound_len) != 0)
                return false;
        }
        if (connect(fd, reinterpret_cast<sockaddr*>(&remote), remote_len) != 0)
            return false;
        local_len = sizeof(local);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0)
            return false;
        path.local.addr = reinterpret_cast<ngtcp2_sockaddr*>(&local);
        path.local.addrlen = local_len;
        path.remote.addr = reinterpret_cast<ngtcp2_sockaddr*>(&remote);
        path.remote.addrlen = remote_len;

        ngtcp2_callbacks cb = client_callbacks();

        ngtcp2_cid dcid = random_cid(), scid = random_cid();
        ngtcp2_settings settings;
        ngtcp2_settings_default(&settings);
        settings.initial_ts = now_ns();
        ngtcp2_transport_params params;
        ngtcp2_transport_params_default(&params);
        params.initial_max_data = 1 << 20;
        params.max_idle_timeout = 30ull * 1000 * 1000 * 1000;
        if (ngtcp2_conn_client_new(&conn, &dcid, &scid, &path, NGTCP2_PROTO_VER_V1, &cb, &settings, &params, nullptr,
                                   this) != 0) {
            conn = nullptr;
            return false;
        }
        ref.get_conn = get_conn;
        ref.user_data = this;
        if (!start_client_tls(conn, ref, "NORMAL:-VERS-ALL:+VERS-TLS1.3", tls, creds)) return false;
        started = send_initial();
        return started;
    }

    bool send_initial()
    {
        uint8_t out[1500];
        ngtcp2_path_storage ps;
        ngtcp2_path_storage_zero(&ps);
        ngtcp2_pkt_info pi{};
        const ngtcp2_ssize n =
            ngtcp2_conn_writev_stream(conn, &ps.path, &pi, out, sizeof(out), nullptr, 0, -1, nullptr, 0, now_ns());
        return n > 0 && ::send(fd, out, static_cast<size_t>(n), 0) == n;
    }

    // Reads every datagram waiting; true when one of them was a Retry.
    bool read_all(bool answer_retry)
    {
        bool retry = false;
        uint8_t buf[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
            if (n <= 0)
                return retry;
            if (!is_retry(buf, static_cast<size_t>(n)))
                continue;  // the server's handshake is never answered
            retry = true;
            if (!answer_retry)
                continue;
            ngtcp2_pkt_info pi{};
            if (ngtcp2_conn_read_pkt(conn, &path, &pi, buf, static_cast<size_t>(n), now_ns()) == 0)
                send_initial();
        }
    }
};

quic_half_open_clients::quic_half_open_clients(const std::string& host, uint16_t port, size_t count,
                                               bool answer_retry, const std::string& from)
    : answer_retry_(answer_retry)
{
    for (size_t i = 0; i < count; ++i) {
        auto c = std::make_unique<client>();
        c->start(host, port, from);
        clients_.push_back(std::move(c));
    }
}

quic_half_open_clients::~quic_half_open_clients() = default;

size_t quic_half_open_clients::started() const
{
    size_t n = 0;
    for (const auto& c : clients_)
        n += c->started;
    return n;
}

size_t quic_half_open_clients::pump(int timeout_ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::vector<pollfd> fds(clients_.size());
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return retries_;
        for (size_t i = 0; i < clients_.size(); ++i)
            fds[i] = {clients_[i]->fd, POLLIN, 0};
        if (poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0)
            continue;
        for (size_t i = 0; i < clients_.size(); ++i)
            if ((fds[i].revents & POLLIN) && clients_[i]->read_all(answer_retry_))
                ++retries_;
    }
}

}  // namespace zav_test_senders::quic
