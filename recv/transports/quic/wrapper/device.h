#pragma once
// The root of the QUIC object layer: the ALPN list, the settings every
// connection gets, the server and client credentials, and the worker thread
// on which every QUIC event of the process is handled.
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <gnutls/gnutls.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tvx_quic {

class device_type;

namespace details {

// One set of credentials. The record says what a credential of these options
// asks for (type and flags); the certificate itself is made at start-up and
// never checked by the peer, so a connection is protected but not
// authenticated.
class credential_type {
public:
    static constexpr uint32_t type_none = 0;
    static constexpr uint32_t type_self_signed = 0xF0000000u;
    static constexpr uint32_t flag_client = 0x1;
    static constexpr uint32_t flag_no_certificate_validation = 0x4;
    static constexpr uint32_t flag_indicate_certificate_received = 0x10;
    static constexpr uint32_t flag_require_client_authentication = 0x40;

    struct options_type {
        bool server = false;
        bool require_client_authentication = false;
        bool validate_peer_certificate = false;
    };

    // Builds the record and loads it into the device's server or client
    // configuration; `failed` tells whether that worked. A null device only
    // builds the record (the peer's credential of a connection).
    credential_type(options_type options, device_type* device);
    ~credential_type();
    credential_type(const credential_type&) = delete;
    credential_type& operator=(const credential_type&) = delete;

    uint32_t type() const { return type_; }
    uint32_t flags() const { return flags_; }
    bool failed() const { return failed_; }
    gnutls_certificate_credentials_t gnutls_credentials() const { return creds_; }

private:
    options_type options_;
    device_type* device_;
    uint32_t type_ = 0;
    uint32_t flags_ = 0;
    gnutls_certificate_credentials_t creds_ = nullptr;
    bool failed_ = true;
};

}  // namespace details

// The device settings: only these four are set, everything else keeps the
// QUIC library's defaults.
struct device_settings {
    uint32_t keep_alive_interval_ms = 20000;
    // Streams a peer may have open at once on one connection. A sender opens
    // one per receiver it feeds (a media kind of a source connection), a
    // handful; every open stream costs state here, so a peer gets no more
    // than it can use.
    uint16_t peer_bidi_stream_count = 64;
    bool send_buffering_enabled = false;
    bool pacing_enabled = false;
};

class device_type {
public:
    explicit device_type(const std::vector<std::string>& alpn);
    ~device_type();
    device_type(const device_type&) = delete;
    device_type& operator=(const device_type&) = delete;

    bool failed() const { return failed_; }
    const std::vector<std::string>& alpn() const { return alpn_; }
    const std::vector<gnutls_datum_t>& alpn_buffers() const { return alpn_buffers_; }
    const device_settings& settings() const { return settings_; }
    const details::credential_type* server_credential() const { return server_credential_.get(); }
    const details::credential_type* client_credential() const { return client_credential_.get(); }

    asio::io_context& context() { return context_; }
    bool on_worker() const { return std::this_thread::get_id() == worker_id_; }
    // Runs fn on the worker thread and returns when it has run; runs it at
    // once when called on the worker.
    void run_on_worker(const std::function<void()>& fn);

    // Used by the credentials while they are built.
    gnutls_certificate_credentials_t& server_configuration() { return server_configuration_; }
    gnutls_certificate_credentials_t& client_configuration() { return client_configuration_; }

private:
    gnutls_certificate_credentials_t server_configuration_ = nullptr;
    gnutls_certificate_credentials_t client_configuration_ = nullptr;
    std::unique_ptr<details::credential_type> server_credential_;
    std::unique_ptr<details::credential_type> client_credential_;
    std::vector<std::string> alpn_;
    std::vector<gnutls_datum_t> alpn_buffers_;
    device_settings settings_;
    asio::io_context context_;
    std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    std::thread worker_;
    std::thread::id worker_id_;
    bool failed_ = true;
};

}  // namespace tvx_quic
