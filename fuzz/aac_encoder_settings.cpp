// The AAC encoder's settings text from a frame's metadata.
#include "codec/codecs/mediafoundation/aac_encoder_settings.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl;

// Parses a null-terminated copy of the input and aborts if the settings returned hold a fourcc
// other than 0 or 255; getting no settings is fine.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto s = read_aac_encoder_settings(text.c_str())) {
        if (s->fourcc != 0 && s->fourcc != 255) std::abort();
    }
    return 0;
}
