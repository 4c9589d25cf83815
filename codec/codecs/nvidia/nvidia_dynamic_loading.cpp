/*
 * Fills a table of driver function pointers from two DLLs and reports in `available` whether the
 * set can be used. get() runs load() once for the process; load() checks the registry switch,
 * binds every name, then starts the driver. One missing entry point makes the table unavailable
 * but leaves the found pointers in place, so callers must test `available` and not a single
 * pointer.
 */
#include "codec/codecs/nvidia/nvidia_dynamic_loading.h"

#include <mutex>

namespace Zurudezave::ZAV::Codecs::details {

namespace {

// Binds one entry point; a missing one clears `complete`.
template <class F>
void bind(platform::cuda::module_handle module, const char* name, F& slot, bool& complete)
{
    // The cast takes its type from the slot, so nothing checks that the named function really has
    // that signature. `complete` is only ever cleared, which lets one flag gather the result of
    // all the calls.
    slot = reinterpret_cast<F>(platform::cuda::module_symbol(module, name));
    if (!slot) complete = false;
}

bool cuda_enabled(const platform::registry::store& registry)
{
    // A missing key or value, or a value that is not a DWORD, leaves it on.
    std::uint32_t enable = 1;
    const auto v = registry.get_value(platform::registry::hive::local_machine, "SOFTWARE\\ZAV", "EnableCUDA",
                                      platform::registry::rrf_rt_reg_dword);
    // The four bytes are joined lowest first: 01 00 00 00 gives 1. Any non-zero result counts as
    // on.
    if (v && v->data.size() == 4)
        enable = std::uint32_t(v->data[0]) | std::uint32_t(v->data[1]) << 8 | std::uint32_t(v->data[2]) << 16 |
                 std::uint32_t(v->data[3]) << 24;
    return enable != 0;
}

}  // namespace

nvidia_dynamic_loading nvidia_dynamic_loading::load(const platform::registry::store& registry)
{
    nvidia_dynamic_loading t;
    // Switched off, the table goes back with null pointers and `available` false, before any DLL
    // is opened.
    if (!cuda_enabled(registry)) return t;

    bool complete = true;
    // The module handle is not released here: the bound pointers are usable only while the DLL
    // stays loaded.
    const auto cuda = platform::cuda::load_module("nvcuda.dll");
    bind(cuda, "cuInit", t.cuInit, complete);
    bind(cuda, "cuDeviceGet", t.cuDeviceGet, complete);
    bind(cuda, "cuCtxCreate_v2", t.cuCtxCreate_v2, complete);
    bind(cuda, "cuCtxDestroy_v2", t.cuCtxDestroy_v2, complete);
    bind(cuda, "cuCtxPopCurrent_v2", t.cuCtxPopCurrent_v2, complete);
    bind(cuda, "cuCtxPushCurrent_v2", t.cuCtxPushCurrent_v2, complete);
    bind(cuda, "cuStreamCreate", t.cuStreamCreate, complete);
    bind(cuda, "cuStreamDestroy_v2", t.cuStreamDestroy_v2, complete);
    bind(cuda, "cuEventCreate", t.cuEventCreate, complete);
    bind(cuda, "cuEventDestroy_v2", t.cuEventDestroy_v2, complete);
    bind(cuda, "cuEventRecord", t.cuEventRecord, complete);
    bind(cuda, "cuEventSynchronize", t.cuEventSynchronize, complete);
    bind(cuda, "cuEventQuery", t.cuEventQuery, complete);
    bind(cuda, "cuMemAllocPitch_v2", t.cuMemAllocPitch_v2, complete);
    bind(cuda, "cuMemFree_v2", t.cuMemFree_v2, complete);
    bind(cuda, "cuModuleLoadDataEx", t.cuModuleLoadDataEx, complete);
    bind(cuda, "cuModuleUnload", t.cuModuleUnload, complete);
    bind(cuda, "cuOccupancyMaxPotentialBlockSize", t.cuOccupancyMaxPotentialBlockSize, complete);
    bind(cuda, "cuModuleGetFunction", t.cuModuleGetFunction, complete);
    bind(cuda, "cuLaunchKernel", t.cuLaunchKernel, complete);
    bind(cuda, "cuMemcpy2D_v2", t.cuMemcpy2D_v2, complete);
    bind(cuda, "cuMemcpy2DAsync_v2", t.cuMemcpy2DAsync_v2, complete);
    bind(cuda, "cuMemAllocHost_v2", t.cuMemAllocHost_v2, complete);
    bind(cuda, "cuMemFreeHost", t.cuMemFreeHost, complete);

    const auto cuvid = platform::cuda::load_module("nvcuvid.dll");
    bind(cuvid, "cuvidCreateVideoParser", t.cuvidCreateVideoParser, complete);
    bind(cuvid, "cuvidParseVideoData", t.cuvidParseVideoData, complete);
    bind(cuvid, "cuvidDestroyVideoParser", t.cuvidDestroyVideoParser, complete);
    bind(cuvid, "cuvidCreateDecoder", t.cuvidCreateDecoder, complete);
    bind(cuvid, "cuvidDestroyDecoder", t.cuvidDestroyDecoder, complete);
    bind(cuvid, "cuvidDecodePicture", t.cuvidDecodePicture, complete);
    bind(cuvid, "cuvidGetDecodeStatus", t.cuvidGetDecodeStatus, complete);
    bind(cuvid, "cuvidMapVideoFrame64", t.cuvidMapVideoFrame64, complete);
    bind(cuvid, "cuvidUnmapVideoFrame64", t.cuvidUnmapVideoFrame64, complete);
    bind(cuvid, "cuvidReconfigureDecoder", t.cuvidReconfigureDecoder, complete);
    bind(cuvid, "cuvidCtxLockCreate", t.cuvidCtxLockCreate, complete);
    bind(cuvid, "cuvidCtxLockDestroy", t.cuvidCtxLockDestroy, complete);
    bind(cuvid, "cuvidCtxLock", t.cuvidCtxLock, complete);
    bind(cuvid, "cuvidCtxUnlock", t.cuvidCtxUnlock, complete);

    // cuInit has to succeed before other driver calls can work. Its pointer is tested first
    // because binding may have failed, and it is called even if other names were missing.
    const bool started = t.cuInit && t.cuInit(0) == platform::cuda::cuda_success;
    t.available = complete && started;
    return t;
}

const nvidia_dynamic_loading& nvidia_dynamic_loading::get()
{
    static nvidia_dynamic_loading table;
    static std::once_flag once;
    // Threads arriving during the first call wait until the table is filled. The outcome is final,
    // good or bad: a later change of the registry setting is not noticed until the process
    // restarts.
    std::call_once(once, [] { table = load(platform::registry::store::from_environment()); });
    return table;
}

}  // namespace Zurudezave::ZAV::Codecs::details
