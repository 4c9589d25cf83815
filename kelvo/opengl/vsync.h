#pragma once
// Pacing a render loop to a monitor: each call waits for the monitor's next
// vertical blank (falling back to the compositor's flush, absent here, or to a
// timed sleep) and keeps a smoothed frame-time estimate, also as a ratio of a
// 480000-per-second time base. Waits share the monitor record; the estimate
// has a lock of its own, so concurrent waits cannot tear it. Move-only: it
// owns its adapter.
#include "kelvo/opengl/export.h"
#include "platform/gl/gl_platform.h"

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

namespace Kelvo::OpenGL::output {

class KELVO_OPENGL_API vsync {
public:
    static constexpr long time_base = 480000;

    vsync();
    ~vsync();
    vsync(vsync&& other) noexcept;
    vsync(const vsync&) = delete;
    vsync& operator=(const vsync&) = delete;

    bool set_monitor();
    bool set_monitor(platform::gl::HWND window);
    bool set_monitor(int x, int y);
    bool set_monitor(platform::gl::HMONITOR monitor);
    bool operator()();

    bool composition_enabled() const { return m_composition_enabled; }
    float frame_time() const;
    float frame_rate() const { return 1.0f / frame_time(); }
    std::pair<long, long> frame_time_as_ratio() const;
    std::pair<long, long> frame_rate_as_ratio() const;
    unsigned refresh_rate() const;

private:
    struct monitor_record {
        std::string device_name;
        unsigned adapter = 0;
        unsigned source_id = 0;
        unsigned refresh_rate = 60;
        std::int64_t min_interval = 0, max_interval = 0;
    };
    void check_2015_ltsb();

    const platform::gl::vblank_calls* m_vblank = nullptr;
    platform::gl::dwm_flush_fn m_dwm_flush = nullptr;
    bool m_composition_enabled = false;
    bool m_ltsb = false;
    mutable std::shared_mutex m_lock;  // guards the monitor record
    mutable std::mutex m_estimate_lock;  // guards m_last_time and m_frame_time
    std::int64_t m_frequency;
    float m_tick_seconds;
    std::int64_t m_last_time = 0;
    float m_smoothing = 0.95f;
    float m_frame_time = 0.0f;
    monitor_record m_monitor;
};

}  // namespace Kelvo::OpenGL::output

// Whether the monitor that shows a window is in HDR mode, and whether the
// output configuration changed since it was last looked at.
class KELVO_OPENGL_API hdr_monitor_caps {
public:
    explicit hdr_monitor_caps(platform::gl::HWND window);
    bool is_hdr_monitor() const;
    bool hdr_capabilities_changed();

private:
    platform::gl::HWND m_hwnd;
    unsigned m_generation;
};
