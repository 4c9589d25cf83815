// The system's audio codecs in the order the factory tries them.
#include "codec/codecs/audio/audio_codec_factory.h"
#include "codec/codecs/audio/directshow/directshow_aac_codec.h"
#include "codec/codecs/audio/opus_codec.h"
#include "codec/codecs/audio/zav_audio.h"
#include "codec/codecs/ffmpeg/ffmpeg_audio.h"
#include "codec/codecs/mediafoundation/mft_aac.h"
#include "codec/codecs/mediafoundation/mft_aac_encoder.h"

namespace Zurudezave::ZAV::Codecs {

namespace {

// Order decides: the factory stops at the first usable codec, so the FFmpeg entry is asked only
// for what the five before it decline.
const audio_candidate system_candidates[] = {
    zav_audio_candidate,
    opus_candidate,
    mft_aac_candidate,
    mft_aac_encoder_candidate,
    directshow_aac_candidate,
    ffmpeg_audio_candidate,
};

}  // namespace

// The span points into the static array, so it stays valid for the program's life.
audio_candidate_list default_audio_candidates() { return audio_candidate_list(system_candidates); }

}  // namespace Zurudezave::ZAV::Codecs
