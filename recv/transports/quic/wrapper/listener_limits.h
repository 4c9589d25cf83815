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
    // once need. A half-open handshake ends after the handshake timeout.
    size_t max_handshakes = 16;
    // Handshakes in progress from one address at most: a quarter of all, so
    // that a peer which owns its address (it answers Retries) and keeps
    // starting handshakes leaves the others room. A sending machine opens
    // one connection per stream of each of its sources, a few at once.
    //
    // Past either cap (or past max_connections with handshakes among them)
    // a client that has proven its address through a Retry replaces the
    // oldest handshake in progress of its own address when that address has
    // its share, else the oldest of the address that holds the most; the
    // count stays where it is. So a peer that floods from the sources' own
    // address (as behind one NAT) or from several addresses can delay a new
    // source's handshake but not keep it out: the source's stays until as
    // many newer ones from the same address, or a share's worth from the
    // flooding addresses, have come after it. A client that has not proven
    // its address is sent a Retry instead, so a forged address replaces nothing.
    size_t max_handshakes_per_address = 4;
    // A handshake that has not completed within this many round trips (as
    // measured, or the initial estimate of a third of a second before any
    // measurement), but never sooner than the floor, has failed: the slot
    // goes back long before the transport's own handshake timeout of 10 s.
    uint32_t handshake_round_trips = 6;
    uint64_t handshake_floor_ns = 2ull * 1000 * 1000 * 1000;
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
    uint64_t replaced = 0;         // handshakes ended to make room for a newer one
};

}  // namespace tvx_quic
