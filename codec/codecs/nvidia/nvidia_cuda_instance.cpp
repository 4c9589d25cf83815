#include "codec/codecs/nvidia/nvidia_cuda_instance.h"

#include "codec/codecs/nvidia/nvdec_kernels.h"

#include <mutex>

namespace Zurudezave::ZAV::Codecs::details {

using namespace platform::cuda;

nvidia_cuda_instance::nvidia_cuda_instance(const nvidia_dynamic_loading& a) : api(a)
{
    if (!api.available) return;
    cu_device device = 0;
    if (api.cuDeviceGet(&device, 0) != cuda_success) return;
    if (api.cuCtxCreate_v2(&context, ctx_sched_blocking_sync, device) != cuda_success) {
        context = nullptr;
        return;
    }
    if (api.cuvidCtxLockCreate(&lock, context) != cuda_success) {
        lock = nullptr;
        return;
    }
    if (api.cuModuleLoadDataEx(&module, nvdec_kernel_module_image, 0, nullptr, nullptr) != cuda_success) {
        module = nullptr;
        return;
    }
    if (api.cuModuleGetFunction(&uyvy_kernel, module, uyvy_kernel_name) != cuda_success ||
        api.cuModuleGetFunction(&p216_kernel, module, p216_kernel_name) != cuda_success)
        return;
    // The context is made current on this thread; the decoders bracket their
    // work with the lock instead, on whatever thread they run.
    cu_context popped = nullptr;
    invalid = !(api.cuCtxPopCurrent_v2(&popped) == cuda_success && popped == context);
}

nvidia_cuda_instance::~nvidia_cuda_instance()
{
    if (module) api.cuModuleUnload(module);
    // A lock that cannot be destroyed may still be held: leave the context.
    if (lock && api.cuvidCtxLockDestroy(lock) != cuda_success) return;
    if (context) api.cuCtxDestroy_v2(context);
}

std::shared_ptr<nvidia_cuda_instance> nvidia_cuda_instance::acquire(const nvidia_dynamic_loading& api)
{
    static std::mutex guard;
    static std::weak_ptr<nvidia_cuda_instance> shared;
    std::lock_guard<std::mutex> hold(guard);
    if (auto live = shared.lock()) return live;
    auto made = std::make_shared<nvidia_cuda_instance>(api);
    if (made->invalid) return nullptr;
    shared = made;
    return made;
}

}  // namespace Zurudezave::ZAV::Codecs::details
