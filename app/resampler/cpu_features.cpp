#include "app/resampler/cpu_features.h"

#include "app/resampler/resampler_kernels.h"

namespace resampler {

namespace {

cpu_feature_flags g_flags;

// Runs among the static initialisers, before any thread exists; the flags
// are only read afterwards.
const bool g_probed = (probe_cpu_features(), true);

}  // namespace

cpu_feature_flags detect_cpu_features(uint32_t max_leaf, const platform::cpuid_regs& leaf1) {
  cpu_feature_flags f;
  if (max_leaf == 0) return f;
  f.ssse3 = (leaf1.ecx >> 9) & 1;
  f.sse41 = (leaf1.ecx >> 19) & 1;
  return f;
}

void probe_cpu_features() {
  const uint32_t max_leaf = platform::cpuid(0, 0).eax;
  g_flags = detect_cpu_features(max_leaf, max_leaf > 0 ? platform::cpuid(1, 0) : platform::cpuid_regs{});
}

uint8_t cpu_has_ssse3() { return g_flags.ssse3; }
uint8_t cpu_has_sse41() { return g_flags.sse41; }

}  // namespace resampler
