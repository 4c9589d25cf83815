// GL contexts on EGL's surfaceless platform: one display for the process,
// an 8-bit RGBA config (and a float one where the driver has it), contexts
// through EGL_KHR_create_context, and a pbuffer per DC of its window's client
// size, made anew when that size has changed.
#include "platform/gl/internal.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <mutex>

namespace platform::gl {
namespace {

struct context_record {
    // The config's format is kept because make_current refuses a DC whose pixel format differs
    // from the one the context was made with.
    EGLContext context = EGL_NO_CONTEXT;
    int format = 0;
};

// Format numbers are indexes plus one: configs[0] is format 1, configs[1] is format 2, and count
// says how many are filled from the front. With no display or no 8-bit config, count stays 0 and
// no format is valid.
struct egl_state {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig configs[2] = {nullptr, nullptr};
    int count = 0;
};

// EGL treats the requested sizes as minimums and sorts deeper colour first, so a request for 8
// bits may list 16-bit configs ahead of it. Walking the list for an exact red size avoids that;
// null means none matched.
EGLConfig pick(EGLDisplay display, const EGLint* attribs, int red_size) {
    EGLConfig found[64];
    EGLint n = 0;
    if (!eglChooseConfig(display, attribs, found, 64, &n)) return nullptr;
    for (EGLint i = 0; i < n; ++i) {
        EGLint red = 0;
        eglGetConfigAttrib(display, found[i], EGL_RED_SIZE, &red);
        if (red == red_size) return found[i];
    }
    return nullptr;
}

// Set up once, on first use, by the static's initialiser, which C++ runs under its own guard when
// threads race. Each early return leaves a usable but poorer state: without a display, create
// returns null.
const egl_state& egl() {
    static const egl_state state = [] {
        egl_state s;
        auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!get_display) return s;
        EGLDisplay d = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) return s;
        s.display = d;
        const EGLint rgba8[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                EGL_NONE};
        s.configs[0] = pick(d, rgba8, 8);
        if (!s.configs[0]) return s;
        s.count = 1;
        const char* extensions = eglQueryString(d, EGL_EXTENSIONS);
        if (extensions && std::string_view(extensions).find("EGL_EXT_pixel_format_float") != std::string_view::npos) {
            const EGLint rgba16f[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                      EGL_COLOR_COMPONENT_TYPE_EXT, EGL_COLOR_COMPONENT_TYPE_FLOAT_EXT,
                                      EGL_RED_SIZE, 16, EGL_NONE};
            s.configs[1] = pick(d, rgba16f, 16);
            if (s.configs[1]) s.count = 2;
        }
        return s;
    }();
    return state;
}

// Both flags are read and written under g_hook_lock, which is not recursive: code that holds it
// must not call format_count or has_create_context_attribs.
bool g_withhold_attribs = false;
bool g_withhold_float = false;
std::mutex g_hook_lock;

// EGL keeps a current context per thread, so this record of it is per thread too.
thread_local context_record* t_context = nullptr;
thread_local HDC t_dc = nullptr;

// Null for a number out of range, which includes 0 and, while the float format is withheld, 2.
EGLConfig config_of(int format) {
    return format >= 1 && format <= detail::format_count() ? egl().configs[format - 1] : nullptr;
}

// Shared end of both creation calls; null attribs ask for the driver's defaults. The returned
// handle is the address of a heap record that delete_context frees, not the EGLContext itself.
HGLRC create(HDC dc, HGLRC share, const EGLint* attribs) {
    if (egl().display == EGL_NO_DISPLAY) return nullptr;
    int format = pixel_format(dc);
    EGLConfig config = config_of(format);
    if (!config) return nullptr;
    eglBindAPI(EGL_OPENGL_API);  // a per-thread choice in EGL
    auto* shared = reinterpret_cast<context_record*>(share);
    EGLContext c = eglCreateContext(egl().display, config, shared ? shared->context : EGL_NO_CONTEXT, attribs);
    if (c == EGL_NO_CONTEXT) return nullptr;
    return reinterpret_cast<HGLRC>(new context_record{c, format});
}

}  // namespace

