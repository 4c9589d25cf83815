// Without a stand-in the machine offers no adapters; an installed stand-in is used.
#include "platform/d3d11/d3d11_objects.h"

#include <gtest/gtest.h>

namespace platform::d3d11 {
namespace {

TEST(d3d11_provider, absent_by_default)
{
    // Holds only while no provider is installed, so a test that installs one has to put null back.
    EXPECT_EQ(create_adapter_factory(), nullptr);
}

TEST(d3d11_provider, an_installed_stand_in_answers)
{
    struct one_factory final : provider {
        struct factory final : adapter_factory {
            // A null adapter is enough here, since the test only asks whether a factory comes
            // back.
            std::shared_ptr<adapter> enum_adapters(std::uint32_t) override { return nullptr; }
        };
        std::shared_ptr<adapter_factory> create_adapter_factory() override { return std::make_shared<factory>(); }
        created_device create_device(adapter&, driver_type, std::uint32_t, std::span<const feature_level>) override
        {
            return {};
        }
    } stand_in;
    install_provider(&stand_in);
    EXPECT_NE(create_adapter_factory(), nullptr);
    install_provider(nullptr);
    EXPECT_EQ(create_adapter_factory(), nullptr);
}

}  // namespace
}  // namespace platform::d3d11
