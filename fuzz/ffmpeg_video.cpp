// Long-GOP payloads from the network through the FFmpeg video codec: the
// first byte picks the stream's FourCC, the rest is the payload (compressed
// frame header, frame, parameter sets). Whatever the lengths and the
// bitstream say, construction, submit and every fetch stay inside the
// payload and the destination.
#include "codec/codecs/ffmpeg/ffmpeg_video.h"
#include "fuzz/quiet_ffmpeg.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Zurudezave::ZAV;
using namespace Zurudezave::ZAV::Codecs;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quiet_ffmpeg();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    static const std::uint32_t fourccs[] = {fourcc("H264"), fourcc("HEVC"), fourcc("VP90")};
    // A copy of exactly the payload's size, so any read past it is caught.
    const std::vector<std::uint8_t> payload(data + 1, data + size);
    const frame_data in_payload{payload.data(), std::int64_t(payload.size())};

    video_frame_info in{};
    in.size = sizeof(video_frame_info);
    in.fourcc = fourccs[data[0] % 3];
    in.xres = 64;
    in.yres = 48;
    in.aspect_ratio = 4.0f / 3.0f;
    details::video_codec_impl::ffmpeg codec(in, in_payload, decoder_flag_licensed);
    if (codec.not_usable) return 0;

    video_frame_info out{};
    if (!codec.submit_frame(out, in, in_payload)) return 0;
    // A broken stream may announce any size; only sane ones are fetched.
    static const std::uint32_t wanted[] = {fourcc("UYVY"), fourcc("BGRA"), fourcc("NV12"), fourcc("P216"),
                                           fourcc("UYVA")};
    for (int i = 0; i < 4 && out.yres > 0 && out.xres > 0; ++i) {
        if (out.xres > 4096 || out.yres > 4096) break;
        const std::int64_t stride = 4 * std::int64_t(out.xres);
        std::vector<std::uint8_t> picture(std::size_t(stride) * out.yres * 2);
        out.fourcc = wanted[(data[0] / 3 + i) % 5];
        if (!codec.fetch_output(out, out, {picture.data(), stride})) break;
    }
    return 0;
}
