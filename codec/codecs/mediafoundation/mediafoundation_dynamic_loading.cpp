#include "codec/codecs/mediafoundation/mediafoundation_dynamic_loading.h"

#include "runtime/util/dynamic_library.h"

#include <mutex>

namespace Zurudezave::ZAV::Codecs::details {

namespace {

class disk_module_source final : public mf::module_source {
public:
    void* find(const char* module, const char* symbol) override
    {
        // The holder releases only its name; the module stays loaded.
        Zivurav::dynamic_library library;
        const char* names[] = {module};
        Zivurav::load_first_library(library, names, 1);
        return Zivurav::library_symbol(library, symbol);
    }
};

template <class F>
void bind(F& entry, mf::module_source& modules, const char* module, const char* symbol)
{
    entry = reinterpret_cast<F>(modules.find(module, symbol));
}

}  // namespace

mf::module_source& disk_modules()
{
    static disk_module_source modules;
    return modules;
}

mediafoundation_dynamic_loading mediafoundation_dynamic_loading::load(mf::module_source& modules)
{
    mediafoundation_dynamic_loading t;
    bind(t.MFStartup, modules, "mfplat.dll", "MFStartup");
    bind(t.MFCreateSample, modules, "mfplat.dll", "MFCreateSample");
    bind(t.MFCreateMemoryBuffer, modules, "mfplat.dll", "MFCreateMemoryBuffer");
    bind(t.MFCreateMediaType, modules, "mfplat.dll", "MFCreateMediaType");
    bind(t.MFCreateAlignedMemoryBuffer, modules, "mfplat.dll", "MFCreateAlignedMemoryBuffer");
    bind(t.MFTEnumEx, modules, "mfplat.dll", "MFTEnumEx");
    bind(t.MFGetStrideForBitmapInfoHeader, modules, "mfplat.dll", "MFGetStrideForBitmapInfoHeader");
    // Older systems keep the stride helper in the video renderer's module.
    if (!t.MFGetStrideForBitmapInfoHeader)
        bind(t.MFGetStrideForBitmapInfoHeader, modules, "evr.dll", "MFGetStrideForBitmapInfoHeader");
    bind(t.MFCreateDXGIDeviceManager, modules, "mfplat.dll", "MFCreateDXGIDeviceManager");
    bind(t.MFGetService, modules, "mf.dll", "MFGetService");
    t.available = t.MFStartup && t.MFCreateSample && t.MFCreateMemoryBuffer && t.MFCreateMediaType &&
                  t.MFCreateAlignedMemoryBuffer && t.MFTEnumEx && t.MFGetStrideForBitmapInfoHeader && t.MFGetService;
    return t;
}

const mediafoundation_dynamic_loading& mediafoundation_dynamic_loading::get()
{
    static mediafoundation_dynamic_loading table;
    static std::once_flag once;
    std::call_once(once, [] {
        mf::module_source* stand_in = mf::installed_module_source();
        table = load(stand_in ? *stand_in : disk_modules());
    });
    return table;
}

}  // namespace Zurudezave::ZAV::Codecs::details
