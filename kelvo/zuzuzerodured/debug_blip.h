#pragma once
// Timing lines for measuring audio and video delays with a test signal: a
// line goes to the debug channel when channel 0 of an audio buffer is loud
// (mean magnitude above 0.5) or when the centre of a packed 4:2:2 picture is
// bright (its luma above 128). Times are counted from the first call of
// either form in the process.
#include "kelvo/zuzuzerodured/export.h"

#include <cstdint>
#include <string>

namespace Kelvo::Zuzuzerodured3::utilities {

// Channel 0 of an audio buffer: n samples.
KELVO_KC3_API bool debug_blip(const wchar_t* category, const float* channel0, unsigned n);
// A packed 4:2:2 plane (Cb Y Cr Y) of xres by yres pixels, stride in bytes.
KELVO_KC3_API bool debug_blip(const wchar_t* category, const uint8_t* plane, unsigned stride, unsigned xres,
                              unsigned yres);

// The byte of the plane the video blip reads: the luma of the middle row's
// centre pixel.
inline size_t blip_centre_offset(unsigned stride, unsigned xres, unsigned yres)
{
    return size_t(xres / 4) * 4 + size_t(yres / 2) * stride + 1;
}
// The line's content: prefix ("AUD" or "VID"), " : ", seconds, a point and
// three-digit milliseconds of ticks counted at frequency per second.
KELVO_KC3_API std::wstring blip_content(const wchar_t* prefix, int64_t ticks, int64_t frequency);

}  // namespace Kelvo::Zuzuzerodured3::utilities
