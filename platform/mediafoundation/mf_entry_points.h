#pragma once
// The platform's media entry points as the codecs bind them from the
// platform's modules at run time, and the seam through which tests offer a
// stand-in of those modules. Without a stand-in the modules are looked for
// on disk, where this machine has none, so the facility reports absent.
#include "platform/mediafoundation/mf_objects.h"

#include <cstdint>
#include <vector>

namespace platform::mediafoundation {

// One type per entry point; the names say which.
using startup_fn = result (*)(std::uint32_t version, std::uint32_t flags);
using create_sample_fn = result (*)(sample_ptr& sample);
using create_memory_buffer_fn = result (*)(std::uint32_t max_length, media_buffer_ptr& buffer);
using create_media_type_fn = result (*)(media_type_ptr& type);
// The alignment is passed as a mask: the alignment in bytes minus 1.
using create_aligned_memory_buffer_fn = result (*)(std::uint32_t max_length, std::uint32_t alignment_mask,
                                                   media_buffer_ptr& buffer);
// Null input or output: any. The activation objects are appended in the platform's order.
using enum_transforms_fn = result (*)(transform_category category, std::uint32_t flags, const type_key* input,
                                      const type_key* output, std::vector<activate_ptr>& found);
using get_stride_for_bitmap_info_header_fn = result (*)(std::uint32_t fourcc, std::uint32_t width,
                                                        std::int32_t& stride);
using create_dxgi_device_manager_fn = result (*)(std::uint32_t& reset_token, dxgi_device_manager_ptr& manager);
// Bound but never called by the codecs; only its presence counts.
using get_service_fn = result (*)();

// Modules offered by a stand-in: the address of an entry point by module
// file name (for example "mfplat.dll") and symbol name, or null.
class module_source {
public:
    virtual ~module_source() = default;
    virtual void* find(const char* module, const char* symbol) = 0;
};

// Installs a stand-in (null removes it). Install before the first codec is
// constructed: the entry points are bound once per process.
void install_module_source(module_source* source);
module_source* installed_module_source();

// COM: the per-thread apartment and the creation of registered classes.
// The default joins every thread (it has no apartments to refuse) and knows
// no class.
class com_provider {
public:
    virtual ~com_provider() = default;
    virtual result initialize(apartment kind) = 0;
    virtual result create_instance(media_guid class_id, transform_ptr& object) = 0;
};

void install_com_provider(com_provider* provider);
com_provider& current_com_provider();

inline result co_initialize_ex(apartment kind) { return current_com_provider().initialize(kind); }
inline result co_create_instance(media_guid class_id, transform_ptr& object)
{
    return current_com_provider().create_instance(class_id, object);
}

}  // namespace platform::mediafoundation
