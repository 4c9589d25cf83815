#include "platform/resources/module_resources.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zav::platform {
namespace {

TEST(module_resources, found_by_module_low_id_bits_and_type)
{
    static const char text[] = "<a/>";
    int module_a = 0, module_b = 0;
    register_module_resource(&module_a, 7, L"XML", text, 4);
    auto found = find_module_resource(&module_a, 0x10007, L"XML");
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(std::memcmp(found.data(), text, 4), 0);
    EXPECT_TRUE(find_module_resource(&module_b, 7, L"XML").empty());
    EXPECT_TRUE(find_module_resource(&module_a, 8, L"XML").empty());
    EXPECT_TRUE(find_module_resource(&module_a, 7, L"xml").empty());
    EXPECT_TRUE(find_module_resource(&module_a, 7, nullptr).empty());
    unregister_module_resource(&module_a, 7, L"XML");
    EXPECT_TRUE(find_module_resource(&module_a, 7, L"XML").empty());
}

}  // namespace
}  // namespace zav::platform
