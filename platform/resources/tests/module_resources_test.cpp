/*
 * Checks which parts of the key must match, on one thread, and then has four threads register,
 * read and remove entries at the same time. Addresses of plain ints stand in as modules, since a
 * module is compared by address and not read.
 */
#include "platform/resources/module_resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace zav::platform {
namespace {

TEST(module_resources, found_by_module_low_id_bits_and_type)
{
    static const char text[] = "<a/>";
    int module_a = 0, module_b = 0;
    register_module_resource(&module_a, 7, L"XML", text, 4);
    // The low 16 bits of 0x10007 are 7, the id registered above.
    auto found = find_module_resource(&module_a, 0x10007, L"XML");
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(std::memcmp(found.data(), text, 4), 0);
    EXPECT_TRUE(find_module_resource(&module_b, 7, L"XML").empty());
    EXPECT_TRUE(find_module_resource(&module_a, 8, L"XML").empty());
    // The type is compared exactly, so case matters.
    EXPECT_TRUE(find_module_resource(&module_a, 7, L"xml").empty());
    EXPECT_TRUE(find_module_resource(&module_a, 7, nullptr).empty());
    unregister_module_resource(&module_a, 7, L"XML");
    EXPECT_TRUE(find_module_resource(&module_a, 7, L"XML").empty());
}

TEST(module_resources, libraries_register_while_others_read)
{
    static const char bytes[] = "abcd";
    static int modules[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (unsigned long id = 0; id < 200; ++id) {
                register_module_resource(&modules[t], id, L"RAW", bytes, 4);
                // No other thread uses this module address, so the entry must still be there. The
                // neighbour's entry may come or go at any moment, so that lookup's result is
                // dropped.
                EXPECT_EQ(find_module_resource(&modules[t], id, L"RAW").size(), 4u);
                (void)find_module_resource(&modules[(t + 1) % 4], id, L"RAW");
                unregister_module_resource(&modules[t], id, L"RAW");
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_TRUE(find_module_resource(&modules[0], 5, L"RAW").empty());
}

}  // namespace
}  // namespace zav::platform