namespace detail {
int format_count() {
    std::lock_guard guard(g_hook_lock);
    return g_withhold_float ? std::min(egl().count, 1) : egl().count;
}
bool format_is_float(int format) { return format == 2; }
void destroy_surface(void* surface) {
    // EGL defers the release of a surface that is still current somewhere.
    if (surface) eglDestroySurface(egl().display, static_cast<EGLSurface>(surface));
}
}  // namespace detail

namespace hooks {
void withhold_create_context_attribs(bool withheld) {
    std::lock_guard guard(g_hook_lock);
    g_withhold_attribs = withheld;
}

void withhold_float_formats(bool withheld) {
    std::lock_guard guard(g_hook_lock);
    g_withhold_float = withheld;
}
}  // namespace hooks

bool has_create_context_attribs() {
    std::lock_guard guard(g_hook_lock);
    return !g_withhold_attribs;
}

HGLRC create_context(HDC dc) { return create(dc, nullptr, nullptr); }

HGLRC create_context_attribs(HDC dc, HGLRC share, const context_attributes* a) {
    if (!has_create_context_attribs()) return nullptr;
    // At most seven entries are used: version 4.5 core fills four for the version, two for the
    // profile and one for EGL_NONE.
    EGLint attribs[8];
    int n = 0;
    if (a && (a->major || a->minor)) {
        attribs[n++] = EGL_CONTEXT_MAJOR_VERSION;
        attribs[n++] = a->major;
        attribs[n++] = EGL_CONTEXT_MINOR_VERSION;
        attribs[n++] = a->minor;
    }
    if (a && a->profile != context_profile::none) {
        attribs[n++] = EGL_CONTEXT_OPENGL_PROFILE_MASK;
        attribs[n++] = a->profile == context_profile::core ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT
                                                           : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT;
    }
    attribs[n] = EGL_NONE;
    return create(dc, share, attribs);
}

BOOL delete_context(HGLRC h) {
    auto* c = reinterpret_cast<context_record*>(h);
    if (!c) return 0;
    // Released first, since t_context would otherwise point at the freed record.
    if (t_context == c) make_current(nullptr, nullptr);
    eglDestroyContext(egl().display, c->context);
    delete c;
    return 1;
}

// Pbuffers are made and resized only here, so a resized window keeps its old one until the next
// call.
BOOL make_current(HDC dc, HGLRC h) {
    auto* c = reinterpret_cast<context_record*>(h);
    if (!c) {
        if (egl().display != EGL_NO_DISPLAY)
            eglMakeCurrent(egl().display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        t_context = nullptr;
        t_dc = nullptr;
        return 1;
    }
    EGLSurface surface = EGL_NO_SURFACE;
    bool found = detail::with_dc(dc, [&](detail::dc_state& s, int cw, int ch) {
        if (s.format != c->format) return;
        // A client area of zero width or height still gets a pbuffer of at least 1 by 1.
        cw = std::max(cw, 1);
        ch = std::max(ch, 1);
        if (!s.surface || s.surface_width != cw || s.surface_height != ch) {
            const EGLint size[] = {EGL_WIDTH, cw, EGL_HEIGHT, ch, EGL_NONE};
            // The new pbuffer is made before the old one goes, so on failure the DC keeps its old
            // surface and matching size, and the call returns 0.
            EGLSurface fresh = eglCreatePbufferSurface(egl().display, config_of(s.format), size);
            if (fresh == EGL_NO_SURFACE) return;
            detail::destroy_surface(s.surface);
            s.surface = fresh;
            s.surface_width = cw;
            s.surface_height = ch;
        }
        surface = static_cast<EGLSurface>(s.surface);
    });
    // A live DC with another pixel format also ends here, because the callback returned before
    // setting surface.
    if (!found || surface == EGL_NO_SURFACE) return 0;
    // The context may have been created on another thread. This choice also matters later: a
    // release with EGL_NO_CONTEXT acts on the API bound to the calling thread.
    eglBindAPI(EGL_OPENGL_API);
    if (!eglMakeCurrent(egl().display, surface, surface, c->context)) return 0;
    t_context = c;
    t_dc = dc;
    return 1;
}

HGLRC current_context() { return reinterpret_cast<HGLRC>(t_context); }
HDC current_dc() { return t_dc; }

BOOL share_lists(HGLRC, HGLRC) { return 0; }

}  // namespace platform::gl
