// Binding the driver modules, the registry switch and the shared context.
#include "codec/codecs/nvidia/nvidia_cuda_instance.h"
#include "nvdec_test_support.h"
#include "platform/testing/temp_dir.h"

using namespace Zurudezave::ZAV::Codecs::details;

namespace {

// Covers the steps before any decoding: a registry store is turned into a table of driver
// functions, the table into an instance with context, lock and kernels, and that instance is
// shared by decoders. Tests on load call it directly with a store of their own, while the later
// ones use the process-wide table from get. Failures are injected through the software device,
// which is reset between cases so that its counters start from zero.
class loading : public nvdec_test::fixture {
protected:
    // Each call overwrites the same file in the fixture's directory, so a store is meant to be
    // used before the next one is made.
    platform::registry::store registry_with(const char* json)
    {
        dir_.write("HKEY_LOCAL_MACHINE.json", json);
        return platform::registry::store(dir_.path());
    }
    platform::testing::temp_dir dir_;
};

TEST_F(loading, registry_switch)
{
    struct row {
        const char* json;
        bool available;
    } rows[] = {
        {"{}", true},
        {R"({"SOFTWARE\\ZAV": {}})", true},
        {R"({"SOFTWARE\\ZAV": {"EnableCUDA": {"type": "REG_DWORD", "data": 1}}})", true},
        {R"({"SOFTWARE\\ZAV": {"EnableCUDA": {"type": "REG_SZ", "data": "0"}}})", true},
        {R"({"SOFTWARE\\ZAV": {"EnableCUDA": {"type": "REG_DWORD", "data": 0}}})", false},
    };
    for (const row& r : rows) {
        software_gpu::reset();
        const auto table = nvidia_dynamic_loading::load(registry_with(r.json));
        EXPECT_EQ(table.available, r.available) << r.json;
        // Switched off, not even the modules are looked for.
        EXPECT_EQ(software_gpu::gpu().opens, r.available ? 2 : 0) << r.json;
    }
}

TEST_F(loading, every_entry_point_and_a_started_driver_are_needed)
{
    const auto registry = registry_with("{}");
    // A sample of names from both the cu and the cuvid families; one absent symbol makes the whole
    // table unavailable.
    for (const char* missing : {"cuInit", "cuEventQuery", "cuMemFreeHost", "cuvidReconfigureDecoder", "cuvidCtxUnlock"}) {
        software_gpu::reset();
        software_gpu::gpu().missing_symbols.insert(missing);
        EXPECT_FALSE(nvidia_dynamic_loading::load(registry).available) << missing;
    }
    software_gpu::reset();
    // Here every symbol is found but starting the driver fails, which has to count as unavailable
    // too.
    software_gpu::gpu().failing.insert("cuInit");
    EXPECT_FALSE(nvidia_dynamic_loading::load(registry).available);

    software_gpu::reset();
    software_gpu::gpu().offer_modules = false;
    EXPECT_FALSE(nvidia_dynamic_loading::load(registry).available);

    // Without a software device the layer has no modules at all.
    software_gpu::reset();
    platform::cuda::install_module_source(nullptr);
    EXPECT_FALSE(nvidia_dynamic_loading::load(registry).available);
    EXPECT_EQ(software_gpu::gpu().opens, 0);
    // The module source is global, so it is put back before the check that loading works again.
    software_gpu::install();

    software_gpu::reset();
    const auto table = nvidia_dynamic_loading::load(registry);
    EXPECT_TRUE(table.available);
    EXPECT_EQ(software_gpu::gpu().count("cuInit"), 1);
}

TEST_F(loading, instance_steps_that_fail_leave_it_invalid_and_clean)
{
    // Bound before any step is made to fail, so the failures below hit the building of the
    // instance and not the loading.
    const auto& api = nvidia_dynamic_loading::get();
    ASSERT_TRUE(api.available);
    for (const char* step : {"cuDeviceGet", "cuCtxCreate_v2", "cuvidCtxLockCreate", "cuModuleLoadDataEx",
                             "cuModuleGetFunction", "cuCtxPopCurrent_v2"}) {
        software_gpu::reset();
        software_gpu::gpu().failing.insert(step);
        EXPECT_EQ(nvidia_cuda_instance::acquire(api), nullptr) << step;
        // Whatever was created before the failing step must already be released, although no
        // instance was handed out.
        EXPECT_TRUE(software_gpu::gpu().nothing_live()) << step;
        // A decoder refuses, and the factory moves on.
        EXPECT_TRUE(nvdec_test::make("H264")->not_usable) << step;
    }
    software_gpu::reset();
    // Constructed directly instead of through acquire, so that its members can be looked at.
    nvidia_cuda_instance made(api);
    EXPECT_FALSE(made.invalid);
    EXPECT_NE(made.uyvy_kernel, made.p216_kernel);
}

TEST_F(loading, decoders_share_one_context_while_any_lives)
{
    software_gpu::reset();
    auto first = nvdec_test::make("H264");
    auto second = nvdec_test::make("HEVC");
    ASSERT_FALSE(first->not_usable);
    ASSERT_FALSE(second->not_usable);
    EXPECT_EQ(software_gpu::gpu().count("cuCtxCreate_v2"), 1);
    EXPECT_EQ(software_gpu::gpu().contexts, 1);
    first.reset();
    // The second decoder still holds the instance, so the context must outlive the first.
    EXPECT_EQ(software_gpu::gpu().contexts, 1);
    second.reset();
    EXPECT_EQ(software_gpu::gpu().contexts, 0);
    EXPECT_EQ(software_gpu::gpu().modules, 0);
    // The shared instance went away with its last user, so this decoder builds a new one; the
    // count is 2 because the device was not reset in between.
    auto third = nvdec_test::make("H264");
    EXPECT_EQ(software_gpu::gpu().count("cuCtxCreate_v2"), 2);
}

}  // namespace
