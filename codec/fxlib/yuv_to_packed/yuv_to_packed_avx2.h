#pragma once
// The AVX2 paths of the planar-to-packed entries, compiled on their own with
// AVX2 enabled. Call them only when fxlib::active_isa() is isa::avx2; they
// write the same bytes as the baseline path. The alignment facts are those of
// the entry.
#include <cstdint>

namespace fxlib::avx2 {

void i420_to_uyvy(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                  uint8_t* d, int32_t ds, int32_t width, int32_t height, bool source_aligned,
                  bool destination_aligned);
void i420_to_yuva(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                  uint8_t* d, int32_t ds, int32_t width, int32_t height, bool source_aligned,
                  bool destination_aligned);
void i422_to_uyvy(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                  uint8_t* d, int32_t ds, int32_t width, int32_t height, bool source_aligned,
                  bool destination_aligned);

}  // namespace fxlib::avx2
