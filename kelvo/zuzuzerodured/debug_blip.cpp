/*
 * Checks an audio buffer or a picture for the test signal and, if it is found, sends the time
 * elapsed since a shared origin to the debug channel. Both forms fetch the origin first and hand
 * it to send_line, which reads the clock again, so the call that sets the origin reports a time
 * near zero.
 */
#include "kelvo/zuzuzerodured/debug_blip.h"

#include "kelvo/zuzuzerodured/debug_channel.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace Kelvo::Zuzuzerodured3::utilities {

namespace {

// Nanoseconds of the monotonic clock; the origin is set by the first call.
constexpr int64_t frequency = 1000000000;
std::atomic<int64_t> g_origin{0};
std::atomic<bool> g_origin_set{false};

int64_t now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t origin()
{
    // Two first calls racing set it twice to nearly the same value.
    if (!g_origin_set.load(std::memory_order_acquire)) {
        g_origin.store(now(), std::memory_order_relaxed);
        // Stored after the origin with release order, so a thread that sees the flag set also sees
        // the origin.
        g_origin_set.store(true, std::memory_order_release);
    }
    return g_origin.load(std::memory_order_relaxed);
}

bool send_line(const wchar_t* category, const wchar_t* prefix, int64_t start)
{
    const std::wstring content = blip_content(prefix, now() - start, frequency);
    debug_output(category, L"%ls", content.c_str());
    return true;
}

}  // namespace

std::wstring blip_content(const wchar_t* prefix, int64_t ticks, int64_t freq)
{
    if (freq <= 0) freq = 1;
    // Rounds to whole milliseconds before splitting, so that a carry reaches the seconds: 1999.6
    // ms becomes 2000 and prints as 2.000.
    const int64_t m = int64_t(std::llround(double(ticks) * 1000.0 / double(freq)));
    wchar_t text[64];
    std::swprintf(text, 64, L"%ls : %lld.%03lld", prefix, static_cast<long long>(m / 1000),
                  static_cast<long long>(m % 1000));
    return text;
}

bool debug_blip(const wchar_t* category, const float* channel0, unsigned n)
{
    // Taken before the argument check, so even an empty buffer starts the clock.
    const int64_t start = origin();
    if (!channel0 || n == 0) return false;
    double sum = 0;
    for (unsigned i = 0; i < n; ++i) sum += std::fabs(channel0[i]);
    // Written as a negated comparison so that a NaN mean also counts as quiet.
    if (!(sum / n > 0.5)) return false;
    return send_line(category, L"AUD", start);
}

bool debug_blip(const wchar_t* category, const uint8_t* plane, unsigned stride, unsigned xres, unsigned yres)
{
    // Two bytes per pixel must fit in the stride, which keeps the centre byte inside its row;
    // widening to size_t stops the product from wrapping.
    if (!plane || xres == 0 || yres == 0 || stride < size_t(xres) * 2) return false;
    const int64_t start = origin();
    if (plane[blip_centre_offset(stride, xres, yres)] <= 128) return false;
    return send_line(category, L"VID", start);
}

}  // namespace Kelvo::Zuzuzerodured3::utilities
