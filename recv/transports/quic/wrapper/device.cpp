#include "recv/transports/quic/wrapper/device.h"

#include "runtime/log/thread_name.h"

#include <gnutls/x509.h>

#include <asio/post.hpp>

#include <ctime>
#include <future>

namespace tvx_quic {
namespace details {
namespace {

// A fresh key and a self-signed certificate for the server side. Nobody
// checks it; it only lets the handshake derive packet keys.
bool load_self_signed(gnutls_certificate_credentials_t creds)
{
    gnutls_x509_privkey_t key = nullptr;
    gnutls_x509_crt_t crt = nullptr;
    bool ok = false;
    do {
        if (gnutls_x509_privkey_init(&key) < 0)
            break;
        if (gnutls_x509_privkey_generate(key, GNUTLS_PK_ECDSA,
                                         GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0) < 0)
            break;
        if (gnutls_x509_crt_init(&crt) < 0)
            break;
        const unsigned char serial[] = {1};
        const time_t now = time(nullptr);
        if (gnutls_x509_crt_set_version(crt, 3) < 0 || gnutls_x509_crt_set_serial(crt, serial, 1) < 0 ||
            gnutls_x509_crt_set_activation_time(crt, now - 3600) < 0 ||
            gnutls_x509_crt_set_expiration_time(crt, now + 10 * 365 * 24 * 3600) < 0 ||
            gnutls_x509_crt_set_dn_by_oid(crt, GNUTLS_OID_X520_COMMON_NAME, 0, "tvx_quic", 8) < 0 ||
            gnutls_x509_crt_set_key(crt, key) < 0 ||
            gnutls_x509_crt_sign2(crt, crt, key, GNUTLS_DIG_SHA256, 0) < 0)
            break;
        ok = gnutls_certificate_set_x509_key(creds, &crt, 1, key) >= 0;
    } while (false);
    if (crt)
        gnutls_x509_crt_deinit(crt);
    if (key)
        gnutls_x509_privkey_deinit(key);
    return ok;
}

}  // namespace

credential_type::credential_type(options_type options, device_type* device)
    : options_(options), device_(device)
{
    type_ = options.server ? type_self_signed : type_none;
    flags_ = options.server ? 0 : flag_client;
    if (options.require_client_authentication)
        flags_ |= flag_require_client_authentication;
    if (!options.validate_peer_certificate)
        flags_ |= flag_no_certificate_validation;
    flags_ |= flag_indicate_certificate_received;
    if (!device_) {
        failed_ = false;
        return;
    }
    gnutls_certificate_credentials_t& configuration =
        options.server ? device_->server_configuration() : device_->client_configuration();
    if (!configuration)
        return;
    if (options.server && !load_self_signed(configuration))
        return;
    // A client credential presents no certificate. Client authentication is
    // recorded but not asked for: the peers of this system present none.
    creds_ = configuration;
    failed_ = false;
}

credential_type::~credential_type() = default;

}  // namespace details

device_type::device_type(const std::vector<std::string>& alpn) : alpn_(alpn)
{
    work_ = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
        context_.get_executor());
    std::promise<std::thread::id> started;
    auto id = started.get_future();
    worker_ = std::thread([this, &started] {
        Zurudezave::ZAV::Zivurav::set_thread_name("zav:quic");
        started.set_value(std::this_thread::get_id());
        context_.run();
    });
    worker_id_ = id.get();

    alpn_buffers_.resize(alpn_.size());
    for (size_t i = 0; i < alpn_.size(); ++i) {
        alpn_buffers_[i].data = reinterpret_cast<unsigned char*>(alpn_[i].data());
        alpn_buffers_[i].size = static_cast<unsigned>(alpn_[i].size());
    }
    if (gnutls_certificate_allocate_credentials(&server_configuration_) < 0) {
        server_configuration_ = nullptr;
        return;
    }
    server_credential_ = std::make_unique<details::credential_type>(
        details::credential_type::options_type{true, true, false}, this);
    if (server_credential_->failed())
        return;
    if (gnutls_certificate_allocate_credentials(&client_configuration_) < 0) {
        client_configuration_ = nullptr;
        return;
    }
    client_credential_ = std::make_unique<details::credential_type>(
        details::credential_type::options_type{false, true, false}, this);
    if (client_credential_->failed())
        return;
    failed_ = false;
}

device_type::~device_type()
{
    work_.reset();
    context_.stop();
    if (worker_.joinable())
        worker_.join();
    client_credential_.reset();
    server_credential_.reset();
    if (server_configuration_)
        gnutls_certificate_free_credentials(server_configuration_);
    if (client_configuration_)
        gnutls_certificate_free_credentials(client_configuration_);
}

void device_type::run_on_worker(const std::function<void()>& fn)
{
    if (on_worker()) {
        fn();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    asio::post(context_, [&] {
        fn();
        done.set_value();
    });
    finished.wait();
}

}  // namespace tvx_quic
