// The intra codec's frame checks on arbitrary frames: picture validation with
// the slice scanner under it, for slice-set and row frames, and the decoder's
// walk over a frame's slices. The first five bytes choose the codec and the
// picture size; the rest is the frame.
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/frame/slice_scanner.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/vantrel_decode_input.h"

namespace {

constexpr char digits[] = {'0', '1', '2', '3', '4', '5', '7', '9'};

vantrel::codec_context& context()
{
    static std::unique_ptr<vantrel::codec_context> c = [] {
        // The context reads its processor mask from the registry: keep that in a scratch directory.
        vantrel_fuzz::scratch_registry();
        return std::make_unique<vantrel::codec_context>();
    }();
    return *c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5) return 0;
    auto& c = context();
    const char digit = digits[data[0] & 7];
    // Up to 1023 x 1023: below the size that starts slice workers.
    const std::int32_t width = 1 + ((data[1] | data[2] << 8) & 1023);
    const std::int32_t height = 1 + ((data[3] | data[4] << 8) & 1023);
    vantrel::bitmap_info_header in;
    in.width = width;
    in.height = height;
    in.compression = vantrel::make_fourcc('K', 'V', 'Q', digit);
    vantrel::bitmap_info_header out = in;
    out.compression = vantrel::make_fourcc('U', 'Y', 'V', 'Y');
    out.bit_count = 16;
    c.set_fourcc(in.compression);
    if (c.setup_decoder(in, out) != 0) std::abort();
    // The walk stays on the calling thread, whatever parallel-coding switch
    // another process has made.
    c.parallel_decode = false;

    // The frame in a buffer of its own size, so that any read past it is caught.
    const std::vector<std::uint8_t> frame(data + 5, data + size);
    const int valid = vantrel::validate_frame(&c, frame.data(), frame.size());
    if (valid != 0 && valid != 1) std::abort();

    // The scanner alone, in both syntaxes, from the frame's first byte.
    for (std::uint8_t skip : {0, 1}) {
        vantrel::scan_state s{frame.data(), 0, std::uint16_t(width), std::uint8_t(digit - '0'), skip,
                              std::int32_t(frame.size())};
        vantrel::slice_scanner(s);
        if (s.bit_pos > frame.size() * 8) std::abort();
    }

    // The decoder's walk over the slices (no slice coders are installed here).
    std::vector<std::uint8_t> picture(64);
    c.decode_frame({picture.data(), nullptr, nullptr, 0, 0}, frame);
    c.decode_row_frame({picture.data(), nullptr, nullptr, 0, 0}, frame, false);
    return 0;
}
