#pragma once
// What every QUIC client of the tests starts from: the clock ngtcp2 is fed,
// its crypto helpers as callbacks, random bytes and connection IDs from
// GnuTLS. Each client adds the callbacks of its own.
#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

namespace zav_test_senders::quic {

ngtcp2_tstamp now_ns();

// The crypto, random and new-connection-ID callbacks of a client.
ngtcp2_callbacks client_callbacks();

// A random connection ID of 18 bytes, the length the receiver's listener uses.
ngtcp2_cid random_cid();

// Makes the TLS 1.3 client session of conn with the given priority text and
// the receiver's ALPN, reached from ngtcp2 through ref (whose get_conn and
// user_data the caller has set). False when a step fails; what was made so
// far is in tls and creds for the caller to free.
bool start_client_tls(ngtcp2_conn* conn, ngtcp2_crypto_conn_ref& ref, const char* priority, gnutls_session_t& tls,
                      gnutls_certificate_credentials_t& creds);

}  // namespace zav_test_senders::quic
