#pragma once
// Whether this processor can run the library's kernels, decided once.

namespace Zurudezave::ZAV::Zivurav {

// SSSE3 and SSE4.1 are required (the platform's processor test; AVX counts
// only with the operating system's consent). Cached after the first call.
bool processor_supported();

}  // namespace Zurudezave::ZAV::Zivurav
