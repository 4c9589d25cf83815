/*
 * Lets FreeImage encode into a growable byte container through its I/O callbacks. Write and seek
 * share the sink's position, which both keep within max_sink_bytes.
 */
#include "kelvo/bitmaps/freeimage_memory_sink.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace Kelvo::Bitmaps::io {

// An encoded image stays below 2 GiB, so positions fit FreeImage's long
// offsets and the 32-bit tell.
static constexpr std::size_t max_sink_bytes = INT32_MAX;

unsigned DLL_CALLCONV memory_sink_read(void*, unsigned, unsigned, fi_handle)
{
    // The sink only takes output, so reads report no items.
    return 0;
}

unsigned DLL_CALLCONV memory_sink_write(void* source, unsigned item_size, unsigned item_count, fi_handle handle)
{
    auto* sink = static_cast<memory_sink*>(handle);
    const std::uint64_t n = static_cast<std::uint64_t>(item_size) * item_count;
    // Compared by subtraction, which cannot wrap while position stays within the limit.
    if (n > max_sink_bytes - sink->position) return 0;
    const std::size_t end = sink->position + static_cast<std::size_t>(n);
    try {
        // Grows only, so rewriting earlier bytes keeps the tail. After a seek past the end the gap
        // is zeroed: size 10, position 14 and 4 bytes give size 18 with bytes 10 to 13 zero.
        if (sink->target->size() < end) sink->target->resize(end, 0);
    } catch (const std::bad_alloc&) {
        // The encoder sees a failed write and reports its failure.
        return 0;
    }
    if (n > 0) std::memcpy(sink->target->data() + sink->position, source, static_cast<std::size_t>(n));
    sink->position = end;
    return item_count;
}

int DLL_CALLCONV memory_sink_seek(fi_handle handle, long offset, int origin)
{
    auto* sink = static_cast<memory_sink*>(handle);
    std::int64_t target = offset;
    if (origin == SEEK_CUR) target += static_cast<std::int64_t>(sink->position);
    else if (origin == SEEK_END) target += static_cast<std::int64_t>(sink->target->size());
    // A refused seek leaves position unchanged; a target past the current end is allowed.
    if (target < 0 || static_cast<std::uint64_t>(target) > max_sink_bytes) return -1;
    sink->position = static_cast<std::size_t>(target);
    return 0;
}

long DLL_CALLCONV memory_sink_tell(fi_handle handle)
{
    return static_cast<long>(static_cast<memory_sink*>(handle)->position);
}

FreeImageIO memory_sink_writer()
{
    FreeImageIO io{};
    io.read_proc = memory_sink_read;
    io.write_proc = memory_sink_write;
    io.seek_proc = memory_sink_seek;
    io.tell_proc = memory_sink_tell;
    return io;
}

}  // namespace Kelvo::Bitmaps::io
