// What the library relies on from GLEW on an EGL context: Debian's GLEW is
// built for GLX, so glewInit() loads every GL pointer and flag and then fails
// its GLX step with GLEW_ERROR_NO_GLX_DISPLAY. These facts decide how the
// device treats glewInit's result and which optional calls it may take.
#include <GL/glew.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

struct egl_context {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;

    egl_context() {
        auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!get_display) return;
        display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return;
        eglBindAPI(EGL_OPENGL_API);
        const EGLint config_attribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                         EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                         EGL_NONE};
        EGLConfig config;
        EGLint count = 0;
        if (!eglChooseConfig(display, config_attribs, &config, 1, &count) || count < 1) return;
        const EGLint context_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                          EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                          EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attribs);
        const EGLint surface_attribs[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, surface_attribs);
        if (context != EGL_NO_CONTEXT && surface != EGL_NO_SURFACE)
            eglMakeCurrent(display, surface, surface, context);
    }
    ~egl_context() {
        if (display == EGL_NO_DISPLAY) return;
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    }
    bool current() const { return eglGetCurrentContext() == context && context != EGL_NO_CONTEXT; }
};

TEST(GlewOnEgl, InitLoadsEverythingThenReportsTheMissingGlxDisplay) {
    egl_context egl;
    ASSERT_TRUE(egl.current());
    EXPECT_EQ(glewInit(), GLenum(GLEW_ERROR_NO_GLX_DISPLAY));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Core entry points beyond 1.1 and the flags the library tests.
    EXPECT_NE(glCreateShader, nullptr);
    EXPECT_NE(glProgramParameteri, nullptr);
    EXPECT_NE(glUniform1i64ARB, nullptr);
    EXPECT_NE(glGetTextureImageEXT, nullptr);
    EXPECT_NE(glBindMultiTextureEXT, nullptr);
    EXPECT_TRUE(GLEW_EXT_direct_state_access);
    EXPECT_TRUE(GLEW_ARB_buffer_storage);
    EXPECT_TRUE(GLEW_ARB_gpu_shader_int64);

    // Absent on Mesa: the library must take the ARB calls or skip the step.
    EXPECT_EQ(glProgramParameteriEXT, nullptr);
    EXPECT_EQ(glUniform1i64NV, nullptr);
    EXPECT_FALSE(GLEW_INTEL_map_texture);
    EXPECT_FALSE(GLEW_NVX_gpu_memory_info);
    EXPECT_FALSE(GLEW_ATI_meminfo);

    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    EXPECT_NE(std::strstr(renderer, "llvmpipe"), nullptr) << renderer;
}

TEST(GlewOnEgl, ContextInitIsNotExported) {
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(dlsym(self, "glewContextInit"), nullptr);
    dlclose(self);
}

}  // namespace
