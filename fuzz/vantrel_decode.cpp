// The intra codec's kernel-path decoder on arbitrary frames: every FourCC,
// pictures up to 256 x 256, with and without reference mode, decoded to
// UYVY or to NV12 with an alpha plane. The first six bytes choose the
// FourCC, the size, the reference mode (bit 0 of byte 5) and the output
// (bit 1 of byte 5); the rest is the frame, decoded twice so that a frame of
// differences also meets the records the first pass left. Every plane is a
// buffer of exactly the picture's size (whole pixel pairs included), so that
// any store past the picture is caught.
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"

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
        const auto dir = std::filesystem::temp_directory_path() / "fuzz_vantrel_decode_registry";
        std::filesystem::create_directories(dir);
        setenv("ZAV_REGISTRY_DIR", dir.c_str(), 1);
        vantrel::register_slice_decoders();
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
    const bool nv12 = data[5] & 2;
    vantrel::bitmap_info_header in;
    in.width = width;
    in.height = height;
    in.compression = vantrel::make_fourcc('K', 'V', 'Q', digit);
    vantrel::bitmap_info_header out = in;
    out.compression = nv12 ? vantrel::make_fourcc('N', 'V', '1', '2') : vantrel::make_fourcc('U', 'Y', 'V', 'Y');
    out.bit_count = nv12 ? 12 : 16;
    c.set_fourcc(in.compression);
    if (c.setup_decoder(in, out, reference ? vantrel::reference_mode_tag : 0) != 0) std::abort();
    c.parallel_decode = false;

    const std::vector<std::uint8_t> frame(data + 6, data + size);
    const std::size_t pairs = std::size_t(width + 1) / 2, lines = std::size_t(height);
    std::vector<std::uint8_t> plane0, plane1, alpha;
    vantrel::decode_planes planes;
    if (nv12) {
        plane0.resize(std::size_t(width) * lines);
        plane1.resize(2 * pairs * ((lines + 1) / 2));
        alpha.resize(std::size_t(width) * lines);
        planes = {plane0.data(), plane1.data(), alpha.data(), width, width};
    } else {
        plane0.resize(4 * pairs * lines);
        planes = {plane0.data(), nullptr, nullptr, std::int32_t(4 * pairs), 0};
    }
    for (int pass = 0; pass < 2; ++pass) (void)c.decode_frame(planes, frame);
    return 0;
}
