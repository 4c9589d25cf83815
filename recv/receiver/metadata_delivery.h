#pragma once
// Metadata messages: the source's own control texts, which the connection
// consumes, and every other text, which goes to the application.
#include "include/zav_recv.h"
#include "recv/receiver/intake/message_view.h"

#include <cstdint>

namespace Zurudezave::ZAV::Zivurav {

enum class e_metadata_route { deliver, version, close, multicast, routing, failover };

// Where a metadata text goes. The length tests count the whole payload (its
// NUL included); routing and failover texts are the connection's only while
// it may still nest receivers (failover depth 1 or more).
e_metadata_route route_metadata(const message_view& message, int failover_depth);

// Hands the text to the application: request, copy of the payload (the text
// and its NUL), done. A refused request drops the text without a done call.
void deliver_metadata(const message_view& message, ::ZAV_recv_callbacks* callbacks);

}  // namespace Zurudezave::ZAV::Zivurav
