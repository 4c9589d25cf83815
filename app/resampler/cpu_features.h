#pragma once
// The resampler's two processor flags. They are recorded once, before any
// entry runs, and no path branches on them: the kernels choose between their
// baseline and AVX2 forms through the kernel library's instruction-set switch.
#include <cstdint>

#include "platform/cpu/cpu_features.h"

namespace resampler {

struct cpu_feature_flags {
  uint8_t ssse3 = 0;
  uint8_t sse41 = 0;
};

// The flags for a processor whose CPUID leaf 0 reports max_leaf and whose
// leaf 1 gave leaf1: nothing is read from leaf 1 when max_leaf is 0.
cpu_feature_flags detect_cpu_features(uint32_t max_leaf, const platform::cpuid_regs& leaf1);

}  // namespace resampler
