// The one virtual monitor: a refresh rate (60 Hz unless a test says
// otherwise), a vertical blank on every 1/rate tick of the performance
// counter, no compositor, and one output for the HDR query.
#include "platform/gl/internal.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace platform::gl {
namespace {

constexpr const char* monitor_name = "\\\\.\\DISPLAY1";
constexpr std::uintptr_t monitor_id = 1;
constexpr std::uintptr_t display_dc_id = 0x7FFF0001;
constexpr unsigned adapter_id = 1;
constexpr long status_success = 0;
constexpr long status_invalid_parameter = long(0xC000000DL);

// One lock guards all the fields. An empty clock means steady_clock in nanoseconds, which is why
// the default frequency is 1'000'000'000; an empty sleeper means real sleeping.
struct monitor_state {
    std::mutex lock;
    std::function<std::int64_t()> clock;
    std::int64_t frequency = 1'000'000'000;
    std::function<void(std::int64_t)> sleeper;
    bool withhold_vblank = false;
    unsigned rate = 60;
    bool hdr = false;
    unsigned generation = 0;
};

// Allocated once and never deleted, so it can still be used while static objects are being
// destroyed at exit.
monitor_state& state() {
    static monitor_state* s = new monitor_state;
    return *s;
}

// Accepts only the handle that create_display_dc gives out; on refusal neither output is written.
long open_adapter(HDC dc, unsigned* adapter, unsigned* source_id) {
    if (reinterpret_cast<std::uintptr_t>(dc) != display_dc_id || !adapter || !source_id) return status_invalid_parameter;
    *adapter = adapter_id;
    *source_id = 0;
    return status_success;
}

long close_adapter(unsigned adapter) { return adapter == adapter_id ? status_success : status_invalid_parameter; }

long wait_for_vertical_blank(unsigned adapter, unsigned source_id) {
    if (adapter != adapter_id || source_id != 0) return status_invalid_parameter;
    unsigned rate;
    std::int64_t frequency;
    {
        // The lock is dropped at the end of this block, because the counter and sleep calls below
        // take it again and it is not recursive.
        std::lock_guard guard(state().lock);
        // Rates 0 and 1 are not real speeds, so pacing falls back to 60 while display_frequency
        // still reports the raw value.
        rate = state().rate > 1 ? state().rate : 60;
        frequency = state().frequency;
    }
    const std::int64_t now = query_performance_counter();
    // The next tick strictly after now; ticks are at k * frequency / rate.
    const std::int64_t k = now * rate / frequency + 1;
    // Rounded up so that the wait lands on or after the tick. At 1 MHz and 60 Hz, now = 10000
    // gives k = 1 and next = 1000059 / 60 = 16667. Rounded down to 16666, the following call would
    // compute k = 1 again and not sleep at all.
    const std::int64_t next = (k * frequency + rate - 1) / rate;
    sleep_ticks(next - now);
    return status_success;
}

constexpr vblank_calls g_vblank{open_adapter, close_adapter, wait_for_vertical_blank};

}  // namespace

HMONITOR monitor_from_window(HWND) { return reinterpret_cast<HMONITOR>(monitor_id); }
HMONITOR monitor_from_point(int, int) { return reinterpret_cast<HMONITOR>(monitor_id); }

BOOL get_monitor_info(HMONITOR m, monitor_info& out) {
    if (reinterpret_cast<std::uintptr_t>(m) != monitor_id) return 0;
    out = {{0, 0, 1920, 1080}, monitor_name};
    return 1;
}

bool display_frequency(const std::string& device_name, unsigned& hz) {
    if (device_name != monitor_name) return false;
    std::lock_guard guard(state().lock);
    // The rate as set, even 0, so callers must not divide by it unchecked.
    hz = state().rate;
    return true;
}

std::int64_t query_performance_frequency() {
    std::lock_guard guard(state().lock);
    return state().frequency;
}

// The clock is copied under the lock and called outside it, so a test's clock may itself call into
// this layer, and replacing the hook meanwhile does not destroy the function being run.
std::int64_t query_performance_counter() {
    std::function<std::int64_t()> clock;
    {
        std::lock_guard guard(state().lock);
        clock = state().clock;
    }
    if (clock) return clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleep_ticks(std::int64_t ticks) {
    // Zero or negative waits return at once and do not reach a test's sleeper.
    if (ticks <= 0) return;
    std::function<void(std::int64_t)> sleeper;
    std::int64_t frequency;
    {
        std::lock_guard guard(state().lock);
        sleeper = state().sleeper;
        frequency = state().frequency;
    }
    if (sleeper) return sleeper(ticks);
    std::this_thread::sleep_for(std::chrono::nanoseconds(ticks * 1'000'000'000 / frequency));
}

// Multiplies before dividing to keep precision: 5 ms at 1 MHz is 5000 ticks.
void sleep_ms(unsigned ms) { sleep_ticks(std::int64_t(ms) * query_performance_frequency() / 1000); }

const vblank_calls* find_vblank_calls() {
    std::lock_guard guard(state().lock);
    // The table is static, so a pointer fetched earlier stays valid after the calls are withheld.
    return state().withhold_vblank ? nullptr : &g_vblank;
}

HDC create_display_dc(const std::string& device_name) {
    return device_name == monitor_name ? reinterpret_cast<HDC>(display_dc_id) : nullptr;
}

// The handle is a fixed number with nothing allocated behind it.
void delete_display_dc(HDC) {}

dwm_flush_fn find_dwm_flush() { return nullptr; }

std::vector<output_desc> enumerate_outputs() {
    std::lock_guard guard(state().lock);
    return {{reinterpret_cast<HMONITOR>(monitor_id), state().hdr ? output_color_space::rgb_full_g2084_none_p2020
                                                                  : output_color_space::rgb_full_g22_none_p709}};
}

unsigned output_configuration_generation() {
    std::lock_guard guard(state().lock);
    return state().generation;
}

namespace hooks {
void set_clock(std::function<std::int64_t()> counter, std::int64_t frequency) {
    std::lock_guard guard(state().lock);
    state().clock = std::move(counter);
    // Tests the stored clock, since counter has been moved from. Without a clock the frequency
    // argument is ignored, and one that is not positive is replaced, so later divisions never see
    // zero.
    state().frequency = state().clock && frequency > 0 ? frequency : 1'000'000'000;
}
void set_sleep(std::function<void(std::int64_t)> sleep) {
    std::lock_guard guard(state().lock);
    state().sleeper = std::move(sleep);
}
void withhold_vblank_calls(bool withheld) {
    std::lock_guard guard(state().lock);
    state().withhold_vblank = withheld;
}
void set_monitor_rate(unsigned hz) {
    std::lock_guard guard(state().lock);
    state().rate = hz;
    // Counts every call, even one that sets the same rate.
    ++state().generation;
}
void set_hdr_output(bool hdr) {
    std::lock_guard guard(state().lock);
    // Compared before the assignment, so repeating the current value leaves the generation alone.
    if (state().hdr != hdr) ++state().generation;
    state().hdr = hdr;
}
// Each setter takes its own lock, so the rate and HDR fields are restored in a separate block that
// ends before the next setter runs.
void reset() {
    set_clock(nullptr, 0);
    set_sleep(nullptr);
    withhold_vblank_calls(false);
    {
        std::lock_guard guard(state().lock);
        state().rate = 60;
        state().hdr = false;
    }
    fail_window_creation(0);
    withhold_create_context_attribs(false);
    withhold_float_formats(false);
}
}  // namespace hooks

}  // namespace platform::gl
