/*
 * Turns loud audio and bright video messages into timestamped debug lines, so that the gap between
 * an AUD and a VID line shows the delay between the two paths. Both forms of debug_blip share one
 * origin in process-wide atomics and end in send_line, which reads the clock again and formats the
 * difference.
 */
#include "kelvo/ipc/debug_blip.h"

#include "kelvo/ipc/audio_message.h"
#include "kelvo/ipc/debug_channel.h"
#include "kelvo/ipc/master_clock.h"
#include "kelvo/ipc/video_message.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace Kelvo::Zuzuzerodured3::utilities {

namespace {

std::atomic<const time_source*> g_source{nullptr};
std::atomic<int64_t> g_origin{0};
std::atomic<int64_t> g_frequency{1};
std::atomic<bool> g_origin_set{false};

const time_source& source()
{
    const time_source* s = g_source.load(std::memory_order_acquire);
    return s ? *s : steady_time_source();
}

// Sets the origin on the first call. Two first calls racing set it twice to
// nearly the same value, which costs nothing worth a lock.
int64_t origin()
{
    if (!g_origin_set.load(std::memory_order_acquire)) {
        const time_source& s = source();
        const int64_t f = s.frequency();
        g_frequency.store(f > 0 ? f : 1, std::memory_order_relaxed);
        g_origin.store(s.now(), std::memory_order_relaxed);
        // The release store pairs with the acquire load above: a thread that sees the flag set
        // also sees the frequency and origin stored before it.
        g_origin_set.store(true, std::memory_order_release);
    }
    return g_origin.load(std::memory_order_relaxed);
}

bool send_line(const wchar_t* category, const wchar_t* prefix, int64_t start)
{
    const int64_t ticks = source().now() - start;
    const int64_t f = g_frequency.load(std::memory_order_relaxed);
    // At a frequency of 1,000,000, 1,234,500 ticks give 1234.5, which rounds to 1235 and prints as
    // 1.235.
    const long long m = std::llround(double(ticks) * 1000.0 / double(f));
    wchar_t text[64];
    std::swprintf(text, 64, L"%ls : %lld.%03lld", prefix, m / 1000, m % 1000);
    debug_output(category, L"%ls", text);
    return true;
}

}  // namespace

bool debug_blip(const wchar_t* category, const audio::message* m)
{
    // Taken before the message is checked, so a null or quiet message can start the clock too.
    const int64_t start = origin();
    if (!m || m->error()) return false;
    const Kelvo::Zivid2::buffer<float>& samples = m->audio();
    const int n = samples.no_samples();
    if (samples.no_channels() < 1 || n < 1) return false;
    const float* channel0 = samples(0);
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += std::fabs(channel0[i]);
    // Written as a negated test so that a NaN mean is rejected as well.
    if (!(sum / n > 0.5)) return false;
    return send_line(category, L"AUD", start);
}

bool debug_blip(const wchar_t* category, const video::message* m)
{
    if (!m || m->error() || !m->has_ycbcr()) return false;
    const auto& plane = m->ycbcr();
    if (plane.m_xres < 1 || plane.m_yres < 1) return false;
    const int64_t start = origin();
    // The luma of pixel 2 * (xres / 4) of the middle row: the frame's centre.
    const auto* row = reinterpret_cast<const uint8_t*>(plane.m_data) +
                      std::ptrdiff_t(plane.m_yres / 2) * plane.m_stride_in_bytes;
    // Two pixels share four bytes, with luma at offsets 1 and 3: for an xres of 1920 this reads
    // byte 1921, the luma of pixel 960.
    if (row[std::ptrdiff_t(plane.m_xres / 4) * 4 + 1] <= 128) return false;
    return send_line(category, L"VID", start);
}

void set_blip_time_source(const time_source* s)
{
    g_source.store(s, std::memory_order_release);
    g_origin_set.store(false, std::memory_order_release);
}

}  // namespace Kelvo::Zuzuzerodured3::utilities
