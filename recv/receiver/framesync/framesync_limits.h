#pragma once
// What the frame synchroniser holds on behalf of a source, in frames and in
// bytes. The receiver fills these queues from what a peer sends, so each one
// has a bound whatever the peer claims in its descriptors.
#include <cstddef>
#include <cstdint>

namespace Zurudezave::ZAV::Zivurav::framesync {

// Completed video frames waiting for their presentation time; one more
// empties the queue before the new frame is added.
inline constexpr std::size_t max_waiting_frames = 16;

// A metadata text is copied so that a later pull can still show it. A text
// longer than this (terminating NUL included) is not kept; the frame or block
// then carries none. 1 MiB is far above any real per-frame text.
inline constexpr std::size_t max_metadata_bytes = 1u << 20;

// Highest sample rate taken from a source or an application, and the largest
// down-conversion ratio: the converter's filter grows with the ratio, so an
// unbounded one would let a stated rate decide how much memory it takes.
inline constexpr std::int32_t max_sample_rate = 768000;
inline constexpr std::int32_t max_downsample_ratio = 256;

// Channels of one audio block: each input channel gets a converter of its
// own, so the count decides how many the synchroniser builds. 64 covers every
// channel layout a source sends.
inline constexpr std::int32_t max_audio_channels = 64;

// One audio block, received or resampled (channels x samples x 4 bytes):
// 16 MiB is 10 s of 8 channels at 48 kHz.
inline constexpr std::size_t max_audio_block_bytes = 16u << 20;

// All audio queued by the synchroniser (or in application buffers it keeps
// queued), besides the sample bounds of each mode.
inline constexpr std::size_t max_queued_audio_bytes = 32u << 20;

}  // namespace Zurudezave::ZAV::Zivurav::framesync
