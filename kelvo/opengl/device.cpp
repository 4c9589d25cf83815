/*
 * Opens a GL context on a window's device context and keeps track of which device is current on
 * each thread. The opening constructors differ in where the window and DC come from and in who
 * frees them, then rely on setup for the context itself. Setup works in two stages: a plain
 * context is made current so that GL's entry points can be loaded, and where possible a second one
 * of the requested version replaces it. Failures are recorded in m_error, and release takes down
 * whatever was made by then. Assigning true or false to a device binds or unbinds it.
 */
#include "kelvo/opengl/device.h"

#include "kelvo/opengl/gl.h"
#include "platform/debug/debugger_output.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace Kelvo::OpenGL {

namespace pg = platform::gl;

namespace {

// The device last made current on this thread, or null. It is a plain pointer to the object, so
// moving a device has to redirect it and releasing one has to clear it.
thread_local device* t_current = nullptr;

struct version_entry {
    int major, minor;
    pg::context_profile profile;
};
// GL has profiles only from 3.2 on, so the entries before that carry none. The enum value is the
// index: 13 selects 4.0 with the compatibility profile.
constexpr pg::context_profile none = pg::context_profile::none, core = pg::context_profile::core,
                              compat = pg::context_profile::compatibility;
// One entry per e_gl_version value.
constexpr version_entry g_versions[24] = {
    {1, 0, none}, {1, 1, none}, {1, 2, none}, {1, 3, none}, {1, 4, none}, {1, 5, none},
    {2, 0, none}, {2, 1, none}, {3, 0, none}, {3, 1, none}, {3, 2, core}, {3, 2, compat},
    {4, 0, core}, {4, 0, compat}, {4, 1, core}, {4, 1, compat}, {4, 2, core}, {4, 2, compat},
    {4, 3, core}, {4, 3, compat}, {4, 4, core}, {4, 4, compat}, {4, 5, core}, {4, 5, compat},
};

// GLEW's pointers are process-wide, so they are loaded once, on the first
// context. Debian's GLEW is built for GLX: on an EGL context glewInit loads
// every GL pointer and flag, then reports the missing GLX display.
GLenum load_glew() {
    // The first result is kept for the whole process: a failed load is not tried again, and later
    // devices get the same failure. The first call needs a current context.
    static std::once_flag once;
    static GLenum result = GLEW_OK;
    std::call_once(once, [] {
        result = glewInit();
        if (result == GLEW_ERROR_NO_GLX_DISPLAY) result = GLEW_OK;
    });
    return result;
}

// The entry points beyond GL 1.1 that the library calls without a test of
// its own: a context that lacks one fails set-up, so every object made on a
// device that reports no error may call them.
bool has_required_entry_points() {
    // GLEW's names are pointer variables, and this array is filled anew at each call, so the check
    // is only meaningful after load_glew has run.
    const void* const required[] = {
        reinterpret_cast<const void*>(glCreateShader), reinterpret_cast<const void*>(glShaderSource),
        reinterpret_cast<const void*>(glCompileShader), reinterpret_cast<const void*>(glCreateProgram),
        reinterpret_cast<const void*>(glLinkProgram), reinterpret_cast<const void*>(glUseProgram),
        reinterpret_cast<const void*>(glGetActiveUniform), reinterpret_cast<const void*>(glGetActiveAttrib),
        reinterpret_cast<const void*>(glGenBuffers), reinterpret_cast<const void*>(glBindBuffer),
        reinterpret_cast<const void*>(glBufferData), reinterpret_cast<const void*>(glMapBuffer),
        reinterpret_cast<const void*>(glUnmapBuffer), reinterpret_cast<const void*>(glBufferSubData),
        reinterpret_cast<const void*>(glGetBufferSubData), reinterpret_cast<const void*>(glCopyBufferSubData),
        reinterpret_cast<const void*>(glMapBufferRange), reinterpret_cast<const void*>(glBindBufferRange),
        reinterpret_cast<const void*>(glBindBufferBase), reinterpret_cast<const void*>(glVertexAttribPointer),
        reinterpret_cast<const void*>(glEnableVertexAttribArray), reinterpret_cast<const void*>(glUniform4uiv),
        reinterpret_cast<const void*>(glUniformMatrix4x3fv), reinterpret_cast<const void*>(glBlendFuncSeparate),
        reinterpret_cast<const void*>(glBlendEquationSeparate), reinterpret_cast<const void*>(glBlendColor),
        reinterpret_cast<const void*>(glClientActiveTexture), reinterpret_cast<const void*>(glFogCoordPointer),
        reinterpret_cast<const void*>(glSecondaryColorPointer),
    };
    for (const void* p : required)
        if (!p) return false;
    return true;
}

}  // namespace

