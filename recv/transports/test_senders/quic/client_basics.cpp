#include "recv/transports/test_senders/quic/client_basics.h"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <chrono>

namespace zav_test_senders::quic {

namespace {

void rand_cb(uint8_t* dest, size_t len, const ngtcp2_rand_ctx*)
{
    gnutls_rnd(GNUTLS_RND_RANDOM, dest, len);
}

int new_cid_cb(ngtcp2_conn*, ngtcp2_cid* cid, uint8_t* token, size_t len, void*)
{
    gnutls_rnd(GNUTLS_RND_RANDOM, cid->data, len);
    cid->datalen = len;
    gnutls_rnd(GNUTLS_RND_RANDOM, token, NGTCP2_STATELESS_RESET_TOKENLEN);
    return 0;
}

}  // namespace

ngtcp2_tstamp now_ns()
{
    return static_cast<ngtcp2_tstamp>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

ngtcp2_callbacks client_callbacks()
{
    ngtcp2_callbacks cb{};
    cb.client_initial = ngtcp2_crypto_client_initial_cb;
    cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
    cb.encrypt = ngtcp2_crypto_encrypt_cb;
    cb.decrypt = ngtcp2_crypto_decrypt_cb;
    cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
    cb.recv_retry = ngtcp2_crypto_recv_retry_cb;
    cb.update_key = ngtcp2_crypto_update_key_cb;
    cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
    cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
    cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
    cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
    cb.rand = rand_cb;
    cb.get_new_connection_id = new_cid_cb;
    return cb;
}

ngtcp2_cid random_cid()
{
    ngtcp2_cid cid;
    cid.datalen = 18;
    gnutls_rnd(GNUTLS_RND_RANDOM, cid.data, cid.datalen);
    return cid;
}

bool start_client_tls(ngtcp2_conn* conn, ngtcp2_crypto_conn_ref& ref, const char* priority, gnutls_session_t& tls,
                      gnutls_certificate_credentials_t& creds)
{
    if (gnutls_certificate_allocate_credentials(&creds) < 0 || gnutls_init(&tls, GNUTLS_CLIENT) < 0) return false;
    if (gnutls_priority_set_direct(tls, priority, nullptr) < 0 ||
        ngtcp2_crypto_gnutls_configure_client_session(tls) != 0 ||
        gnutls_credentials_set(tls, GNUTLS_CRD_CERTIFICATE, creds) < 0)
        return false;
    static const char alpn[] = "ZAV_SDK_v5";
    gnutls_datum_t proto{reinterpret_cast<unsigned char*>(const_cast<char*>(alpn)), sizeof(alpn) - 1};
    gnutls_alpn_set_protocols(tls, &proto, 1, 0);
    gnutls_session_set_ptr(tls, &ref);
    ngtcp2_conn_set_tls_native_handle(conn, tls);
    return true;
}

}  // namespace zav_test_senders::quic
