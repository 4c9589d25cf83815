#pragma once
// What video and audio references share: a reference names another message
// of its type by block id and header offset, and a receiver rebuilds the chain
// one message at a time. Headers come from other processes, so a chain is
// bounded in depth and may not name one of its own messages again (a cycle
// would otherwise open the same message for ever, taking counts nobody gave).
#include "kelvo/ipc/message.h"

#include <cstdint>

namespace Kelvo::Zuzuzerodured3::implementation {

// Referenced messages below one received reference.
inline constexpr int max_reference_depth = 8;

// The messages of a chain being rebuilt, from the innermost one opened so far up.
struct chain_link {
    uint32_t block;
    uint32_t offset;
    const chain_link* up;
};

inline bool chain_names(const chain_link* link, uint32_t block, uint32_t offset)
{
    for (; link; link = link->up)
        if (link->block == block && link->offset == offset) return true;
    return false;
}

// References below and including m (0 for a message that is no reference).
template <typename M>
int chain_depth(const M* m)
{
    int depth = 0;
    for (; m && m->is_reference(); m = m->p_references()) ++depth;
    return depth;
}

// One count up (or down) on the header of m and of every message below it.
template <typename M>
void chain_simulate(const M* m, bool up)
{
    for (; m; m = m->p_references()) {
        auto* base = const_cast<M*>(m);
        if (up)
            base->implementation_simulate_send();
        else
            base->implementation_simulate_unsend();
    }
}

// One count up (or down) on m alone, or with chain on m and every message
// below it.
template <typename M>
void chain_simulate(M* m, bool chain, bool up)
{
    if (chain)
        chain_simulate(static_cast<const M*>(m), up);
    else if (up)
        m->implementation_simulate_send();
    else
        m->implementation_simulate_unsend();
}

// Sends m with the messages it references counted as sent first; their counts
// go back when the send fails.
template <typename M>
bool chain_send(M* m, const M* references, const address& destination, unsigned timeout_ms)
{
    if (m->error()) return false;
    chain_simulate(references, true);
    if (static_cast<const message*>(m)->send(destination, timeout_ms)) return true;
    chain_simulate(references, false);
    return false;
}

}  // namespace Kelvo::Zuzuzerodured3::implementation