device* device::p_current() { return t_current; }
// Points into the device itself, so it stays good only until that device is moved or destroyed.
device_state* device::p_current_state() { return t_current ? &t_current->m_state : nullptr; }

// The match is case-sensitive and looks anywhere in the string. A missing vendor, or one with none
// of the three words, counts as gpu_other.
device::e_gpu_type device::gpu_type_of(const char* vendor) {
    if (!vendor) return gpu_other;
    if (std::strstr(vendor, "Intel")) return gpu_intel;
    if (std::strstr(vendor, "NVIDIA")) return gpu_nvidia;
    if (std::strstr(vendor, "ATI")) return gpu_ati;
    return gpu_other;
}

// Opens a window of its own and owns both it and the DC. Setup is told not to keep the context
// current, so the device that was current before is current again afterwards.
device::device(e_gl_version version, bool double_buffer) : m_double_buffer(double_buffer) {
    m_window = std::make_unique<window>();
    m_hwnd = *m_window;
    if (!m_window->is_window()) {
        m_error = true;  // the window could not open: there is nothing to draw to
        return;
    }
    m_own_hdc = pg::get_dc(m_hwnd);
    m_hdc.m_dc = m_own_hdc;
    if (!setup(nullptr, version, false)) m_error = true;
}

// The delegated constructor has already handed the thread back to the previous device, so this one
// is bound again here, and only if set-up succeeded.
device::device(bool make_current, e_gl_version version, bool double_buffer) : device(version, double_buffer) {
    if (make_current && !m_error) *this = true;
}

// Borrows the caller's window: m_own_hdc is not set, so release leaves the DC alone, and the
// window must outlive the device.
device::device(window& w, bool make_current, e_gl_version version, bool double_buffer)
    : m_hwnd(w), m_double_buffer(double_buffer) {
    m_hdc.m_dc = w;
    if (!w.is_window() || !setup(nullptr, version, make_current))
        m_error = true;
    else if (make_current)
        *this = true;
}

device::device(HWND hwnd, HDC hdc, bool make_current, e_gl_version version, bool double_buffer, bool scRGB)
    : m_hwnd(hwnd), m_double_buffer(double_buffer), m_scRGB_frame_buffer(scRGB) {
    m_hdc.m_dc = hdc;
    if (!setup(nullptr, version, make_current))
        m_error = true;
    else if (make_current)
        *this = true;
}

// Draws to the same window and DC as the other device and shares GL objects with its context. A
// source without a context is an error. The window and DC are still the other device's concern, so
// it has to outlive this one if it owns them.
device::device(device& other, bool make_current, e_gl_version version, bool double_buffer)
    : m_hwnd(other.m_hwnd), m_double_buffer(double_buffer) {
    m_hdc.m_dc = other.m_hdc.m_dc;
    if (!other.m_hglrc || !setup(other.m_hglrc, version, make_current))
        m_error = true;
    else if (make_current)
        *this = true;
}

// The order matters: the context is unbound before it is deleted, and the DC is given back while
// its window still exists. Handles are nulled on the way, so a second call finds nothing to free.
void device::release() {
    *this = false;
    if (m_hglrc) pg::delete_context(m_hglrc);
    m_hglrc = nullptr;
    if (m_hwnd && m_own_hdc) pg::release_dc(m_hwnd, m_own_hdc);
    m_own_hdc = nullptr;
    m_window.reset();
}

device::~device() { release(); }

