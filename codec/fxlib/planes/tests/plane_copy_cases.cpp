// The 4-byte plane copies as harness cases: the plain copy, and the copy
// with its opaque result, whose reference tests byte 3 of every copied pixel.
#include "codec/fxlib/planes/plane_copy.h"
#include "codec/fxlib/tests/kernel_cases.h"

#include <cstring>

namespace fxlib_test {

namespace {

// Row by row; a one-run copy writes the same bytes.
bool copy_reference(const planes& s, const planes& d, int w, int h)
{
    bool opaque = true;
    if (w <= 0 || h <= 0) return opaque;
    for (int r = 0; r < h; ++r) {
        std::memcpy(d[0].row(r), s[0].row(r), size_t(w) * 4);
        for (int x = 0; x < w; ++x) opaque = opaque && s[0].row(r)[4 * x + 3] == 255;
    }
    return opaque;
}

// Alpha 255 everywhere but, for two seeds in three, one 254 somewhere: in the
// vector part, in the tail, or in row padding that is not copied.
void nearly_opaque(size_t, uint8_t* bytes, size_t size, uint32_t seed)
{
    fill_random(bytes, size, seed);
    for (size_t i = 3; i < size; i += 4) bytes[i] = 255;
    if (size >= 4 && seed % 3 != 0) bytes[(size_t(seed) * 2654435761u % (size / 4)) * 4 + 3] = 254;
}

}  // namespace

std::vector<kernel_case> plane_copy_cases()
{
    kernel_case copy;
    copy.name = "copy_plane_u32";
    copy.sources = {full_plane(4)};
    copy.destinations = {full_plane(4)};
    copy.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::copy_plane_u32(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
    };
    copy.reference = [](const planes& s, const planes& d, int w, int h) { copy_reference(s, d, w, h); };

    kernel_case tested;
    tested.name = "copy_plane_u32_opaque_test";
    tested.sources = {full_plane(4)};
    tested.destinations = {full_plane(4), custom([](int) { return 1; }, [](int) { return 1; })};
    tested.fill = nearly_opaque;
    tested.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::copy_plane_u32_opaque_test(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h, d[1].data);
    };
    tested.reference = [](const planes& s, const planes& d, int w, int h) {
        d[1].data[0] = copy_reference(s, d, w, h) ? 1 : 0;
    };
    return {copy, tested};
}

}  // namespace fxlib_test
