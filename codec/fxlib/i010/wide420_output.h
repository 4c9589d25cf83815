#pragma once
// The packed outputs that the row-pair conversions of 16-bit 4:2:0 pictures
// (I010 and P016) write: one plane, two rows per pass.
#include <cstdint>

namespace fxlib {

enum class packed_output : uint8_t { uyvy, bgra_bt2020, rgba_bt2020, bgra_bt709, rgba_bt709 };

}  // namespace fxlib
