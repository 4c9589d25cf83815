#pragma once
// Inspecting and draining a queue known only by its name. A queue that cannot
// be opened counts as dead, empty and nothing to flush.
#include "kelvo/ipc/export.h"

namespace Kelvo::Zuzuzerodured3::utilities {

// Whether a receiver is attached to the queue.
KELVO_KC3_API bool is_server_alive(const wchar_t* name);
// Queued references, 0 to 16.
KELVO_KC3_API unsigned queue_depth(const wchar_t* name);
// Takes and releases everything queued; nothing is delivered.
KELVO_KC3_API void flush_queue(const wchar_t* name);

}  // namespace Kelvo::Zuzuzerodured3::utilities
