// The intra codec's portable decoder on arbitrary frames, decoding to AYUV
// pixels: every FourCC, picture sizes up to 256 x 256, with and without
// reference mode. The first six bytes choose the FourCC, the size and the
// reference mode; the rest is the frame, decoded twice so that a frame of
// differences also meets the records the first pass left.
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/slices/ayuv_decoder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr char digits[] = {'0', '1', '2', '3', '4', '5', '7', '9'};

vantrel::codec_context& context()
{
    static std::unique_ptr<vantrel::codec_context> c = [] {
        // The context reads its processor mask from the registry: keep that in a scratch directory.
        const auto dir = std::filesystem::temp_directory_path() / "fuzz_vantrel_ayuv_decode_registry";
        std::filesystem::create_directories(dir);
        setenv("ZAV_REGISTRY_DIR", dir.c_str(), 1);
        vantrel::register_ayuv_decoders();
        return std::make_unique<vantrel::codec_context>();
    }();
    return *c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6) return 0;
    auto& c = context();
    const char digit = digits[data[0] & 7];
    const std::int32_t width = 1 + ((data[1] | data[2] << 8) & 255);
    const std::int32_t height = 1 + ((data[3] | data[4] << 8) & 255);
    const bool reference = data[5] & 1;
    vantrel::bitmap_info_header in;
    in.width = width;
    in.height = height;
    in.compression = vantrel::make_fourcc('K', 'V', 'Q', digit);
    vantrel::bitmap_info_header out = in;
    out.compression = vantrel::make_fourcc('A', 'Y', 'U', 'V');
    out.bit_count = 32;
    c.set_fourcc(in.compression);
    if (c.setup_decoder(in, out, reference ? vantrel::reference_mode_tag : 0) != 0) std::abort();

    // The frame and the picture in buffers of their own size, so that any
    // access past either is caught.
    const std::vector<std::uint8_t> frame(data + 6, data + size);
    std::vector<std::uint8_t> picture(std::size_t(width) * std::size_t(height) * 4);
    const vantrel::decode_planes planes{picture.data(), nullptr, nullptr, width * 4, 0};
    for (int pass = 0; pass < 2; ++pass) (void)c.decode_frame(planes, frame);
    return 0;
}
