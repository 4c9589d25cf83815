#include "kelvo/opengl/tests/texture_environment.h"

#include "kelvo/opengl/device.h"

#include <gtest/gtest.h>

#include <memory>

namespace Kelvo::OpenGL::testing {
namespace {

class gl_environment : public ::testing::Environment {
public:
    void SetUp() override {
        m_device = std::make_unique<device>();
        ASSERT_FALSE(m_device->error());
        take_error();
    }
    void TearDown() override { m_device.reset(); }

private:
    std::unique_ptr<device> m_device;
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new gl_environment);

}  // namespace
}  // namespace Kelvo::OpenGL::testing
