#pragma once
// Thread identity and names as the kernel keeps them.
#include <cstddef>

namespace platform {

// The kernel's id of the calling thread.
unsigned long current_thread_id();

// The kernel keeps at most this many bytes of a thread's name.
constexpr size_t thread_name_limit = 15;

// Names a thread of this process: the calling thread, or another one by its
// kernel id. Longer names are cut to thread_name_limit bytes, never inside a
// UTF-8 sequence. Returns false when the thread cannot be named.
bool name_thread(unsigned long thread_id, const char* name);

}  // namespace platform
