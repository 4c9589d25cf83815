/*
 * Makes GL devices on a software renderer and checks what they report, which device and context
 * the thread then holds, and how they share, move and fail. The current device and the platform
 * hooks are shared state that outlives a statement, so the order of declarations in a test
 * matters: a device built with the defaults becomes current, and a hook must be set before the
 * window or device it is to affect. The last tests cover the vendor lookup, the error log, the
 * memory numbers and the cached GL state, comparing that state with what GL itself returns.
 */
#include "kelvo/opengl/device.h"
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/state_queries.h"

#include "platform/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace Kelvo::OpenGL {
namespace {

namespace pg = platform::gl;

// The destructor runs after the test's locals are gone, and also after a failed ASSERT, so a
// withheld feature cannot leak into the next test of the process.
struct hooks_reset : ::testing::Test {
    ~hooks_reset() override { pg::hooks::reset(); }
};

TEST_F(hooks_reset, DefaultDeviceIsCurrentCompatibility45OnLlvmpipe) {
    device d;
    ASSERT_FALSE(d.error());
    EXPECT_EQ(device::p_current(), &d);
    EXPECT_EQ(device::p_current_state(), &device::current_state());
    EXPECT_EQ(d.mode(), 23);
    ASSERT_NE(d.renderer(), nullptr);
    EXPECT_NE(std::strstr(d.renderer(), "llvmpipe"), nullptr);
    EXPECT_NE(std::strstr(d.version(), "Compatibility"), nullptr) << d.version();
    EXPECT_EQ(d.gpu_type(), device::gpu_other);
    EXPECT_FALSE(d.supports_memory_mapping());
    // GL starts with an alignment of 4, so reading 1 shows that the device set it. With 4, a row
    // of 9 bytes would be padded to 12 and tightly packed image data would shift.
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
}

class DeviceVersions : public ::testing::TestWithParam<int> {};

TEST_P(DeviceVersions, EachVersionAndProfileIsWhatTheDeviceReports) {
    const auto v = device::e_gl_version(GetParam());
    device d(true, v);
    ASSERT_FALSE(d.error());
    EXPECT_EQ(d.mode(), v);
    GLint profile = 0;
    // GL knows the profile mask only from 3.2 on; asking an older context could raise an error and
    // spoil the check at the end. From gl_3_2_core the values alternate: offset 0 is core, offset
    // 1 compatibility.
    if (v >= device::gl_3_2_core) {
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
        const bool core = (v - device::gl_3_2_core) % 2 == 0;
        EXPECT_EQ(profile, core ? GL_CONTEXT_CORE_PROFILE_BIT : GL_CONTEXT_COMPATIBILITY_PROFILE_BIT);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The upper bound is exclusive, so the values run from 0 to 23, the mode a default device reports.
INSTANTIATE_TEST_SUITE_P(Table, DeviceVersions, ::testing::Range(0, 24));

TEST_F(hooks_reset, SetUpGivesTheThreadItsPreviousDeviceBack) {
    device a;
    ASSERT_EQ(device::p_current(), &a);
    // With false the new device is built complete but the thread gets back what it had, here a.
    device b(device::gl_4_5_compatibility, false);
    ASSERT_FALSE(b.error());
    EXPECT_EQ(device::p_current(), &a);
    EXPECT_EQ(pg::current_context(), a.context());

    // The current device and context belong to a thread. A new thread has none, so what is given
    // back after c is built is null, although a is still current on the main thread.
    std::thread([] {
        device c(device::gl_3_2_core, false);
        EXPECT_FALSE(c.error());
        EXPECT_EQ(device::p_current(), nullptr);
        EXPECT_EQ(pg::current_context(), nullptr);
    }).join();

    b = false;  // not current: nothing changes
    EXPECT_EQ(device::p_current(), &a);
    b = true;
    EXPECT_EQ(device::p_current(), &b);
    // Releasing the current device leaves the thread with none; it does not return to a, which was
    // current before b.
    b = false;
    EXPECT_EQ(device::p_current(), nullptr);
    EXPECT_EQ(pg::current_context(), nullptr);
}

TEST_F(hooks_reset, ASharingDeviceSeesTheOtherDevicesObjects) {
    device a;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // The bind is needed: glGenTextures only reserves a name, and glIsTexture is false until the
    // name has been bound once.
    glBindTexture(GL_TEXTURE_2D, texture);
    device b(a);
    ASSERT_FALSE(b.error());
    EXPECT_EQ(device::p_current(), &b);
    EXPECT_EQ(HDC(b.hdc()), HDC(a.hdc()));
    EXPECT_TRUE(glIsTexture(texture));
    glDeleteTextures(1, &texture);
}

TEST_F(hooks_reset, WithoutCreateContextTheDeviceIsGl21AndCannotShare) {
    pg::hooks::withhold_create_context_attribs(true);
    device a(true, device::gl_4_5_core);
    ASSERT_FALSE(a.error());
    EXPECT_EQ(a.mode(), device::gl_2_1);
    device b(a);  // objects would be shared by a call that refuses here
    EXPECT_TRUE(b.error());
}

TEST_F(hooks_reset, ScRgbTakesTheFloatFormatOrFallsBack) {
    {
        window w;
        device d(w, true, device::gl_4_5_compatibility, false);
        ASSERT_FALSE(d.error());
        EXPECT_FALSE(d.scRGB_frame_buffer());
    }
    {
        pg::hooks::withhold_float_formats(true);
        // Each case opens its own window, so a pixel format set for one cannot decide the next.
        window w;
        device d(static_cast<HWND>(w), static_cast<HDC>(w), true, device::gl_4_5_compatibility, false, true);
        ASSERT_FALSE(d.error());
        EXPECT_FALSE(d.scRGB_frame_buffer());
        EXPECT_EQ(d.mode(), 23);
        pg::hooks::withhold_float_formats(false);
    }
    {
        window w;
        device d(static_cast<HWND>(w), static_cast<HDC>(w), true, device::gl_4_5_compatibility, false, true);
        ASSERT_FALSE(d.error());
        EXPECT_TRUE(d.scRGB_frame_buffer());  // Mesa's pbuffers have a 16-bit float format
        // The flag alone could be wrong, so GL is asked for the real depth of the red channel. The
        // query needs a compatibility context, as core profiles dropped it.
        GLint red_bits = 0;
        glGetIntegerv(GL_RED_BITS, &red_bits);
        EXPECT_EQ(red_bits, 16);
    }
}

TEST_F(hooks_reset, AWindowThatCannotOpenMakesAFailedDevice) {
    pg::hooks::fail_window_creation(1);
    device d;
    EXPECT_TRUE(d.error());
    EXPECT_EQ(device::p_current(), nullptr);
}

TEST_F(hooks_reset, MovingADeviceMovesOwnershipAndTheCurrentPointer) {
    device a;
    // The handle is kept before the move, because a is left with a null context.
    HGLRC context = a.context();
    device b(std::move(a));
    EXPECT_EQ(device::p_current(), &b);
    EXPECT_EQ(b.context(), context);
    EXPECT_EQ(a.context(), nullptr);
    a = true;  // no context: nothing
    EXPECT_EQ(device::p_current(), &b);
}

TEST_F(hooks_reset, SwitchingTheDcOfTheCurrentDeviceRebindsIt) {
    device d;
    window other;
    // A context can only be bound to a DC whose pixel format matches its own, so the second window
    // takes the first one's format before the switch.
    pg::set_pixel_format(HDC(other), pg::pixel_format(HDC(d.hdc())));
    d.hdc() = HDC(other);
    EXPECT_EQ(pg::current_dc(), HDC(other));
    EXPECT_EQ(pg::current_context(), d.context());
}

TEST(GpuVendor, CaseSensitiveSubstringsInOrder) {
    // NVIDIA is looked for before ATI: "CREATIVE" contains "ATI", yet that row must give
    // gpu_nvidia. The lower-case row matches nothing.
    struct row {
        const char* vendor;
        device::e_gpu_type type;
    } rows[] = {{"Intel Open Source", device::gpu_intel},
                {"NVIDIA Corporation", device::gpu_nvidia},
                {"NVIDIA and CREATIVE", device::gpu_nvidia},
                {"ATI Technologies", device::gpu_ati},
                {"nvidia", device::gpu_other},
                {"", device::gpu_other},
                {"Mesa", device::gpu_other}};
    for (auto& r : rows) EXPECT_EQ(device::gpu_type_of(r.vendor), r.type) << r.vendor;
}

TEST_F(hooks_reset, ErrorHelpersAndMemoryFallbacks) {
    device d;
    glEnable(0xFFFF);  // GL_INVALID_ENUM
    // The helper must take the pending error off GL, or the next glGetError would still return
    // GL_INVALID_ENUM.
    check_error_GL("anything");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    {
        // The log goes to the current folder, which is the build's test folder
        // that every run of this program from the same build shares: the lines
        // are written in a folder of this run's own.
        const platform::testing::temp_dir folder;
        // The current folder belongs to the whole process, so it is put back before the log is
        // read and before folder goes out of scope.
        const std::filesystem::path was = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
        log_error("a");
        log_error("b");
        std::filesystem::current_path(was);
        std::ifstream in(folder.file("OpenGL_errors.txt"), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "a\nb\n");
    }

    EXPECT_EQ(state::memory::total(), 2097152u);
    EXPECT_EQ(state::memory::available(), 2097152u);
    EXPECT_EQ(state::memory::used(), 0u);
    state::hint::mipmap_generation() = GL_NICEST;
    GLint mode = 0;
    glGetIntegerv(GL_GENERATE_MIPMAP_HINT, &mode);
    EXPECT_EQ(mode, GL_NICEST);
    EXPECT_EQ(state::hint::fragment_shader_derivation().target(), unsigned(GL_FRAGMENT_SHADER_DERIVATIVE_HINT));
    EXPECT_EQ(state::hint::texture_compression().target(), unsigned(GL_TEXTURE_COMPRESSION_HINT));
}

TEST_F(hooks_reset, StateCacheStartsUnsetAndCopiesShareNothing) {
    device d;
    device_state::blend_state_type blend;
    glEnable(GL_BLEND);
    // sync writes the cached values over whatever GL holds, so the blending enabled directly above
    // is switched off. The source factors become GL_SRC_COLOR, where GL's own default is GL_ONE.
    blend.sync();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint v = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &v);
    EXPECT_EQ(v, GL_SRC_COLOR);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &v);
    EXPECT_EQ(v, GL_SRC_COLOR);
    glGetIntegerv(GL_BLEND_DST_RGB, &v);
    EXPECT_EQ(v, GL_ZERO);

    // Alpha factors of zero count as the colour factors.
    device_state::blend_state_type::blend_function(GL_ONE, GL_ONE, GL_ZERO, GL_ZERO);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &v);
    EXPECT_EQ(v, GL_ONE);
    device_state::blend_state_type::blend_function(GL_ONE, GL_ONE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &v);
    EXPECT_EQ(v, GL_SRC_ALPHA);
    device_state::blend_state_type::blend_equation(GL_FUNC_ADD, GL_MAX);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &v);
    EXPECT_EQ(v, GL_MAX);

    device_state a;
    // All bits set stands for unset, since 0 is a real value here: the name of the default frame
    // buffer.
    EXPECT_EQ(a.m_read_frame_buffer, 0xFFFFFFFFu);
    a.m_program_state.m_attributes[3].m_enabled = true;
    device_state b = a;
    b.m_program_state.m_attributes[3].m_enabled = false;
    // Indexing alone creates the entry, so b now has 3 and 4 while a keeps only 3. That gives the
    // sizes 2 and 1 below.
    b.m_program_state.m_attributes[4];
    EXPECT_TRUE(a.m_program_state.m_attributes[3].m_enabled);
    EXPECT_EQ(a.m_program_state.m_attributes.size(), 1u);
    device_state c = std::move(b);
    EXPECT_EQ(c.m_program_state.m_attributes.size(), 2u);
    EXPECT_TRUE(b.m_program_state.m_attributes.empty());
}

}  // namespace
}  // namespace Kelvo::OpenGL
