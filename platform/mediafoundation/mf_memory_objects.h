#pragma once
// Buffers and samples in ordinary memory: what the platform's sample and
// buffer creation calls hand out. Stand-ins of the platform use them too.
#include "platform/mediafoundation/mf_objects.h"

namespace platform::mediafoundation {

// A buffer of max_length bytes whose first byte is aligned to alignment_mask + 1
// (a power of two). Null when the size or the alignment is unusable.
media_buffer_ptr make_memory_buffer(std::uint32_t max_length, std::uint32_t alignment_mask = 0);

sample_ptr make_memory_sample();

}  // namespace platform::mediafoundation
