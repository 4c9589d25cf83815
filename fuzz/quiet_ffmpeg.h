#pragma once
// Targets that run FFmpeg expect its complaints about broken streams; they
// would only bury the fuzzer's own output.
#include "codec/codecs/ffmpeg/ffmpeg_dynamic_loading.h"
#include "platform/dynlib/dynamic_module.h"

extern "C" {
#include <libavutil/log.h>
}

inline void quiet_ffmpeg()
{
    const auto& av = Zurudezave::ZAV::Codecs::details::ffmpeg_dynamic_loading::instance();
    if (auto set_level = reinterpret_cast<void (*)(int)>(platform::module_symbol(av.avutil_module, "av_log_set_level")))
        set_level(AV_LOG_QUIET);
}
