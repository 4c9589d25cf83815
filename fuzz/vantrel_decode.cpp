// The intra codec's kernel-path decoder on arbitrary frames: every FourCC,
// pictures up to 256 x 256, with and without reference mode, decoded to
// UYVY or UYVA with its alpha behind the pixel lines, to NV12 with an alpha
// plane, to BGRA, or to BGR24 with an alpha plane, top-down or bottom-up.
// The first six bytes choose the FourCC, the size, the reference mode (bit 0
// of byte 5), the output (bits 1 and 2 of byte 5) and UYVA or a bottom-up
// RGB picture (bit 3); the rest is the frame,
// decoded twice so that a frame of
// differences also meets the records the first pass left. Every plane is a
// buffer of exactly the picture's size (whole pixel pairs included), so that
// any store past the picture is caught. Row frames, in the skip syntax, take
// the row decoders.
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"

#include <cstdint>
#include <vector>

#include "fuzz/vantrel_decode_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < vantrel_fuzz::shape_bytes) return 0;
    auto& c = vantrel_fuzz::context(&vantrel::register_slice_decoders);
    const vantrel_fuzz::frame_shape shape = vantrel_fuzz::read_shape(data);
    const std::int32_t width = shape.width, height = shape.height;
    const bool reference = shape.reference();
    const int output = (shape.options >> 1) & 3;
    const bool nv12 = output == 1, rgb = output >= 2, bottom_up = shape.options & 8;
    const bool uyva = output == 0 && (shape.options & 8);
    const std::int32_t rgb_bytes = output == 2 ? 4 : 3;
    vantrel::bitmap_info_header in;
    in.width = width;
    in.height = height;
    in.compression = shape.fourcc;
    vantrel::bitmap_info_header out = in;
    out.compression = nv12  ? vantrel::make_fourcc('N', 'V', '1', '2')
                      : rgb ? vantrel::make_fourcc('B', 'G', 'R', 'A')
                      : uyva ? vantrel::make_fourcc('U', 'Y', 'V', 'A')
                             : vantrel::make_fourcc('U', 'Y', 'V', 'Y');
    out.bit_count = std::uint16_t(nv12 ? 12 : rgb ? 8 * rgb_bytes : uyva ? 24 : 16);
    c.set_fourcc(in.compression);
    if (c.setup_decoder(in, out, reference ? vantrel::reference_mode_tag : 0) != 0) std::abort();
    c.parallel_decode = false;

    const std::vector<std::uint8_t> frame(data + vantrel_fuzz::shape_bytes, data + size);
    const std::size_t pairs = std::size_t(width + 1) / 2, lines = std::size_t(height);
    std::vector<std::uint8_t> plane0, plane1, alpha;
    vantrel::decode_planes planes;
    if (rgb) {
        const std::int32_t line = rgb_bytes * width;
        plane0.resize(std::size_t(line) * lines);
        if (rgb_bytes == 3) alpha.resize(std::size_t(width) * lines);
        std::uint8_t* alpha_top = alpha.empty() ? nullptr : alpha.data();
        if (bottom_up) {
            planes = {plane0.data() + std::size_t(line) * (lines - 1), nullptr,
                      alpha_top ? alpha_top + std::size_t(width) * (lines - 1) : nullptr, -line, -width};
        } else {
            planes = {plane0.data(), nullptr, alpha_top, line, width};
        }
    } else if (nv12) {
        // Luma and CbCr lines share the stride, which holds the CbCr line's
        // whole pixel pairs: one byte more than the luma at an odd width.
        const std::int32_t stride = std::int32_t(2 * pairs);
        plane0.resize(std::size_t(stride) * lines);
        plane1.resize(2 * pairs * ((lines + 1) / 2));
        alpha.resize(std::size_t(width) * lines);
        planes = {plane0.data(), plane1.data(), alpha.data(), stride, width};
    } else {
        // UYVA's alpha lines, half a stride apart, follow the pixel lines
        // in the same buffer, which ends with the last alpha line.
        const std::size_t stride = 4 * pairs;
        plane0.resize(uyva ? stride * lines + stride / 2 * (lines - 1) + std::size_t(width) : stride * lines);
        planes = {plane0.data(), nullptr, nullptr, std::int32_t(stride), 0};
    }
    // Row frames (their first byte 151 to 199) go the way the engine sends them.
    const bool rows = !frame.empty() && frame[0] >= 151 && frame[0] <= 199;
    for (int pass = 0; pass < 2; ++pass)
        (void)(rows ? c.decode_row_frame(planes, frame, false) : c.decode_frame(planes, frame));
    return 0;
}
