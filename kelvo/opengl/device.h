#pragma once
// A device: one GL context with the window and DC it draws to, the driver's
// strings and the state cache. Every other GPU object works on the device
// current on the calling thread (one thread-local pointer). Move-only: the
// context, its own window and DC have one owner.
#include "kelvo/opengl/device_state.h"
#include "kelvo/opengl/export.h"
#include "kelvo/opengl/window.h"

#include <memory>

namespace Kelvo::OpenGL {

using platform::gl::HGLRC;

class KELVO_OPENGL_API device {
public:
    enum e_gl_version : int {
        gl_1_0, gl_1_1, gl_1_2, gl_1_3, gl_1_4, gl_1_5, gl_2_0, gl_2_1, gl_3_0, gl_3_1,
        gl_3_2_core, gl_3_2_compatibility, gl_4_0_core, gl_4_0_compatibility, gl_4_1_core, gl_4_1_compatibility,
        gl_4_2_core, gl_4_2_compatibility, gl_4_3_core, gl_4_3_compatibility, gl_4_4_core, gl_4_4_compatibility,
        gl_4_5_core, gl_4_5_compatibility
    };
    enum e_gpu_type : int { gpu_nvidia = 0, gpu_intel = 1, gpu_ati = 2, gpu_other = 3 };

    // The DC the context is made current on; assigning another DC re-binds
    // the context at once when its device is current on this thread.
    class KELVO_OPENGL_API HDC_to_use {
    public:
        operator HDC() const { return m_dc; }
        HDC_to_use& operator=(HDC dc);
    private:
        friend class device;
        HDC_to_use(HDC dc, device* owner) : m_dc(dc), m_device(owner) {}
        HDC m_dc;
        device* m_device;
    };

    device(e_gl_version version, bool double_buffer);
    explicit device(bool make_current = true, e_gl_version version = gl_4_5_compatibility, bool double_buffer = false);
    device(window& w, bool make_current = true, e_gl_version version = gl_4_5_compatibility, bool double_buffer = false);
    device(HWND hwnd, HDC hdc, bool make_current = true, e_gl_version version = gl_4_5_compatibility,
           bool double_buffer = false, bool scRGB = false);
    // Shares objects with the other device's context, on its window.
    device(device& other, bool make_current = true, e_gl_version version = gl_4_5_compatibility,
           bool double_buffer = false);
    ~device();
    device(device&& other) noexcept;
    device& operator=(device&& other) noexcept;
    device(const device&) = delete;
    device& operator=(const device&) = delete;

    // True: this device becomes the thread's current one. False: the thread
    // is left without one, when this device was it.
    device& operator=(bool make_current);

    static device& current() { return *p_current(); }
    static device* p_current();
    static device_state& current_state() { return p_current()->m_state; }
    static device_state* p_current_state();

    bool error() const { return m_error; }
    const char* vendor() const { return m_vendor; }
    const char* renderer() const { return m_renderer; }
    const char* version() const { return m_version; }
    const char* extensions() const { return m_extensions; }
    e_gpu_type gpu_type() const { return m_gpu_type; }
    e_gl_version mode() const { return m_mode; }
    bool supports_memory_mapping() const { return m_state.m_supports_memory_mapping; }
    bool scRGB_frame_buffer() const { return m_scRGB_frame_buffer; }
    HDC_to_use& hdc() { return m_hdc; }
    const HDC_to_use& hdc() const { return m_hdc; }
    HGLRC context() const { return m_hglrc; }

    // The vendor of a GL_VENDOR text (case-sensitive: Intel, NVIDIA, ATI).
    static e_gpu_type gpu_type_of(const char* vendor);

private:
    void init();
    bool setup(HGLRC share, e_gl_version version, bool keep_current);
    void setup_pixel_format();
    void release();

    device_state m_state;
    HWND m_hwnd = nullptr;
    HDC_to_use m_hdc{nullptr, this};
    HDC m_own_hdc = nullptr;
    HGLRC m_hglrc = nullptr;
    bool m_error = false;
    e_gl_version m_mode = gl_2_1;
    int m_pixel_format = 0;
    bool m_double_buffer = false;
    bool m_scRGB_frame_buffer = false;
    std::unique_ptr<window> m_window;
    const char* m_vendor = nullptr;
    const char* m_renderer = nullptr;
    const char* m_version = nullptr;
    e_gpu_type m_gpu_type = gpu_other;
    const char* m_extensions = nullptr;
};

// Reads one GL error flag and discards it; `what` names the call checked.
KELVO_OPENGL_API void check_error_GL(const char* what);
// Appends the text and a line feed to "OpenGL_errors.txt" in the current
// directory; a file that cannot be opened drops the line.
KELVO_OPENGL_API void log_error(const char* text);

}  // namespace Kelvo::OpenGL
