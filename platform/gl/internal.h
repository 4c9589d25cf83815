#pragma once
// Shared between the window and the context halves of the layer: the pixel
// format and pbuffer a window's DC carries.
#include "platform/gl/gl_platform.h"

#include <cstdint>
#include <functional>

namespace platform::gl::detail {

struct dc_state {
    int format = 0;
    void* surface = nullptr;  // EGLSurface of surface_width by surface_height
    int surface_width = 0, surface_height = 0;
    std::uint64_t swaps = 0;  // swap_buffers calls on this DC
};

// Runs f on the DC of a live window with its client size, under the layer's
// lock; false when the DC names no live window.
bool with_dc(HDC dc, const std::function<void(dc_state&, int client_width, int client_height)>& f);

// Number of formats: 1 (8-bit RGBA), plus 1 when EGL offers a float config.
int format_count();
bool format_is_float(int format);
// Releases a pbuffer (the window half calls it when a window goes).
void destroy_surface(void* surface);

}  // namespace platform::gl::detail
