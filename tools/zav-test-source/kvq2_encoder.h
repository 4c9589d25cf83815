#pragma once
// KVQ2 (intra, 4:2:2), or another intra FourCC, through the codec's own
// encoder. The 4:2:0 picture the generator or the capture writes becomes
// UYVY, each chroma line serving the two picture lines it covers, with a
// constant alpha of kvq_alpha for the FourCCs that carry alpha, and is coded
// at the codec's default quality.
// Every frame is a key picture, and the payload is the coded frame as it
// stands: intra frames carry no compressed-frame header.
#include "tools/zav-test-source/video_encoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {
class codec_context;
class codec_engine;
}  // namespace vantrel

namespace Zurudezave::ZAV::TestSource {

inline constexpr std::uint32_t fourcc_kvq2 = 'K' | ('V' << 8) | ('Q' << 16) | (std::uint32_t('2') << 24);
inline constexpr std::uint8_t kvq_alpha = 192;

class kvq2_encoder final : public video_encoder {
public:
    // Null with `error` filled when the codec refuses the size.
    static std::unique_ptr<kvq2_encoder> open(int width, int height, std::string* error, char mode = '2');
    ~kvq2_encoder() override;
    kvq2_encoder(const kvq2_encoder&) = delete;
    kvq2_encoder& operator=(const kvq2_encoder&) = delete;

    const std::string& name() const override { return name_; }
    std::uint32_t fourcc() const override { return fourcc_; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    encoded_frame encode(const std::function<void(const planes_420&)>& fill, bool keyframe,
                         std::uint16_t sequence) override;

private:
    kvq2_encoder(std::shared_ptr<vantrel::codec_engine> engine, vantrel::codec_context* context, int width,
                 int height, char mode);

    std::shared_ptr<vantrel::codec_engine> engine_;
    vantrel::codec_context* context_;
    int width_, height_;
    std::uint32_t fourcc_;
    std::string name_;
    bool alpha_;
    std::vector<std::uint8_t> y_, cb_, cr_;  // the 4:2:0 picture the fill writes
    std::vector<std::uint8_t> uyvy_, alpha_plane_;
    std::vector<std::uint8_t> coded_;  // room for the largest frame of the size
};

}  // namespace Zurudezave::ZAV::TestSource
