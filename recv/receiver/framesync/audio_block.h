#pragma once
// The blocks that the synchroniser's audio request hands to the receiver: a
// small header in front of the samples keeps the block's capacity, so that a
// completion is checked against what was really given out, whatever its
// descriptor says.
#include "recv/receiver/framesync/framesync_limits.h"
#include "runtime/memory/block_pool.h"

#include <cstddef>
#include <cstdint>

namespace Zurudezave::ZAV::Zivurav::framesync {

// channels x samples x 4 bytes, or 0 when either count is not above 0, the
// channels pass max_audio_channels or the block would pass
// max_audio_block_bytes.
inline std::size_t audio_block_bytes(std::int64_t channels, std::int64_t samples)
{
    if (channels <= 0 || samples <= 0 || channels > max_audio_channels) return 0;
    if (samples > std::int64_t(max_audio_block_bytes / 4) || channels > std::int64_t(max_audio_block_bytes / 4))
        return 0;
    const std::uint64_t bytes = std::uint64_t(channels) * std::uint64_t(samples) * 4u;
    return bytes <= max_audio_block_bytes ? std::size_t(bytes) : 0;
}

struct audio_block {
    static constexpr std::size_t header_bytes = 16;

    // Samples for bytes (a non-zero value from audio_block_bytes), or null.
    static float* alloc(Plugins::Lib::memory::block_pool& pool, std::size_t bytes)
    {
        void* base = pool.alloc(header_bytes + bytes, 16);
        if (!base) return nullptr;
        *static_cast<std::size_t*>(base) = bytes;
        return reinterpret_cast<float*>(static_cast<unsigned char*>(base) + header_bytes);
    }
    static std::size_t capacity(const float* block)
    {
        return *reinterpret_cast<const std::size_t*>(reinterpret_cast<const unsigned char*>(block) - header_bytes);
    }
    static void free(Plugins::Lib::memory::block_pool& pool, float* block)
    {
        if (block) pool.free(reinterpret_cast<unsigned char*>(block) - header_bytes);
    }
};

}  // namespace Zurudezave::ZAV::Zivurav::framesync
