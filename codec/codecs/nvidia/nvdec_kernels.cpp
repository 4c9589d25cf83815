/*
 * Holds the module text naming two kernels, together with the CPU bodies that do their work.
 * find_nvdec_kernel turns a kernel name into a body, which is then called once per grid thread
 * with its block position. A body reads its parameters by index, leaves if its block starts
 * outside the picture, and otherwise spreads one chroma row over up to two output rows. No state
 * is shared between threads.
 */
#include "codec/codecs/nvidia/nvdec_kernels.h"

#include <cstring>

namespace Zurudezave::ZAV::Codecs::details {

const char nvdec_kernel_module_image[] =
    "// zav nvdec re-layout kernels\n"
    ".entry y_cbcr_to_uyvy\n"
    ".entry p016_to_p216\n";

namespace {

// T must be the exact type stored at that index, because sizeof T bytes are read from it. Copying
// avoids any alignment demand on the pointer.
template <class T>
T param(void** params, int index)
{
    T value;
    std::memcpy(&value, params[index], sizeof value);
    return value;
}

std::uint8_t* at(platform::cuda::cu_device_ptr base, std::size_t offset)
{
    return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(base)) + offset;
}

// A block's second row is written only inside the picture: for an odd height
// it would land on the next plane (deep pictures keep chroma right below luma).
void y_cbcr_to_uyvy(std::uint32_t x, std::uint32_t y, void** params)
{
    const auto luma = param<platform::cuda::cu_device_ptr>(params, 0);
    const auto chroma = param<platform::cuda::cu_device_ptr>(params, 1);
    const auto pitch = param<unsigned>(params, 2);
    const auto out = param<platform::cuda::cu_device_ptr>(params, 3);
    const auto out_pitch = param<unsigned>(params, 4);
    const auto width = param<std::int32_t>(params, 5);
    const auto height = param<std::int32_t>(params, 6);
    const std::uint64_t column = std::uint64_t(x) * 8, row = std::uint64_t(y) * 2;
    // The launch grid is rounded up to groups of 32 threads, so some blocks lie outside. At width
    // 48, x = 5 starts at column 40 and works; x = 6 starts at 48 and returns.
    if (width <= 0 || height <= 0 || column >= std::uint64_t(width) || row >= std::uint64_t(height)) return;

    const std::uint8_t* c = at(chroma, std::size_t(y) * pitch + column);
    for (std::uint64_t r = row; r < row + 2 && r < std::uint64_t(height); ++r) {
        const std::uint8_t* l = at(luma, r * pitch + column);
        std::uint8_t* d = at(out, r * out_pitch + column * 2);
        // Each step makes two pixels from one chroma pair. All 8 pixels are written even when the
        // width ends inside the block, so rows need room for the width rounded up to 8.
        for (int i = 0; i < 4; ++i) {
            d[4 * i + 0] = c[2 * i];
            d[4 * i + 1] = l[2 * i];
            d[4 * i + 2] = c[2 * i + 1];
            d[4 * i + 3] = l[2 * i + 1];
        }
    }
}

void p016_to_p216(std::uint32_t x, std::uint32_t y, void** params)
{
    const auto luma = param<platform::cuda::cu_device_ptr>(params, 0);
    const auto chroma = param<platform::cuda::cu_device_ptr>(params, 1);
    const auto pitch = param<unsigned>(params, 2);
    const auto out_luma = param<platform::cuda::cu_device_ptr>(params, 3);
    const auto out_chroma = param<platform::cuda::cu_device_ptr>(params, 4);
    const auto out_pitch = param<unsigned>(params, 5);
    const auto width = param<std::int32_t>(params, 6);
    const auto height = param<std::int32_t>(params, 7);
    const std::uint64_t column = std::uint64_t(x) * 2, row = std::uint64_t(y) * 2;
    if (width <= 0 || height <= 0 || column >= std::uint64_t(width) || row >= std::uint64_t(height)) return;

    const std::uint8_t* c = at(chroma, std::size_t(y) * pitch + column * 2);
    for (std::uint64_t r = row; r < row + 2 && r < std::uint64_t(height); ++r) {
        // Four bytes are two 16-bit luma samples, or one chroma pair shared by those two pixels.
        std::memcpy(at(out_luma, r * out_pitch + column * 2), at(luma, r * pitch + column * 2), 4);
        std::memcpy(at(out_chroma, r * out_pitch + column * 2), c, 4);
    }
}

}  // namespace

nvdec_kernel_thread find_nvdec_kernel(const char* name)
{
    if (!name) return nullptr;
    if (std::strcmp(name, uyvy_kernel_name) == 0) return y_cbcr_to_uyvy;
    if (std::strcmp(name, p216_kernel_name) == 0) return p016_to_p216;
    return nullptr;
}

}  // namespace Zurudezave::ZAV::Codecs::details
