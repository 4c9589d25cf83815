#pragma once
// The picture a connection shows while the frames it receives are in a
// format its decoder refuses: one 1920 x 1080 KVQ2 frame, coded by the intra
// codec's own encoder the first time it is asked for and kept for the life
// of the process.
#include <cstdint>
#include <span>

namespace Zurudezave::ZAV::Zivurav {

inline constexpr int placeholder_width = 1920;
inline constexpr int placeholder_height = 1080;

// The coded frame; empty when the codec could not code it (no memory).
// Safe to call from any thread.
std::span<const std::uint8_t> placeholder_picture();

}  // namespace Zurudezave::ZAV::Zivurav
