// Binding the platform's entry points (with the stride helper's fallback
// module) and the per-thread start-up of the platform and of COM.
#include "codec/codecs/mediafoundation/mf_startup.h"
#include "mf_stand_in.h"

#include <gtest/gtest.h>

#include <thread>

namespace Zurudezave::ZAV::Codecs::details {
namespace {

using mf_test::test_modules;

TEST(mediafoundation_dynamic_loading, binds_every_entry_point_and_needs_all_but_the_device_manager)
{
    struct expectation {
        const char* missing;
        bool available;
    };
    const expectation cases[] = {
        {"", true},
        {"mfplat.dll!MFGetStrideForBitmapInfoHeader", true},  // found in evr.dll instead
        {"mfplat.dll!MFCreateDXGIDeviceManager", true},
        {"mf.dll!MFGetService", false},
        {"mfplat.dll!MFTEnumEx", false},
        {"mfplat.dll!MFStartup", false},
        {"mfplat.dll!MFCreateAlignedMemoryBuffer", false},
    };
    for (const expectation& c : cases) {
        test_modules modules;
        if (*c.missing) modules.missing.insert(c.missing);
        const mediafoundation_dynamic_loading t = mediafoundation_dynamic_loading::load(modules);
        EXPECT_EQ(t.available, c.available) << c.missing;
        // Checked for unavailable tables too: an entry missing elsewhere must not cost the stride
        // helper its binding. In the second row the pointer can only have come from evr.dll.
        EXPECT_NE(t.MFGetStrideForBitmapInfoHeader, nullptr) << c.missing;
    }
    // With the symbol gone from both modules the fallback has nothing left, and the helper counts
    // as required.
    test_modules without_stride;
    without_stride.missing = {"mfplat.dll!MFGetStrideForBitmapInfoHeader", "evr.dll!MFGetStrideForBitmapInfoHeader"};
    EXPECT_FALSE(mediafoundation_dynamic_loading::load(without_stride).available);
    // The cases above accept this module set as available, so a user of the table has to test this
    // pointer before calling through it.
    test_modules without_manager;
    without_manager.missing = {"mfplat.dll!MFCreateDXGIDeviceManager"};
    EXPECT_EQ(mediafoundation_dynamic_loading::load(without_manager).MFCreateDXGIDeviceManager, nullptr);
}

TEST(mediafoundation_dynamic_loading, the_process_table_comes_from_the_installed_modules)
{
    EXPECT_TRUE(mediafoundation_dynamic_loading::get().available);
    // The same address both times: the process keeps one table and does not bind anew for each
    // caller.
    EXPECT_EQ(&mediafoundation_dynamic_loading::get(), &mediafoundation_dynamic_loading::get());
}

TEST(thread_startup, starts_once_per_thread_and_retries_after_a_failure)
{
    mf_test::reset_machine();
    // Start-up is remembered per thread, so a new thread begins blank whatever ran on the main
    // one. Joining at once keeps the unguarded media state to one thread at a time.
    std::thread([] {
        mf_test::media().startup_result = platform::mediafoundation::result::fail;
        { mf_initialize first; }
        EXPECT_FALSE(mf_started_on_this_thread());
        { mf_initialize again; }
        // Two failures, two calls: a failed start must not be remembered as done.
        EXPECT_EQ(mf_test::media().startups, 2);
        mf_test::media().startup_result = platform::mediafoundation::result::ok;
        { mf_initialize third; }
        // The object is already destroyed here, so the started state belongs to the thread and not
        // to the object's lifetime.
        EXPECT_TRUE(mf_started_on_this_thread());
        { mf_initialize fourth; }
        // Only the third object added a call; the fourth found the thread started.
        EXPECT_EQ(mf_test::media().startups, 3);
    }).join();
    // Another thread starts on its own.
    std::thread([] {
        mf_initialize other;
        EXPECT_TRUE(mf_started_on_this_thread());
    }).join();
    EXPECT_EQ(mf_test::media().startups, 4);
}

TEST(thread_startup, com_joins_once_and_tries_again_on_a_thread_in_another_apartment)
{
    mf_test::reset_machine();
    std::thread([] {
        mf_test::media().com_result = platform::mediafoundation::result::apartment_mismatch;
        { com_initialize refused; }
        EXPECT_FALSE(com_initialized_on_this_thread());
        mf_test::media().com_result = platform::mediafoundation::result::ok_false;  // already joined counts
        { com_initialize joined; }
        EXPECT_TRUE(com_initialized_on_this_thread());
        { com_initialize again; }
        // One call for the refusal and one for the join; the last object makes none.
        EXPECT_EQ(mf_test::media().com_calls, 2);
    }).join();
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs::details
