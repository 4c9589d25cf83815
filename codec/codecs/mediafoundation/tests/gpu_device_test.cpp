// The adapter list: which adapters qualify, how a decoder's adapter is
// chosen (load across processes, profile, preferred list), and the
// process-wide sharing of the list.
#include "codec/codecs/mediafoundation/gpu_device.h"
#include "mf_stand_in.h"
#include "test_frames.h"

#include <gtest/gtest.h>

namespace Zurudezave::ZAV::Codecs::details::video_codec_impl {
namespace {

using mf_test::fake_adapter_setup;
using mf_test::graphics;
namespace d3d = platform::d3d11;

// The full set, used as the default of add_adapter, so that an adapter drops out for its failing
// step or its name and not for a missing profile.
const std::set<d3d::decoder_profile> all_profiles = {d3d::decoder_profile::mpeg2_vld, d3d::decoder_profile::h264_vld_nofgt,
                                                     d3d::decoder_profile::hevc_vld_main,
                                                     d3d::decoder_profile::hevc_vld_main10};

class gpu_device_test : public ::testing::Test {
protected:
    void SetUp() override { mf_test::reset_machine(); }
    // LUIDs repeat from test to test, since they depend only on the adapter's index and on values
    // fixed for the process. Without the removal, units taken in one test would count as load in
    // the next.
    void TearDown() override { mf_test::remove_test_semaphores(); }

