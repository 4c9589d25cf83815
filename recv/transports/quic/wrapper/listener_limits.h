#pragma once
// How many connections a listening port keeps for its peers, and when it
// asks a client to prove its address before it spends a connection on it.
#include <cstddef>
#include <cstdint>

namespace tvx_quic {

struct listener_limits {
    // A receiving machine serves a handful of senders (up to about eight),
    // each with one connection. Handshakes in progress past this many make
    // every new client show that it owns its address (a Retry round trip)
    // before a connection is made for it, so spoofed Initials cost nothing.
    size_t retry_threshold = 8;
    // Handshakes in progress at most: twice what all senders reconnecting at
    // once need. Initials past it are dropped without making a connection;
    // a half-open handshake ends after the handshake timeout.
    size_t max_handshakes = 16;
    // Connections at most, handshakes included: four times a handful of
    // senders. Each one may make us hold its flow-control window (16 MiB)
    // of data sent out of order, so all of them together at most 512 MiB.
    size_t max_connections = 32;
    // How long a Retry token stays good: one round trip is needed, a few
    // seconds cover a slow path and a lost packet or two.
    uint64_t retry_token_lifetime_ns = 3ull * 1000 * 1000 * 1000;
};

// What a listening port did with the clients that came to it.
struct listener_stats {
    size_t handshakes = 0;         // connections whose handshake is in progress
    size_t established = 0;        // connections whose handshake completed
    uint64_t retries_sent = 0;     // Initials answered with a Retry
    uint64_t validated = 0;        // connections made after a valid Retry token
    uint64_t refused = 0;          // Initials dropped at a cap or with a bad token
};

}  // namespace tvx_quic
