/*
 * Selects a monitor, waits on its vertical blank and learns the real frame time from the gaps
 * between waits. set_monitor builds a record with the adapter and the accepted range of gaps, and
 * operator() uses it under a shared lock, trying the vertical blank, then the flush, then a sleep.
 * Where both locks are needed, the record's is taken before the estimate's; keep that order to
 * avoid deadlock. The monitor query at the end is separate and compares output generations.
 */
#include "kelvo/opengl/vsync.h"

#include "platform/registry/registry_store.h"

#include <algorithm>
#include <cmath>

namespace Kelvo::OpenGL::output {

namespace pg = platform::gl;

namespace {
constexpr long status_success = 0;
}

vsync::vsync() {
    check_2015_ltsb();
    // Must precede set_monitor, which derives its tick limits from the frequency.
    m_frequency = pg::query_performance_frequency();
    m_tick_seconds = 1.0f / float(m_frequency);
    m_dwm_flush = pg::find_dwm_flush();
    m_vblank = pg::find_vblank_calls();
    // The table is kept only with all three calls present, so other methods need to test just the
    // pointer.
    if (m_vblank && m_vblank->open_adapter && m_vblank->close_adapter && m_vblank->wait_for_vertical_blank)
        set_monitor();
    else
        m_vblank = nullptr;
}

vsync::~vsync() {
    if (m_monitor.adapter && m_vblank) m_vblank->close_adapter(m_monitor.adapter);
}

vsync::vsync(vsync&& o) noexcept
    : m_vblank(o.m_vblank), m_dwm_flush(o.m_dwm_flush), m_composition_enabled(o.m_composition_enabled),
      m_ltsb(o.m_ltsb), m_frequency(o.m_frequency), m_tick_seconds(o.m_tick_seconds) {
    std::unique_lock record(o.m_lock);
    std::lock_guard estimate(o.m_estimate_lock);
    m_last_time = o.m_last_time;
    m_smoothing = o.m_smoothing;
    m_frame_time = o.m_frame_time;
    m_monitor = std::move(o.m_monitor);
    // Moving an unsigned only copies it; without this reset both destructors would close the same
    // adapter.
    o.m_monitor.adapter = 0;
}

// The edition is read from the registry layer; where it names no
// "EnterpriseS" edition (on this platform: always) the vertical blank is used.
void vsync::check_2015_ltsb() {
    const auto store = platform::registry::store::from_environment();
    const auto value = store.get_value(platform::registry::hive::local_machine,
                                       "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "EditionID",
                                       platform::registry::rrf_rt_reg_sz);
    if (!value || value->data.empty()) return;
    // Drops the last character, the string's terminator; the check for empty data above keeps
    // end() - 1 valid.
    const std::string text(value->data.begin(), value->data.end() - 1);
    m_ltsb = text == "EnterpriseS";
}

bool vsync::set_monitor() { return set_monitor(pg::monitor_from_point(0, 0)); }
bool vsync::set_monitor(pg::HWND window) { return set_monitor(pg::monitor_from_window(window)); }
bool vsync::set_monitor(int x, int y) { return set_monitor(pg::monitor_from_point(x, y)); }

bool vsync::set_monitor(pg::HMONITOR monitor) {
    pg::monitor_info info;
    if (!pg::get_monitor_info(monitor, info)) return false;
    {
        std::shared_lock guard(m_lock);
        if (info.device_name == m_monitor.device_name) return true;
    }
    monitor_record fresh;
    fresh.device_name = info.device_name;
    unsigned hz = 0;
    if (pg::display_frequency(info.device_name, hz) && hz > 1) fresh.refresh_rate = hz;
    // The limits are 120% and 80% of a frame in ticks: at 10,000,000 ticks per second and 60 Hz,
    // 200,000 and 133,333.
    fresh.max_interval = m_frequency * 120 / (std::int64_t(fresh.refresh_rate) * 100);
    fresh.min_interval = m_frequency * 80 / (std::int64_t(fresh.refresh_rate) * 100);
    pg::HDC dc = pg::create_display_dc(info.device_name);
    if (!dc) return false;
    if (m_vblank) {
        unsigned adapter = 0, source = 0;
        if (m_vblank->open_adapter(dc, &adapter, &source) == status_success) {
            fresh.adapter = adapter;
            fresh.source_id = source;
        }
    }
    pg::delete_display_dc(dc);
    unsigned old_adapter;
    {
        std::unique_lock guard(m_lock);
        // After the swap fresh holds the old record, whose adapter is closed once the locks are
        // released.
        std::swap(m_monitor, fresh);
        old_adapter = fresh.adapter;
        std::lock_guard estimate(m_estimate_lock);
        m_frame_time = 1.0f / float(m_monitor.refresh_rate);
    }
    if (old_adapter && m_vblank) m_vblank->close_adapter(old_adapter);
    return true;
}

bool vsync::operator()() {
    // Held across the wait, so set_monitor cannot swap the record and close the adapter while it
    // is in use.
    std::shared_lock guard(m_lock);
    bool measure = false;
    std::int64_t t;
    if (!m_ltsb && m_monitor.adapter && m_vblank &&
        m_vblank->wait_for_vertical_blank(m_monitor.adapter, m_monitor.source_id) == status_success) {
        t = pg::query_performance_counter();
        measure = true;
    } else if (m_dwm_flush) {
        const long result = m_dwm_flush();
        t = pg::query_performance_counter();
        // A failed flush may not have waited at all, so its time is not measured and the sleep
        // below paces the frame instead.
        measure = result >= 0;
    } else {
        t = pg::query_performance_counter();
    }
    int sleep_ms = 0;
    {
        std::lock_guard estimate(m_estimate_lock);
        const std::int64_t d = t - m_last_time;
        if (measure) {
            // A gap outside the limits, such as a missed frame, leaves the estimate alone; an
            // accepted one moves it 5% of the way towards the new value.
            if (m_monitor.min_interval < d && d < m_monitor.max_interval)
                m_frame_time = m_smoothing * m_frame_time + (1.0f - m_smoothing) * float(d) * m_tick_seconds;
        } else {
            sleep_ms = int((m_frame_time - float(d) * m_tick_seconds) * 1000.0f + 0.5f);
        }
        m_last_time = t;
    }
    // A zero or negative remainder means the frame is already due, so nothing sleeps; the cap
    // bounds a single sleep to 100 ms.
    if (sleep_ms > 0) pg::sleep_ms(unsigned(std::min(sleep_ms, 100)));
    return true;
}

float vsync::frame_time() const {
    std::lock_guard estimate(m_estimate_lock);
    return m_frame_time;
}

unsigned vsync::refresh_rate() const {
    std::shared_lock guard(m_lock);
    return m_monitor.refresh_rate;
}

std::pair<long, long> vsync::frame_time_as_ratio() const {
    // At 60 Hz this gives 8000 over 480000; the rate below is the same pair turned round.
    return {std::lround(double(frame_time()) * time_base), time_base};
}

std::pair<long, long> vsync::frame_rate_as_ratio() const {
    return {time_base, std::lround(double(frame_time()) * time_base)};
}

}  // namespace Kelvo::OpenGL::output

hdr_monitor_caps::hdr_monitor_caps(platform::gl::HWND window)
    : m_hwnd(window), m_generation(platform::gl::output_configuration_generation()) {}

// Looks the monitor up anew on each call, so the answer follows a window that moves. With no
// matching output the result is false.
bool hdr_monitor_caps::is_hdr_monitor() const {
    const platform::gl::HMONITOR m = platform::gl::monitor_from_window(m_hwnd);
    bool found = false, hdr = false;
    for (const auto& output : platform::gl::enumerate_outputs()) {
        if (output.monitor != m) continue;
        found = true;
        hdr = output.color_space == platform::gl::output_color_space::rgb_full_g2084_none_p2020;
    }
    return found && hdr;
}

// Stores the new generation as it reports it, so several changes between two calls yield true
// once.
bool hdr_monitor_caps::hdr_capabilities_changed() {
    const unsigned now = platform::gl::output_configuration_generation();
    if (now == m_generation) return false;
    m_generation = now;
    return true;
}
