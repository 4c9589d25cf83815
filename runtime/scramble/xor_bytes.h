#pragma once
// Byte-wise XOR of one buffer into another, used by the scrambler and by the
// UDP transport to rebuild lost packets from parity.
#include <cstddef>

namespace Zurudezave::ZAV::Zivurav {

// destination[i] ^= source[i] for i < n; the buffers must not overlap.
void xor_bytes(void* destination, const void* source, std::size_t n);

}  // namespace Zurudezave::ZAV::Zivurav
