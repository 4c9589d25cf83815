#pragma once
// The frame layer behind the engine seam the codec front end calls. Its
// MPEG-2 transcoding calls refuse every frame until the transcoder exists.
#include "codec/vantrel/codec_engine.h"

#include <memory>

namespace vantrel {

std::shared_ptr<codec_engine> make_frame_engine();

}  // namespace vantrel