// The DC wrapper is built with this object as its owner instead of being copied, since its back
// pointer would otherwise still name the source.
device::device(device&& o) noexcept
    : m_state(std::move(o.m_state)), m_hwnd(o.m_hwnd), m_hdc(o.m_hdc.m_dc, this), m_own_hdc(o.m_own_hdc),
      m_hglrc(o.m_hglrc), m_error(o.m_error), m_mode(o.m_mode), m_pixel_format(o.m_pixel_format),
      m_double_buffer(o.m_double_buffer), m_scRGB_frame_buffer(o.m_scRGB_frame_buffer),
      m_window(std::move(o.m_window)), m_vendor(o.m_vendor), m_renderer(o.m_renderer), m_version(o.m_version),
      m_gpu_type(o.m_gpu_type), m_extensions(o.m_extensions) {
    // The GL binding itself is untouched, because the context handle stays the same; only the
    // pointer to the owning object changes. As it is per thread, a current device should be moved
    // on its own thread.
    if (t_current == &o) t_current = this;
    // With its handles gone, the source's destructor has no context to delete and no DC to
    // release.
    o.m_hglrc = nullptr;
    o.m_own_hdc = nullptr;
    o.m_hwnd = nullptr;
    o.m_hdc.m_dc = nullptr;
}

device& device::operator=(device&& o) noexcept {
    if (this == &o) return *this;
    // Frees the old context and window before their handles are overwritten. It unbinds only this
    // device, so whether the source is current can still be asked afterwards.
    release();
    const bool was_current = t_current == &o;
    m_state = std::move(o.m_state);
    m_hwnd = o.m_hwnd;
    // Sets the raw handle and not the wrapper, so no rebinding is attempted and the wrapper's back
    // pointer keeps naming this device.
    m_hdc.m_dc = o.m_hdc.m_dc;
    m_own_hdc = o.m_own_hdc;
    m_hglrc = o.m_hglrc;
    m_error = o.m_error;
    m_mode = o.m_mode;
    m_pixel_format = o.m_pixel_format;
    m_double_buffer = o.m_double_buffer;
    m_scRGB_frame_buffer = o.m_scRGB_frame_buffer;
    m_window = std::move(o.m_window);
    m_vendor = o.m_vendor;
    m_renderer = o.m_renderer;
    m_version = o.m_version;
    m_gpu_type = o.m_gpu_type;
    m_extensions = o.m_extensions;
    if (was_current) t_current = this;
    o.m_hglrc = nullptr;
    o.m_own_hdc = nullptr;
    o.m_hwnd = nullptr;
    o.m_hdc.m_dc = nullptr;
    return *this;
}

// Binds or unbinds the context on the calling thread; a device without a context ignores both.
// False has an effect only if this device is the current one, so it cannot unbind another.
device& device::operator=(bool make_current) {
    if (!m_hglrc) return *this;
    if (make_current) {
        t_current = this;
        // Binding can fail when the DC has no matching pixel format yet, for example after a new
        // DC was assigned; the format is then set and the bind tried once more.
        if (!pg::make_current(m_hdc, m_hglrc)) {
            setup_pixel_format();
            pg::make_current(m_hdc, m_hglrc);
        }
    } else if (t_current == this) {
        t_current = nullptr;
        pg::make_current(nullptr, nullptr);
    }
    return *this;
}

// Swaps the DC under a device. If that device is current, its context is rebound to the new DC at
// once; otherwise the new DC takes effect the next time the device is made current.
device::HDC_to_use& device::HDC_to_use::operator=(HDC dc) {
    if (dc == m_dc) return *this;
    m_dc = dc;
    if (m_device && m_device == t_current && m_device->m_hglrc) {
        if (!pg::make_current(m_dc, m_device->m_hglrc)) {
            m_device->setup_pixel_format();
            pg::make_current(m_dc, m_device->m_hglrc);
        }
    }
    return *this;
}

// For scRGB up to 20 candidates are asked for and the first one is taken, with true passed in
// place of m_double_buffer.
void device::setup_pixel_format() {
    if (m_scRGB_frame_buffer) {
        int formats[20];
        const int count = pg::choose_pixel_formats(m_hdc, {true, true}, formats, 20);
        if (count > 0) {
            m_pixel_format = formats[0];
            pg::set_pixel_format(m_hdc, m_pixel_format);
            return;
        }
        m_scRGB_frame_buffer = false;  // no float format: the ordinary one serves
    }
    m_pixel_format = pg::choose_pixel_format(m_hdc, {m_double_buffer, false});
    pg::set_pixel_format(m_hdc, m_pixel_format);
}

