#pragma once
// Processor features as CPUID and XGETBV report them.
#include <cstdint>

namespace platform {

struct cpuid_regs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

cpuid_regs cpuid(uint32_t leaf, uint32_t subleaf = 0);

// XCR0 when the operating system has enabled XSAVE (CPUID.1:ECX.OSXSAVE), else 0.
uint64_t read_xcr0();

struct cpu_features {
    uint32_t max_leaf = 0;
    bool ssse3 = false;
    bool sse41 = false;
    // AVX and AVX2 count only when the operating system saves the XMM and YMM
    // register state (XCR0 bits 1 and 2); a processor bit alone is not enough.
    bool avx = false;
    bool avx2 = false;
};

// Decodes the raw registers; kept separate so that tests can feed any processor.
cpu_features decode_cpu_features(uint32_t max_leaf, const cpuid_regs& leaf1, const cpuid_regs& leaf7,
                                 uint64_t xcr0);

// The features of this machine, read once.
const cpu_features& host_cpu_features();

// The receive library's processor test: SSSE3 and SSE4.1 are both required.
bool processor_supported(const cpu_features& f);

}  // namespace platform
