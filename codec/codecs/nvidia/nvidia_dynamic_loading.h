#pragma once
// The GPU driver and video-decode entry points, bound once per process unless
// the machine's "EnableCUDA" setting switches them off.
#include "platform/cuda/cuda_entry_points.h"
#include "platform/registry/registry_store.h"

namespace Zurudezave::ZAV::Codecs::details {

struct nvidia_dynamic_loading {
    // "nvcuda.dll"
    platform::cuda::cu_init_fn cuInit = nullptr;
    platform::cuda::cu_device_get_fn cuDeviceGet = nullptr;
    platform::cuda::cu_ctx_create_fn cuCtxCreate_v2 = nullptr;
    platform::cuda::cu_ctx_destroy_fn cuCtxDestroy_v2 = nullptr;
    platform::cuda::cu_ctx_pop_current_fn cuCtxPopCurrent_v2 = nullptr;
    platform::cuda::cu_ctx_push_current_fn cuCtxPushCurrent_v2 = nullptr;
    platform::cuda::cu_stream_create_fn cuStreamCreate = nullptr;
    platform::cuda::cu_stream_destroy_fn cuStreamDestroy_v2 = nullptr;
    platform::cuda::cu_event_create_fn cuEventCreate = nullptr;
    platform::cuda::cu_event_destroy_fn cuEventDestroy_v2 = nullptr;
    platform::cuda::cu_event_record_fn cuEventRecord = nullptr;
    platform::cuda::cu_event_synchronize_fn cuEventSynchronize = nullptr;
    platform::cuda::cu_event_query_fn cuEventQuery = nullptr;
    platform::cuda::cu_mem_alloc_pitch_fn cuMemAllocPitch_v2 = nullptr;
    platform::cuda::cu_mem_free_fn cuMemFree_v2 = nullptr;
    platform::cuda::cu_module_load_data_ex_fn cuModuleLoadDataEx = nullptr;
    platform::cuda::cu_module_unload_fn cuModuleUnload = nullptr;
    platform::cuda::cu_occupancy_max_potential_block_size_fn cuOccupancyMaxPotentialBlockSize = nullptr;
    platform::cuda::cu_module_get_function_fn cuModuleGetFunction = nullptr;
    platform::cuda::cu_launch_kernel_fn cuLaunchKernel = nullptr;
    platform::cuda::cu_memcpy2d_fn cuMemcpy2D_v2 = nullptr;
    platform::cuda::cu_memcpy2d_async_fn cuMemcpy2DAsync_v2 = nullptr;
    platform::cuda::cu_mem_alloc_host_fn cuMemAllocHost_v2 = nullptr;
    platform::cuda::cu_mem_free_host_fn cuMemFreeHost = nullptr;
    // "nvcuvid.dll"
    platform::cuda::cuvid_create_video_parser_fn cuvidCreateVideoParser = nullptr;
    platform::cuda::cuvid_parse_video_data_fn cuvidParseVideoData = nullptr;
    platform::cuda::cuvid_destroy_video_parser_fn cuvidDestroyVideoParser = nullptr;
    platform::cuda::cuvid_create_decoder_fn cuvidCreateDecoder = nullptr;
    platform::cuda::cuvid_destroy_decoder_fn cuvidDestroyDecoder = nullptr;
    platform::cuda::cuvid_decode_picture_fn cuvidDecodePicture = nullptr;
    platform::cuda::cuvid_get_decode_status_fn cuvidGetDecodeStatus = nullptr;
    platform::cuda::cuvid_map_video_frame_fn cuvidMapVideoFrame64 = nullptr;
    platform::cuda::cuvid_unmap_video_frame_fn cuvidUnmapVideoFrame64 = nullptr;
    platform::cuda::cuvid_reconfigure_decoder_fn cuvidReconfigureDecoder = nullptr;
    platform::cuda::cuvid_ctx_lock_create_fn cuvidCtxLockCreate = nullptr;
    platform::cuda::cuvid_ctx_lock_destroy_fn cuvidCtxLockDestroy = nullptr;
    platform::cuda::cuvid_ctx_lock_fn cuvidCtxLock = nullptr;
    platform::cuda::cuvid_ctx_unlock_fn cuvidCtxUnlock = nullptr;

    // Every entry point was found and the driver started.
    bool available = false;

    // The process-wide table, filled on first use from the registry of the
    // environment and the installed modules.
    static const nvidia_dynamic_loading& get();

    // One filling of the table: reads "EnableCUDA" from HKLM "SOFTWARE\ZAV"
    // (0 switches the modules off: nothing is opened), else binds and starts.
    static nvidia_dynamic_loading load(const platform::registry::store& registry);
};

}  // namespace Zurudezave::ZAV::Codecs::details