// Returns false at the first failing step and leaves the clean-up to release. A null share means a
// context that shares nothing.
bool device::setup(HGLRC share, e_gl_version version, bool keep_current) {
    // Must come before the context is created, as a context is made for the pixel format its DC
    // carries.
    setup_pixel_format();
    // A DC whose format was set earlier keeps it: the scRGB flag tells only
    // what the DC really carries.
    if (m_scRGB_frame_buffer && pg::pixel_format(m_hdc) != m_pixel_format) m_scRGB_frame_buffer = false;
    m_hglrc = pg::create_context(m_hdc);
    if (!m_hglrc) return false;
    if (!pg::make_current(m_hdc, m_hglrc)) return false;
    // Has to be read before the next statement, which makes this device the current one.
    device* previous = t_current;
    *this = true;

    if (load_glew() != GLEW_OK || !has_required_entry_points()) return false;
    if (glGetError() != GL_NO_ERROR) {
        check_error_GL("glewInit");
        return false;
    }
    HGLRC made = nullptr;
    if (pg::has_create_context_attribs()) {
        // A version outside the table passes null attributes instead of indexing past its end.
        const bool listed = version >= 0 && version < 24;
        pg::context_attributes attributes{};
        if (listed) attributes = {g_versions[version].major, g_versions[version].minor, g_versions[version].profile};
        made = pg::create_context_attribs(m_hdc, share, listed ? &attributes : nullptr);
    }
    if (made) {
        m_mode = version;
        if (glGetError() != GL_NO_ERROR) {
            pg::delete_context(made);
            return false;
        }
        // The first context is unbound before it is deleted, and m_hglrc takes the new handle only
        // after that, so it names the first context until that one is gone.
        if (!pg::make_current(nullptr, nullptr)) return false;
        if (!pg::delete_context(m_hglrc)) return false;
        m_hglrc = made;
        if (!pg::make_current(m_hdc, m_hglrc)) return false;
        if (glGetError() != GL_NO_ERROR) {
            check_error_GL("::wglMakeCurrent(hdc(), m_hglrc)");
            return false;
        }
    } else {
        // No versioned context could be made, so the first one stays and the mode reads gl_2_1
        // whatever was requested. Sharing, which the other branch passes at creation, is arranged
        // here separately.
        m_mode = gl_2_1;
        if (share && !pg::share_lists(share, m_hglrc)) return false;
    }

    // Only the pointers that GL returns are kept, not copies of the text. They may be null, which
    // the uses below test for.
    m_vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    m_renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    m_version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    m_extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    m_gpu_type = gpu_type_of(m_vendor);
    // A core profile has no extension string; its extensions are listed one by one.
    if (m_extensions && std::strstr(m_extensions, "GL_INTEL_map_texture")) m_state.m_supports_memory_mapping = true;
    // Asking a core profile for the extension string raises a GL error; it is taken off here so
    // that a later check does not blame another call.
    if (!m_extensions) glGetError();

    platform::debugger_output("Kelvo::OpenGL Version\n");
    platform::debugger_output("-------------------------\n");
    platform::debugger_output("Vendor   = ");
    platform::debugger_output(m_vendor ? m_vendor : "");
    platform::debugger_output("\nRenderer = ");
    platform::debugger_output(m_renderer ? m_renderer : "");
    platform::debugger_output("\nVersion  = ");
    platform::debugger_output(m_version ? m_version : "");
    platform::debugger_output("\n\n");

    // Rows are packed without padding. At GL's default alignment of 4, a row of three RGB8 pixels
    // would take 12 bytes instead of 9. Row length and image height 0 mean that the transfer's own
    // size is used.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);

    // Hands the thread back as it was found: to the device that was current before, or to none.
    if (!keep_current) {
        if (previous)
            *previous = true;
        else
            *this = false;
    }
    return true;
}

// Takes one pending error off GL, which reports one per call; the text is not used.
void check_error_GL(const char*) { glGetError(); }

// Appends to a file in the working directory, creating it if needed. If it cannot be opened, the
// message is dropped and the caller is not told.
void log_error(const char* text) {
    FILE* f = std::fopen("OpenGL_errors.txt", "ab");
    if (!f) return;
    std::fprintf(f, "%s\n", text);
    std::fclose(f);
}

}  // namespace Kelvo::OpenGL
