/*
 * Checks the exact text of kernel object names, the limits of the library identifier, the order
 * and conversion of wide strings, the writer side of the read-write lock, and the reading of debug
 * switches from a registry store. The identifier is state that outlives a single test, so the
 * tests that set it change it back at their end. The lock and switch tests use only local objects
 * and a temporary directory.
 */
#include "kelvo/ipc/debug_switches.h"
#include "kelvo/ipc/library_identifier.h"
#include "kelvo/ipc/locks.h"
#include "kelvo/ipc/object_names.h"

#include "platform/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace Kelvo::Zuzuzerodured3;
using namespace Kelvo::Zuzuzerodured3::implementation;

TEST(kc3_names, catalogue_formats)
{
    ASSERT_TRUE(set_library_identifier(L"grp."));
    // The names are built as this array is initialised, so the identifier has to be set before it.
    // Numbers are eight upper-case hex digits padded with zeros, but the wake names pad with
    // spaces (0x1A2B becomes four spaces and 1A2B) and carry no identifier.
    struct row {
        std::wstring got, want;
    } rows[] = {
        {memory_block_name(0x4A), L"grp.TXKC3_mmp_0000004A"},
        {memory_block_lock_name(0xDEADBEEF), L"grp.TXKC3_met_DEADBEEF"},
        {server_block_name(L"KC3.debug"), L"grp.TXKC3_mmp_KC3.debug"},
        {slot_freed_name(L"q"), L"grp.TXKC3_evt1_q"},
        {message_posted_name(L"q"), L"grp.TXKC3_evt2_q"},
        {alive_name(L"q"), L"grp.TXKC3_alv_q"},
        {trigger_name(1), L"grp.TXKC3_tgr_00000001"},
        {process_wake_name(0x1A2B), L"TXKC3_prcs__    1A2B"},
        {process_wake_name(0x12345678), L"TXKC3_prcs__12345678"},
    };
    for (const auto& r : rows) EXPECT_EQ(r.got, r.want);
    ASSERT_TRUE(set_library_identifier(nullptr));
    EXPECT_EQ(memory_block_name(1), L"TXKC3_mmp_00000001");
}

TEST(kc3_names, identifier_is_bounded_and_a_refused_one_keeps_the_previous)
{
    ASSERT_TRUE(set_library_identifier(L"keep"));
    // One character less than the capacity is the longest identifier accepted; a string of the
    // full capacity is refused.
    const std::wstring longest(library_identifier_capacity - 1, L'x');
    EXPECT_TRUE(set_library_identifier(longest.c_str()));
    EXPECT_EQ(std::wstring(p_get_library_identifier()), longest);
    const std::wstring too_long(library_identifier_capacity, L'y');
    EXPECT_FALSE(set_library_identifier(too_long.c_str()));
    EXPECT_EQ(std::wstring(p_get_library_identifier()), longest);
    set_library_identifier(L"");
}

TEST(kc3_names, order_is_by_utf16_code_units)
{
    EXPECT_LT(compare_utf16(L"a", L"b"), 0);
    EXPECT_LT(compare_utf16(L"A", L"a"), 0) << "case matters";
    EXPECT_LT(compare_utf16(L"ab", L"abc"), 0);
    EXPECT_EQ(compare_utf16(L"same", L"same"), 0);
    // U+10000 is the pair D800 DC00 and orders before U+FFFF.
    EXPECT_LT(compare_utf16(std::wstring(1, wchar_t(0x10000)), std::wstring(1, wchar_t(0xFFFF))), 0);
    EXPECT_EQ(kernel_name(L"a\u00e9"), "a\xc3\xa9");
}

TEST(kc3_locks, writer_recursion_and_try_lock_from_another_thread)
{
    read_write_lock lock;
    // The owner's successful try counts as a hold too: three taken, two given back, so one still
    // keeps the other thread out.
    lock.write_lock();
    lock.write_lock();
    EXPECT_TRUE(lock.try_write_lock());
    lock.write_unlock();
    lock.write_unlock();
    bool other = true;
    std::thread([&] { other = lock.try_write_lock(); }).join();
    EXPECT_FALSE(other) << "still held once";
    lock.write_unlock();
    // The thread that gets the lock also gives it back, since a hold belongs to its thread.
    std::thread([&] {
        other = lock.try_write_lock();
        if (other) lock.write_unlock();
    }).join();
    EXPECT_TRUE(other);
}

TEST(kc3_switches, readings)
{
    namespace reg = platform::registry;
    platform::testing::temp_dir dir;
    const reg::store store(dir.path());
    const char* key = "Software\\Tarvix\\Debugging";
    EXPECT_FALSE(read_debug_switches(store).time_critical) << "no key";
    // Four bytes that read as 0x5E2A7C0D turn the switch on, whether stored as a dword or as
    // little-endian binary; the same number as a qword does not.
    struct row {
        reg::value value;
        bool on;
    } rows[] = {
        {reg::value::dword(0x5E2A7C0D), true},
        {reg::value::dword(1), false},
        {reg::value::binary({0x0D, 0x7C, 0x2A, 0x5E}), true},
        {reg::value::qword(0x5E2A7C0D), false},
        {reg::value::string("x"), false},
    };
    for (const auto& r : rows) {
        ASSERT_TRUE(store.set_value(reg::hive::local_machine, key, "KC3_AUDIO_USE_MMCSS", r.value));
        ASSERT_TRUE(store.set_value(reg::hive::local_machine, key, "KC3_AUDIO_STRICT", reg::value::dword(0x5E2A7C0D)));
        const auto s = read_debug_switches(store);
        EXPECT_EQ(s.use_mmcss, r.on) << r.value.type;
        EXPECT_TRUE(s.strict) << "the others read undisturbed";
        EXPECT_FALSE(s.time_critical);
    }
}
