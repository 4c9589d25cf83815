#pragma once
// The pictures the source sends, written straight into the encoder's 4:2:0
// planes in BT.601 studio range: a solid colour, or a moving test pattern
// (colour bars that scroll sideways under a white bar running down).
#include <cstdint>

namespace Zurudezave::ZAV::TestSource {

struct ycbcr {
    std::uint8_t y, cb, cr;
};

// BT.601 studio range (luma 16 to 235, chroma 16 to 240) of 0xRRGGBB.
ycbcr ycbcr_of_rgb(std::uint32_t rgb);

struct planes_420 {
    std::uint8_t* y;
    std::uint8_t* cb;
    std::uint8_t* cr;
    int y_stride, cb_stride, cr_stride;
    int width, height;  // even
};

void fill_solid(const planes_420& p, std::uint32_t rgb);
// Frame `index` of the pattern; it moves by a few pixels per frame.
void fill_pattern(const planes_420& p, std::uint64_t index);

}  // namespace Zurudezave::ZAV::TestSource
