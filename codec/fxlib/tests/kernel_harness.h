#pragma once
// One harness for every picture kernel: a case names its source and
// destination planes (bytes per row and rows, as functions of the picture's
// width and height), the entry under test and a scalar reference. The harness
// runs both on identical planes for every width, height, stride shape (tight,
// padded, negative, and sources and destinations of different kinds), buffer
// offset and instruction set, and compares every destination byte, including
// the padding and the guard bytes around each plane, which must stay as they
// were unless the reference writes them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fxlib_test {

// One plane as an entry sees it: the first row and the signed row stride.
struct plane {
    uint8_t* data = nullptr;
    int32_t stride = 0;

    uint8_t* row(int r) const { return data + int64_t(r) * stride; }
};

struct plane_shape {
    std::function<int(int width)> row_bytes;    // bytes the entry may touch in a row
    std::function<int(int height)> rows;        // rows of the plane
    int sample_bytes = 1;                       // strides stay multiples of this
};

// Common shapes.
plane_shape full_plane(int bytes_per_pixel);            // width x bytes, height rows
plane_shape half_rows(int bytes_per_pixel);             // width x bytes, height / 2 rows (4:2:0 chroma of nv12)
plane_shape half_width_half_rows();                     // width / 2 bytes, height / 2 rows (4:2:0 chroma)
plane_shape half_width_full_rows();                     // width / 2 bytes, height rows (4:2:2 chroma)
plane_shape custom(std::function<int(int)> row_bytes, std::function<int(int)> rows, int sample_bytes = 1);

using planes = std::vector<plane>;
using kernel_fn = std::function<void(const planes& src, const planes& dst, int width, int height)>;

struct kernel_case {
    std::string name;
    std::vector<plane_shape> sources;
    std::vector<plane_shape> destinations;
    kernel_fn run;        // the entry under test
    kernel_fn reference;  // writes exactly the bytes the entry must write
    // Fills source plane i (all its bytes); default: random bytes.
    std::function<void(size_t plane_index, uint8_t* bytes, size_t size, uint32_t seed)> fill;
    // Case filter; default: every width and height of the standard lists.
    std::function<bool(int width, int height)> accepts;
    std::vector<int> widths;   // default: standard_widths()
    std::vector<int> heights;  // default: standard_heights()
    int max_reports = 10;      // mismatches reported before the case gives up
};

const std::vector<int>& standard_widths();   // 0 1 2 7 8 9 15 16 17 31 32 33 63 64 1920
const std::vector<int>& standard_heights();  // 0 1 2 3 5

// Runs the case everywhere; reports each mismatch through gtest with the
// width, height, stride shape, offsets and instruction set.
void run_kernel_case(const kernel_case& c);

// Deterministic random bytes.
void fill_random(uint8_t* bytes, size_t size, uint32_t seed);

}  // namespace fxlib_test