    d3d::adapter_luid add_adapter(std::u16string name, std::set<d3d::decoder_profile> profiles = all_profiles,
                                  fake_adapter_setup::failure fails = fake_adapter_setup::none)
    {
        // The index has to be read before push_back: it is the position the adapter is about to
        // get, the same number adapter_index_of later reports for its device.
        const d3d::adapter_luid luid = mf_test::test_luid(std::uint32_t(graphics().adapters.size()));
        graphics().adapters.push_back({std::move(name), luid, std::move(profiles), fails});
        return luid;
    }
    // The array reference admits a four-character literal with its terminator. 1920x1080 stays
    // within the 8192 limit of the fake video device, so the size never decides a selection here.
    static video_frame_info stream(const char (&four)[5]) { return mf_test::video_frame(fourcc(four), 1920, 1080); }
};

TEST_F(gpu_device_test, adapters_failing_any_step_are_left_out)
{
    add_adapter(u"no description", all_profiles, fake_adapter_setup::description);
    add_adapter(u"no device", all_profiles, fake_adapter_setup::device);
    add_adapter(u"no multithread", all_profiles, fake_adapter_setup::multithread);
    add_adapter(u"no video", all_profiles, fake_adapter_setup::video);
    // Fifth in the machine, so its device index is 4 although it is the sole entry in the list.
    // The non-ASCII letter checks the conversion from UTF-16 to UTF-8, where U+00E4 becomes C3 A4.
    const d3d::adapter_luid good = add_adapter(u"Zentra Gr\u00e4phix 9000");
    gpu_device list;
    ASSERT_EQ(list.adapters.size(), 1u);
    EXPECT_FALSE(list.empty);
    EXPECT_EQ(list.adapters[0].name, "Zentra Gr\xC3\xA4phix 9000");
    EXPECT_EQ(mf_test::adapter_index_of(list.adapters[0].device), 4);
    // Building the list must not take a load unit; that is left to select.
    EXPECT_EQ(mf_test::units_taken(good), 0);

    graphics().factory_fails = true;
    EXPECT_TRUE(gpu_device().empty);
}

TEST_F(gpu_device_test, decoders_spread_over_adapters_by_load_across_processes)
{
    const d3d::adapter_luid a = add_adapter(u"Adapter A");
    const d3d::adapter_luid b = add_adapter(u"Adapter B");
    gpu_device list;
    // Equal loads: the later adapter wins; then the earlier one has less load.
    gpu_adapter first = list.select(stream("H264"), false, {});
    EXPECT_EQ(first.name, "Adapter B");
    EXPECT_TRUE(first.holds_load_unit);
    gpu_adapter second = list.select(stream("H264"), false, {});
    EXPECT_EQ(second.name, "Adapter A");
    EXPECT_EQ(mf_test::units_taken(a), 1);
    EXPECT_EQ(mf_test::units_taken(b), 1);
    // Two more decoders of another process on A: the next one here goes to B.
    mf_test::take_units(a, 2);
    // A now stands at three units, one from second and two from outside, against one on B. B then
    // rises to two: the unit of first and the one this selection took.
    EXPECT_EQ(list.select(stream("M2V1"), false, {}).name, "Adapter B");
    EXPECT_EQ(mf_test::units_taken(b), 2);
}

TEST_F(gpu_device_test, a_preferred_list_matches_by_name_ignoring_case)
{
    struct name_case {
        const char* entry;
        std::int32_t mode;
        bool matches;
    };
    // Mode 7 is neither of the two modes, so that entry must fail even though its text equals the
    // name. The 9001 row fails on its last digit alone.
    const name_case cases[] = {
        {"graphix", preferred_gpu::e_substr, true},
        {"graphix", preferred_gpu::e_equal, false},
        {"ZENTRA GRAPHIX 9000", preferred_gpu::e_equal, true},
        {"zentra graphix 9000", preferred_gpu::e_substr, true},
        {"Graphix 9001", preferred_gpu::e_substr, false},
        {"Zentra Graphix 9000", 7, false},
    };
    for (const name_case& c : cases)
        EXPECT_EQ(gpu_name_matches({c.entry, c.mode}, "Zentra Graphix 9000"), c.matches) << c.entry << " " << c.mode;

    add_adapter(u"Zentra Graphix 9000");
    add_adapter(u"Other Board");
    gpu_device list;
    bool excluded = false;
    // Without a list the tie would go to the later adapter, Other Board, so this result has to
    // come from the name match.
    EXPECT_EQ(list.select(stream("H264"), false, {{"graphix", preferred_gpu::e_substr}}, &excluded).name,
              "Zentra Graphix 9000");
    EXPECT_FALSE(excluded);
    // Both adapters can decode H264 and only the names stand in the way, which is the case the
    // flag reports.
    EXPECT_TRUE(list.select(stream("H264"), false, {{"nothing here", preferred_gpu::e_substr}}, &excluded).empty());
    EXPECT_TRUE(excluded);
    // An empty list restricts nothing, and the call must bring the flag back to false after the
    // previous one set it.
    EXPECT_EQ(list.select(stream("H264"), false, {}, &excluded).name, "Other Board");
    EXPECT_FALSE(excluded);
}

TEST_F(gpu_device_test, deep_hevc_needs_main10_and_an_incapable_adapter_is_not_counted_as_excluded)
{
    add_adapter(u"Eight Bit Only", {d3d::decoder_profile::hevc_vld_main, d3d::decoder_profile::h264_vld_nofgt});
    gpu_device list;
    // Starts as true so that the check below proves select writes false itself. The name entry
    // matches nothing either, yet the missing main10 profile has to take precedence over it.
    bool excluded = true;
    EXPECT_TRUE(list.select(stream("HEVC"), true, {{"nothing", preferred_gpu::e_substr}}, &excluded).empty());
    EXPECT_FALSE(excluded);
    EXPECT_FALSE(list.select(stream("HEVC"), false, {}).empty());
    add_adapter(u"Deep");
    // The first list was enumerated before Deep was added, so a second one is needed to see it.
    gpu_device two;
    EXPECT_EQ(two.select(stream("HEVC"), true, {}).name, "Deep");
    // Formats the adapters do not decode at all.
    EXPECT_TRUE(two.select(stream("VP90"), false, {}, &excluded).empty());
    EXPECT_FALSE(excluded);
}

TEST_F(gpu_device_test, the_shared_list_lives_while_held_and_is_enumerated_afresh_after)
{
    const d3d::adapter_luid a = add_adapter(u"Adapter A");
    std::shared_ptr<gpu_device> one = gpu_device::shared();
    std::shared_ptr<gpu_device> two = gpu_device::shared();
    EXPECT_EQ(one, two);
    EXPECT_EQ(graphics().enumerations, 1);
    // Both holders have to let go: a list still held by one would be handed out again, without
    // Adapter B.
    one.reset();
    two.reset();
    add_adapter(u"Adapter B");
    std::shared_ptr<gpu_device> three = gpu_device::shared();
    EXPECT_EQ(graphics().enumerations, 2);
    EXPECT_EQ(three->adapters.size(), 2u);
    EXPECT_EQ(mf_test::units_taken(a), 0);
}

TEST_F(gpu_device_test, staging_textures_are_cpu_readable_copies)
{
    add_adapter(u"Adapter A");
    gpu_device list;
    const staging_texture t = list.adapters[0].create_staging_texture(1920, 1080, d3d::pixel_format::p010);
    ASSERT_TRUE(t.texture);
    EXPECT_EQ(t.desc.width, 1920u);
    EXPECT_EQ(t.desc.height, 1080u);
    EXPECT_EQ(t.desc.mip_levels, 1u);
    EXPECT_EQ(t.desc.array_size, 1u);
    EXPECT_EQ(t.desc.format, d3d::pixel_format::p010);
    EXPECT_EQ(t.desc.sample_count, 1u);
    EXPECT_EQ(t.desc.usage, d3d::texture_usage::staging);
    EXPECT_EQ(t.desc.cpu_access_flags, d3d::cpu_access_read);
    EXPECT_EQ(t.desc.bind_flags, 0u);
    // The flag is read when a texture is created, so it also acts on a list built earlier.
    graphics().staging_fails = true;
    EXPECT_FALSE(list.adapters[0].create_staging_texture(64, 64, d3d::pixel_format::nv12).texture);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs::details::video_codec_impl
