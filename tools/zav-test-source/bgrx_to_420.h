#pragma once
// A captured picture as the X server gives it (32-bit pixels, blue first,
// the fourth byte unused) and its conversion into the encoder's 4:2:0
// planes in BT.601 studio range, the mapping of ycbcr_of_rgb: a solid colour
// captured from the screen encodes as the generator's of the same colour.
#include "tools/zav-test-source/picture_generator.h"

#include <cstdint>
#include <vector>

namespace Zurudezave::ZAV::TestSource {

struct bgrx_picture {
    std::vector<std::uint8_t> pixels;  // height rows of stride bytes
    int width = 0, height = 0, stride = 0;
    std::uint64_t serial = 0;  // counts the grabs; 0: no picture yet

    bool empty() const { return width <= 0 || height <= 0; }
    // Sizes the buffer for a picture, keeping its storage when it is large enough.
    void resize(int w, int h);
};

// The size a picture is encoded at: its own cropped to even numbers, at
// least 16x16 (padded) and at most 7680x4320 (cropped), the bounds of the
// source's settings.
struct picture_size {
    int width = 0, height = 0;
};
picture_size encoded_size_of(int width, int height);

// Writes `src` into `dst`: destination pixel (x, y) is source pixel
// (x << shift, y << shift), so shift 0 copies one to one (cropping a larger
// source) and shift 1 halves it by point sampling, for the half-size
// stream. Where the destination reaches past the source it is black. The
// chroma of each 2x2 block is that of the mean of its four pixels' RGB.
void convert_bgrx_to_420(const bgrx_picture& src, const planes_420& dst, int shift);

}  // namespace Zurudezave::ZAV::TestSource
