/*
 * Codes each 4:2:0 picture as a stand-alone intra frame with the vantrel engine. Opening sets the
 * engine up, makes a context and fixes its FourCC and picture format; the constructor then sizes
 * all buffers once, and encode reuses them. A picture goes from the caller's fill into the planes,
 * is repacked as UYVY, coded into a large buffer, and copied out at its real length. Since the
 * buffers and the context are shared between calls, encode calls on one object must not overlap.
 */
#include "tools/zav-test-source/kvq2_encoder.h"

#include "codec/fxlib/yuv_to_packed/yuv_to_packed.h"
#include "codec/vantrel/codec_engine.h"
#include "codec/vantrel/slices/codec_setup.h"

namespace Zurudezave::ZAV::TestSource {

namespace {

constexpr std::uint32_t fourcc_uyvy = 'U' | ('Y' << 8) | ('V' << 16) | (std::uint32_t('Y') << 24);
constexpr std::uint32_t fourcc_uyva = 'U' | ('Y' << 8) | ('V' << 16) | (std::uint32_t('A') << 24);

// The room the codec's front end gives a frame without alpha: 4 bytes per
// pixel of the picture grown by 16 each way, far more than a frame takes at
// the default quality. A frame that would not fit is coded as nothing and
// not sent. Sizes are bounded by the settings (7680 x 4320 at most).
std::size_t coded_capacity(int width, int height)
{
    // For 1920 x 1080 this is 1936 * 1096 * 4 = 8,487,424 bytes.
    return (std::size_t(width) + 16) * (std::size_t(height) + 16) * 4;
}

}  // namespace

// Replaces the last letter of KVQ2 with the mode, so '3' gives KVQ3. The cast to uint8_t keeps a
// negative char from spreading its sign over the other letters.
std::uint32_t fourcc_of_mode(char mode) { return (fourcc_kvq2 & 0x00ffffffu) | (std::uint32_t(std::uint8_t(mode)) << 24); }
bool mode_has_alpha(char mode) { return mode == '1' || mode == '3' || mode == '5' || mode == '7' || mode == '9'; }

std::unique_ptr<kvq2_encoder> kvq2_encoder::open(int width, int height, std::string* error, char mode)
{
    const auto fail = [&](const char* why) -> std::unique_ptr<kvq2_encoder> {
        if (error) *error = why;
        return nullptr;
    };
    // UYVY stores pixels in pairs that share their chroma, so an odd width has no layout. An odd
    // height is fine.
    if (width <= 0 || height <= 0 || width % 2) return fail("KVQ2 needs an even picture width");
    if (!vantrel::init_intra_codec()) return fail("the intra codec could not be set up");
    std::shared_ptr<vantrel::codec_engine> engine = vantrel::registered_codec_engine();
    if (!engine) return fail("the intra codec could not be set up");
    vantrel::codec_context* context = engine->create_context();
    if (!context) return fail("no memory for a KVQ2 encoder");
    // The FourCCs with alpha code a UYVY picture with an alpha plane.
    vantrel::bitmap_info_header h;
    h.width = width;
    h.height = height;
    // UYVY takes 16 bits per pixel, and the alpha plane adds 8.
    h.bit_count = mode_has_alpha(mode) ? 24 : 16;
    h.compression = mode_has_alpha(mode) ? fourcc_uyva : fourcc_uyvy;
    engine->set_fourcc(*context, fourcc_of_mode(mode));
    if (engine->set_encode_format(*context, h, true) != 0) {
        // Until the encoder object below takes the context over, a failing path has to free it by
        // hand.
        engine->free_encoder(context);
        return fail("the intra encoder refuses the picture size");
    }
    return std::unique_ptr<kvq2_encoder>(new kvq2_encoder(std::move(engine), context, width, height, mode));
}

kvq2_encoder::kvq2_encoder(std::shared_ptr<vantrel::codec_engine> engine, vantrel::codec_context* context,
                           int width, int height, char mode)
    : engine_(std::move(engine)),
      context_(context),
      width_(width),
      height_(height),
      fourcc_(fourcc_of_mode(mode)),
      name_(std::string("KVQ") + mode),
      alpha_(mode_has_alpha(mode))
{
    if (alpha_) alpha_plane_.assign(std::size_t(width) * std::size_t(height), kvq_alpha);
    // Chroma rows round up, so an odd last line still has chroma: 640 x 361 needs 320 * 181 =
    // 57,920 bytes per plane.
    const std::size_t chroma = std::size_t(width / 2) * std::size_t((height + 1) / 2);
    y_.resize(std::size_t(width) * std::size_t(height));
    cb_.resize(chroma);
    cr_.resize(chroma);
    uyvy_.resize(std::size_t(width) * std::size_t(height) * 2);
    coded_.resize(coded_capacity(width, height));
}

// The body runs before the members are destroyed, so the engine is still held while it frees its
// context.
kvq2_encoder::~kvq2_encoder() { engine_->free_encoder(context_); }

// The keyframe request and the sequence number are ignored: each frame is a key picture, and there
// is no header to carry a number.
encoded_frame kvq2_encoder::encode(const std::function<void(const planes_420&)>& fill, bool, std::uint16_t)
{
    const int cw = width_ / 2;
    fill(planes_420{y_.data(), cb_.data(), cr_.data(), width_, cw, cw, width_, height_});
    fxlib::i420_to_uyvy(y_.data(), width_, cb_.data(), cw, cr_.data(), cw, uyvy_.data(), width_ * 2, width_,
                        height_);
    // Without alpha, the alpha pointer is null and its stride 0.
    const vantrel::source_planes in{uyvy_.data(), nullptr, alpha_ ? alpha_plane_.data() : nullptr, width_ * 2,
                                    alpha_ ? width_ : 0};
    const std::int64_t length = engine_->encode_frame(*context_, coded_, in);
    encoded_frame out;
    // The length is signed, so failure is ruled out before the unsigned comparison with the
    // buffer. The caller sees an empty payload.
    if (length <= 0 || std::uint64_t(length) > coded_.size()) return out;
    // Only the coded bytes are copied; coded_ keeps its full size for the next frame.
    out.payload.assign(coded_.begin(), coded_.begin() + std::ptrdiff_t(length));
    out.keyframe = true;
    return out;
}

}  // namespace Zurudezave::ZAV::TestSource
