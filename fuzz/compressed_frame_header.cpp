// Long-GOP payloads from the network. The first byte picks the stream's
// format, the rest is the payload: the compressed frame header, the frame and
// (for a keyframe) the parameter sets. The header's ranges lie inside the
// payload whatever its lengths say, and every codec that reads the header
// here (the video decoder front with its factory, the alpha decoder over its
// inner decoder, the AAC decoder) stays inside the payload and the
// destination.
#include "codec/codecs/audio/audio_codec_factory.h"
#include "codec/codecs/interface/compressed_frame_header.h"
#include "codec/codecs/video/decoder_video.h"
#include "fuzz/quiet_ffmpeg.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Zurudezave::ZAV;
using namespace Zurudezave::ZAV::Codecs;

namespace {

void check_ranges(const std::vector<std::uint8_t>& payload)
{
    const frame_data in{payload.data(), static_cast<std::int64_t>(payload.size())};
    const auto frame = read_compressed_frame_header(in);
    if (!frame) return;
    const std::uint8_t* begin = payload.data();
    const std::uint8_t* end = begin + payload.size();
    for (const frame_data& range : {frame->frame, frame->extra}) {
        if (range.length < 0 || range.data < begin || range.data + range.length > end) std::abort();
        volatile std::uint8_t sink = 0;
        for (std::int64_t i = 0; i < range.length; ++i) sink = sink ^ range.data[i];
        (void)sink;
    }
    if (frame->header.header_length < compressed_frame_header::fields_size) std::abort();
}

void decode_video(std::uint32_t code, const frame_data& payload, std::uint8_t choice)
{
    video_frame_info in{};
    in.size = sizeof(video_frame_info);
    in.fourcc = code;
    in.xres = 64;
    in.yres = 48;
    in.aspect_ratio = 4.0f / 3.0f;
    decoder::video front(decoder_flag_licensed, preferred_gpu_list{});
    video_frame_info out{};
    if (!front.process(out, in, payload) || !front.codec()) return;
    // A broken stream may announce any size; only sane ones are fetched.
    static const std::uint32_t wanted[] = {fourcc("UYVY"), fourcc("UYVA"), fourcc("NV12"), fourcc("P216"),
                                           fourcc("BGRA"), fourcc("PA16")};
    if (out.xres <= 0 || out.yres <= 0 || out.xres > 2048 || out.yres > 2048) return;
    const std::int64_t stride = 4 * std::int64_t(out.xres);
    std::vector<std::uint8_t> picture(std::size_t(stride) * out.yres * 3);
    video_frame_info want = out;
    want.fourcc = wanted[choice % 6];
    front.codec()->fetch_output(out, want, {picture.data(), stride});
}

void decode_aac(const frame_data& payload, std::uint8_t choice)
{
    audio_frame_info in{};
    in.size = sizeof in;
    in.fourcc = audio_fourcc_aac;
    in.sample_rate = (choice & 1) ? 44100 : 48000;
    in.no_channels = 1 + choice % 8;
    const audio_codec_ptr codec = create_audio_codec(in, payload, decoder_flag_licensed);
    if (!codec) return;
    audio_frame_info ready{};
    if (!codec->submit_frame(ready, in, payload) || ready.no_samples == 0 || ready.no_channels == 0) return;
    if (ready.no_samples > 8192 || ready.no_channels > 64) return;
    std::vector<float> planar(std::size_t(ready.no_samples) * ready.no_channels);
    codec->fetch_output(ready, ready,
                        {reinterpret_cast<std::uint8_t*>(planar.data()), std::int64_t(ready.no_samples) * 4});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quiet_ffmpeg();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    // A copy of exactly the payload's size, so any read past it is caught.
    const std::vector<std::uint8_t> payload(data + 1, data + size);
    check_ranges(payload);

    static const std::uint32_t video_formats[] = {fourcc("H264"), fourcc("HEVC"), fourcc("VP90"), fourcc("A264"),
                                                  fourcc("AEVC")};
    const frame_data in{payload.data(), std::int64_t(payload.size())};
    const unsigned route = data[0] % 6;
    if (route < 5)
        decode_video(video_formats[route], in, data[0] / 6);
    else
        decode_aac(in, data[0] / 6);
    return 0;
}
