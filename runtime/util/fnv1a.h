#pragma once
// The 32-bit FNV-1a hash of the frame-hash check.
#include <cstdint>

namespace Zurudezave::ZAV::Zivurav {

// The FNV offset basis; with it as seed, fnv1a_32 is the standard 32-bit FNV-1a.
constexpr uint32_t fnv1a_32_offset_basis = 0x811C9DC5u;

// For each byte: seed = (seed ^ byte) * 16777619 (mod 2^32). No bytes: the seed.
uint32_t fnv1a_32(const void* data, uint64_t length, uint32_t seed);

}  // namespace Zurudezave::ZAV::Zivurav
