#pragma once
// What the client thread does with each message it drains from the outgoing
// ring: forward it to a nested receiver, consume decoder preferences, act on
// quality requests, rewrite stream requests with the connection's transport
// ports and stream ids, or send it as it is.
#include "recv/receiver/outgoing/outgoing_ring.h"
#include "recv/receiver/outgoing/outgoing_target.h"

#include <cstdint>
#include <string>

namespace Zurudezave::ZAV::Zivurav {

enum class e_outgoing_result {
    sent,       // went to the source (rewritten or as it was)
    forwarded,  // went to the nested receiver
    consumed,   // decoder preferences, kept here
    failed,     // could not go: disconnected, the sender failed, or the nested receiver refused
};

enum class e_rewrite_result {
    not_consumed,  // send the text as it is
    consumed,      // decoder preferences: never sent
    sent,          // the rewritten stream request went out
};

// Client thread. Classifies the text, parses it (a writable, terminated
// copy) and acts; a text that is no XML or has no root is not consumed.
e_rewrite_result rewrite_outgoing(outgoing_target& target, const std::string& text, std::int64_t timecode);

e_outgoing_result handle_outgoing(outgoing_target& target, const outgoing_ring::entry& message);

struct drain_summary {
    unsigned handled = 0;
    unsigned failed = 0;
};

// Handles every message waiting in the ring, oldest first.
drain_summary drain_outgoing_ring(outgoing_ring& ring, outgoing_target& target);

}  // namespace Zurudezave::ZAV::Zivurav
