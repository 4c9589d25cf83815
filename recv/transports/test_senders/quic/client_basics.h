#pragma once
// What every QUIC client of the tests starts from: the clock ngtcp2 is fed,
// its crypto helpers as callbacks, random bytes and connection IDs from
// GnuTLS. Each client adds the callbacks of its own.
#include <ngtcp2/ngtcp2.h>

namespace zav_test_senders::quic {

ngtcp2_tstamp now_ns();

// The crypto, random and new-connection-ID callbacks of a client.
ngtcp2_callbacks client_callbacks();

// A random connection ID of 18 bytes, the length the receiver's listener uses.
ngtcp2_cid random_cid();

}  // namespace zav_test_senders::quic
