#pragma once
// The one GPU context of the process that every NVDEC decoder shares, with
// its decode context lock and the re-layout kernel module.
#include "codec/codecs/nvidia/nvidia_dynamic_loading.h"

#include <memory>

namespace Zurudezave::ZAV::Codecs::details {

class nvidia_cuda_instance {
public:
    // Makes the context of device 0, its lock and the kernels; `invalid`
    // stays true when any of them cannot be had.
    explicit nvidia_cuda_instance(const nvidia_dynamic_loading& api);
    ~nvidia_cuda_instance();
    nvidia_cuda_instance(const nvidia_cuda_instance&) = delete;
    nvidia_cuda_instance& operator=(const nvidia_cuda_instance&) = delete;

    // The live shared instance, or a new one published when it is valid.
    // Null when no valid instance can be made.
    static std::shared_ptr<nvidia_cuda_instance> acquire(const nvidia_dynamic_loading& api);

    const nvidia_dynamic_loading& api;
    platform::cuda::cu_context context = nullptr;
    platform::cuda::cuvid_ctx_lock lock = nullptr;
    platform::cuda::cu_module module = nullptr;
    platform::cuda::cu_function uyvy_kernel = nullptr;
    platform::cuda::cu_function p216_kernel = nullptr;
    bool invalid = true;
};

}  // namespace Zurudezave::ZAV::Codecs::details
