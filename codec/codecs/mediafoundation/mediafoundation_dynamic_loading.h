#pragma once
// The media platform's entry points, bound once per process from its
// modules the first time any media-transform codec is built. The modules are
// never unloaded, so the entry points stay valid for the life of the process.
#include "platform/mediafoundation/mf_entry_points.h"

namespace Zurudezave::ZAV::Codecs::details {

namespace mf = ::platform::mediafoundation;

struct mediafoundation_dynamic_loading {
    mf::startup_fn MFStartup = nullptr;
    mf::create_sample_fn MFCreateSample = nullptr;
    mf::create_memory_buffer_fn MFCreateMemoryBuffer = nullptr;
    mf::create_media_type_fn MFCreateMediaType = nullptr;
    mf::create_aligned_memory_buffer_fn MFCreateAlignedMemoryBuffer = nullptr;
    mf::enum_transforms_fn MFTEnumEx = nullptr;
    mf::get_stride_for_bitmap_info_header_fn MFGetStrideForBitmapInfoHeader = nullptr;
    mf::create_dxgi_device_manager_fn MFCreateDXGIDeviceManager = nullptr;  // may stay null
    mf::get_service_fn MFGetService = nullptr;
    // Every entry point but the device manager's was found.
    bool available = false;

    // The process's table, loaded on first use; concurrent first callers wait
    // for the first to finish.
    static const mediafoundation_dynamic_loading& get();

    // The loading steps over a set of modules: the installed stand-in's when
    // there is one, else the modules on disk.
    static mediafoundation_dynamic_loading load(mf::module_source& modules);
};

// The modules on disk, loaded by their system names.
mf::module_source& disk_modules();

}  // namespace Zurudezave::ZAV::Codecs::details
