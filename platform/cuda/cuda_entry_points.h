#pragma once
// The entry points of the GPU driver module ("nvcuda.dll") and of the video
// decode module ("nvcuvid.dll") as the NVDEC decoder binds them at run time,
// and the seam through which tests offer a software device in their place.
// Without one, neither module exists on this machine: the facility reports
// absent and the codec factory moves on. Real driver modules are never
// opened, as the records of cuda_types.h are ours and not the driver's.
#include "platform/cuda/cuda_types.h"

#include <cstddef>
#include <cstdint>

namespace platform::cuda {

// Driver module.
using cu_init_fn = cu_result (*)(unsigned int flags);
using cu_device_get_fn = cu_result (*)(cu_device* device, int ordinal);
using cu_ctx_create_fn = cu_result (*)(cu_context* context, unsigned int flags, cu_device device);
using cu_ctx_destroy_fn = cu_result (*)(cu_context context);
using cu_ctx_pop_current_fn = cu_result (*)(cu_context* context);
using cu_ctx_push_current_fn = cu_result (*)(cu_context context);
using cu_stream_create_fn = cu_result (*)(cu_stream* stream, unsigned int flags);
using cu_stream_destroy_fn = cu_result (*)(cu_stream stream);
using cu_event_create_fn = cu_result (*)(cu_event* event, unsigned int flags);
using cu_event_destroy_fn = cu_result (*)(cu_event event);
using cu_event_record_fn = cu_result (*)(cu_event event, cu_stream stream);
using cu_event_synchronize_fn = cu_result (*)(cu_event event);
using cu_event_query_fn = cu_result (*)(cu_event event);
using cu_mem_alloc_pitch_fn = cu_result (*)(cu_device_ptr* pointer, std::size_t* pitch, std::size_t width_in_bytes,
                                            std::size_t height, unsigned int element_size);
using cu_mem_free_fn = cu_result (*)(cu_device_ptr pointer);
using cu_module_load_data_ex_fn = cu_result (*)(cu_module* module, const void* image, unsigned int option_count,
                                                void* options, void** option_values);
using cu_module_unload_fn = cu_result (*)(cu_module module);
using cu_occupancy_max_potential_block_size_fn = cu_result (*)(int* min_grid_size, int* block_size,
                                                               cu_function function, void* dynamic_shared_size,
                                                               std::size_t shared_size, int block_size_limit);
using cu_module_get_function_fn = cu_result (*)(cu_function* function, cu_module module, const char* name);
using cu_launch_kernel_fn = cu_result (*)(cu_function function, unsigned int grid_x, unsigned int grid_y,
                                          unsigned int grid_z, unsigned int block_x, unsigned int block_y,
                                          unsigned int block_z, unsigned int shared_bytes, cu_stream stream,
                                          void** kernel_params, void** extra);
using cu_memcpy2d_fn = cu_result (*)(const cuda_memcpy2d* copy);
using cu_memcpy2d_async_fn = cu_result (*)(const cuda_memcpy2d* copy, cu_stream stream);
using cu_mem_alloc_host_fn = cu_result (*)(void** pointer, std::size_t bytes);
using cu_mem_free_host_fn = cu_result (*)(void* pointer);

// Video decode module.
using cuvid_create_video_parser_fn = cu_result (*)(cuvid_video_parser* parser, cuvid_parser_params* params);
using cuvid_parse_video_data_fn = cu_result (*)(cuvid_video_parser parser, cuvid_source_data_packet* packet);
using cuvid_destroy_video_parser_fn = cu_result (*)(cuvid_video_parser parser);
using cuvid_create_decoder_fn = cu_result (*)(cuvid_decoder* decoder, cuvid_decode_create_info* info);
using cuvid_destroy_decoder_fn = cu_result (*)(cuvid_decoder decoder);
using cuvid_decode_picture_fn = cu_result (*)(cuvid_decoder decoder, cuvid_pic_params* picture);
using cuvid_get_decode_status_fn = cu_result (*)(cuvid_decoder decoder, int picture_index,
                                                 cuvid_decode_status* status);
using cuvid_map_video_frame_fn = cu_result (*)(cuvid_decoder decoder, int picture_index, cu_device_ptr* pointer,
                                               unsigned int* pitch, cuvid_proc_params* params);
using cuvid_unmap_video_frame_fn = cu_result (*)(cuvid_decoder decoder, cu_device_ptr pointer);
using cuvid_reconfigure_decoder_fn = cu_result (*)(cuvid_decoder decoder, cuvid_reconfigure_decoder_info* info);
using cuvid_ctx_lock_create_fn = cu_result (*)(cuvid_ctx_lock* lock, cu_context context);
using cuvid_ctx_lock_destroy_fn = cu_result (*)(cuvid_ctx_lock lock);
using cuvid_ctx_lock_fn = cu_result (*)(cuvid_ctx_lock lock, unsigned int flags);
using cuvid_ctx_unlock_fn = cu_result (*)(cuvid_ctx_lock lock, unsigned int flags);

// A module as the stand-in hands it out; null when absent.
using module_handle = const void*;

// Modules offered by a software device: a module by file name (for example
// "nvcuda.dll") and the address of an entry point in it, or null.
class module_source {
public:
    virtual ~module_source() = default;
    virtual module_handle open(const char* file_name) = 0;
    virtual void* symbol(module_handle module, const char* name) = 0;
};

// Installs a stand-in (null removes it). Install before the first decoder is
// constructed: the entry points are bound once per process.
void install_module_source(module_source* source);

// The module, or null when no stand-in offers it. A module stays loaded.
module_handle load_module(const char* file_name);
// The entry point, or null for a null module or a missing name.
void* module_symbol(module_handle module, const char* name);

}  // namespace platform::cuda
