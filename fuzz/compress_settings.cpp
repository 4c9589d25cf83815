// The intra encoder's settings text from a frame's metadata.
#include "codec/codecs/vantrel/compress_settings.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Zurudezave::ZAV::Codecs::details::video_codec_impl::vantrel;

// Parses a null-terminated copy of the input and aborts if the quality returned is neither
// automatic_quality nor within 0 to 100; getting no settings is fine.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto s = read_compress_settings(text.c_str())) {
        if (s->quality != automatic_quality && (s->quality < 0 || s->quality > 100)) std::abort();
    }
    return 0;
}
