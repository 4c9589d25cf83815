// Audio payloads from the network: a "fowt" frame (the first four bytes give
// its channel and sample counts) and the same bytes as an Opus packet. Neither
// codec reads past the payload or writes past the planar destination the
// record describes.
#include "codec/codecs/audio/opus_codec.h"
#include "codec/codecs/audio/zav_audio.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace Zurudezave::ZAV;
using namespace Zurudezave::ZAV::Codecs;

namespace {

void fetch_all(codec_interface::audio& codec, audio_frame_info ready)
{
    if (ready.no_samples == 0) return;
    std::vector<float> planar(std::size_t(ready.no_samples) * ready.no_channels);
    codec.fetch_output(ready, ready,
                       {reinterpret_cast<std::uint8_t*>(planar.data()), std::int64_t(ready.no_samples) * 4});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) return 0;
    // Counts kept small so that the destination stays small.
    audio_frame_info info{};
    info.size = sizeof info;
    info.fourcc = fourcc("fowt");
    info.no_channels = data[0] % 17;
    info.no_samples = std::uint32_t(data[1] | data[2] << 8) % 6000;
    info.sample_rate = 48000;
    std::vector<std::uint8_t> payload(data + 4, data + size);  // exactly the payload's size
    const frame_data in{payload.data(), std::int64_t(payload.size())};

    details::audio_codec_impl::zav_audio native(info);
    audio_frame_info ready{};
    if (native.submit_frame(ready, info, in)) fetch_all(native, ready);

    info.fourcc = fourcc("Opus");
    info.no_channels = 1 + data[3] % 8;
    details::audio_codec_impl::opus decoder(info);
    if (!decoder.not_usable && decoder.submit_frame(ready, info, in)) fetch_all(decoder, ready);
    return 0;
}
