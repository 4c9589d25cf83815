// The intra codec's portable decoder on arbitrary frames, decoding to AYUV
// pixels: every FourCC, picture sizes up to 256 x 256, with and without
// reference mode. The first six bytes choose the FourCC, the size and the
// reference mode; the rest is the frame, decoded twice so that a frame of
// differences also meets the records the first pass left.
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/slices/ayuv_decoder.h"

#include <cstdint>
#include <vector>

#include "fuzz/vantrel_decode_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < vantrel_fuzz::shape_bytes) return 0;
    auto& c = vantrel_fuzz::context(&vantrel::register_ayuv_decoders);
    const vantrel_fuzz::frame_shape shape = vantrel_fuzz::read_shape(data);
    const std::int32_t width = shape.width, height = shape.height;
    const bool reference = shape.reference();
    vantrel::bitmap_info_header in;
    in.width = width;
    in.height = height;
    in.compression = shape.fourcc;
    vantrel::bitmap_info_header out = in;
    out.compression = vantrel::make_fourcc('A', 'Y', 'U', 'V');
    out.bit_count = 32;
    c.set_fourcc(in.compression);
    if (c.setup_decoder(in, out, reference ? vantrel::reference_mode_tag : 0) != 0) std::abort();
    // On the calling thread, whatever parallel-coding switch another process has made.
    c.parallel_decode = false;

    // The frame and the picture in buffers of their own size, so that any
    // access past either is caught.
    const std::vector<std::uint8_t> frame(data + vantrel_fuzz::shape_bytes, data + size);
    std::vector<std::uint8_t> picture(std::size_t(width) * std::size_t(height) * 4);
    const vantrel::decode_planes planes{picture.data(), nullptr, nullptr, width * 4, 0};
    for (int pass = 0; pass < 2; ++pass) (void)c.decode_frame(planes, frame);
    return 0;
}
