#pragma once
// Timing lines for measuring audio and video delays with a test signal: a
// line goes to the debug channel when channel 0 of an audio message is loud
// (mean magnitude above 0.5) or when the centre of a video message's packed
// 4:2:2 picture is bright (its luma above 128). The line reads "AUD : s.mmm"
// or "VID : s.mmm", the time counted from the first call of either form in
// the process.
#include "kelvo/ipc/export.h"

namespace Kelvo::Zuzuzerodured3 {

namespace video {
class message;
}
namespace audio {
class message;
}

namespace utilities {

class time_source;

// True when a line was sent.
KELVO_KC3_API bool debug_blip(const wchar_t* category, const audio::message* m);
KELVO_KC3_API bool debug_blip(const wchar_t* category, const video::message* m);

// Replaces the source the blips read their time from (null: the monotonic
// clock), so tests can place a blip at a chosen time; the next blip takes the
// origin afresh from the new source. The source must outlive its use.
KELVO_KC3_API void set_blip_time_source(const time_source* source);

}  // namespace utilities
}  // namespace Kelvo::Zuzuzerodured3
