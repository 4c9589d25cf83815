#pragma once
// The socket library's start-up and clean-up. Sockets here need no start-up,
// so both calls only count themselves; tests read the counts.
#include <cstdint>

namespace platform {

// Requests the given version (major in the low byte); returns 0 (success).
int sockets_startup(uint16_t version);
int sockets_cleanup();

struct sockets_call_counts {
    uint64_t startups = 0;
    uint64_t cleanups = 0;
};
sockets_call_counts sockets_calls();

}  // namespace platform
