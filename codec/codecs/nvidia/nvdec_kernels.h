#pragma once
// The two re-layout kernels the decoder runs on the GPU after each decoded
// picture: 4:2:0 surfaces become 4:2:2 by repeating each chroma row, with no
// arithmetic. Each thread of the launch grid converts one block (8 x 2 pixels
// for 8-bit, 2 x 2 for 16-bit). The bodies are plain C++ so that a software
// device runs the very code the decoder's launches name; a thread gets the
// global column and row of its block and the launch's parameter array.
#include "platform/cuda/cuda_types.h"

#include <cstdint>

namespace Zurudezave::ZAV::Codecs::details {

// The module text given to the driver: it names the two entry points.
extern const char nvdec_kernel_module_image[];

inline constexpr const char* uyvy_kernel_name = "y_cbcr_to_uyvy";
inline constexpr const char* p216_kernel_name = "p016_to_p216";

// Launch parameters, in order:
// y_cbcr_to_uyvy: luma, chroma (cu_device_ptr), surface pitch (unsigned),
//                 destination (cu_device_ptr), destination pitch (unsigned), width, height (int32)
// p016_to_p216:   luma, chroma (cu_device_ptr), surface pitch (unsigned), destination luma,
//                 destination chroma (cu_device_ptr), destination pitch (unsigned), width, height (int32)
using nvdec_kernel_thread = void (*)(std::uint32_t x, std::uint32_t y, void** params);

// The thread body of a kernel named in the module image, or null.
nvdec_kernel_thread find_nvdec_kernel(const char* name);

// Blocks per axis for a launch of 32 x 32 threads covering `units` blocks.
inline std::uint32_t nvdec_grid_size(std::int32_t pixels, std::int32_t pixels_per_thread)
{
    const std::uint32_t threads = (std::uint32_t(pixels) + pixels_per_thread - 1) / pixels_per_thread;
    return (threads + 31) / 32;
}

}  // namespace Zurudezave::ZAV::Codecs::details
