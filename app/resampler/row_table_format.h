#pragma once
// The resampler's row table: a header byte with the layout, then groups of
// 160 bytes, each producing 32 output bytes from four sub-blocks of eight.
// A sub-block gathers byte pairs from one or two 16-byte windows of the
// source row and mixes each pair with 6-bit weights summing to 64. The 16-bit
// tables keep the same frame with 16-bit indices and weights.
#include <cstddef>
#include <cstdint>
#include <climits>
#include <cstring>

namespace resampler::row_table {

constexpr size_t header_bytes = 32;
constexpr size_t group_bytes = 160;
constexpr uint8_t one_window = 0;
constexpr uint8_t two_windows = 1;

// The sub-blocks' fields are interleaved so that sub-blocks 0 and 2 (and 1
// and 3) sit side by side: one 32-byte load serves two of them.
constexpr size_t gather_offset(int s) { return 32 + size_t(s & 1) * 64 + size_t(s >> 1) * 16; }
constexpr size_t weight_offset(int s) { return gather_offset(s) + 32; }

inline uint8_t* group(uint8_t* table, int g) { return table + header_bytes + size_t(g) * group_bytes; }
inline const uint8_t* group(const uint8_t* table, int g) {
  return table + header_bytes + size_t(g) * group_bytes;
}

inline uint16_t base(const uint8_t* grp, int i) {
  uint16_t v;
  std::memcpy(&v, grp + 2 * i, 2);
  return v;
}
inline void set_base(uint8_t* grp, int i, uint32_t v) {
  const uint16_t b = uint16_t(v);
  std::memcpy(grp + 2 * i, &b, 2);
}

// Positions: 16.16 fixed point, every position clamped to [0, limit].
// A one-sample row has no room for two taps (limit below 0): it takes
// position 0, whose second tap carries no weight.
inline int32_t clamp_position(int64_t p, int32_t limit) {
  if (p > limit) p = limit;
  return p < 0 ? 0 : int32_t(p);
}
inline int32_t luma_limit(int32_t src_width) { return int32_t((int64_t(src_width) - 1) * 65536 - 1); }
// Truncation toward zero; values beyond the 32-bit range (never from a real
// picture) stop at its ends instead of being undefined.
inline int32_t truncate_to_i32(float p) {
  if (!(p > -2147483648.0f)) return INT32_MIN;
  if (p >= 2147483648.0f) return INT32_MAX;
  return int32_t(p);
}
// The float times 65536, truncated toward zero.
inline int32_t fixed_16_16(float v) { return truncate_to_i32(v * 65536.0f); }

}  // namespace resampler::row_table
