#pragma once
// H.264 through libavcodec's encoders, found at run time by name. Each frame
// comes out as the payload the receiver's long-GOP decoders read: the
// compressed-frame header, the coded frame (Annex B), and for keyframes the
// parameter sets again as extra data. Low latency: one frame in, one out.
#include "tools/zav-test-source/video_encoder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::TestSource {

// The encoders tried when none is named, best first.
extern const char* const h264_encoder_names[];

// Why `name` cannot be used as an H.264 encoder: libavcodec has no encoder
// of that name, or its encoder of that name makes another format. The text
// lists the H.264 encoders it does have. Empty when it has an H.264 encoder
// of that name, which may still fail to open (no device, say).
std::string h264_encoder_name_problem(const std::string& name);

// The payload is the compressed-frame header, the frame and its extra data.
class h264_encoder final : public video_encoder {
public:
    // Opens the named encoder, or with an empty name the first of
    // h264_encoder_names that opens. Null with `error` filled otherwise.
    static std::unique_ptr<h264_encoder> open(const std::string& name, int width, int height, int rate_n,
                                              int rate_d, std::string* error);
    ~h264_encoder() override;
    h264_encoder(const h264_encoder&) = delete;
    h264_encoder& operator=(const h264_encoder&) = delete;

    const std::string& name() const override { return name_; }
    std::uint32_t fourcc() const override;
    int width() const override;
    int height() const override;

    // Lets `fill` write the next picture, encodes it (a keyframe when asked
    // or when the encoder decides) and returns its payload with `sequence`
    // in its header. An empty payload when the encoder failed or held the
    // frame back.
    encoded_frame encode(const std::function<void(const planes_420&)>& fill, bool keyframe,
                         std::uint16_t sequence) override;

    struct codec;

private:
    h264_encoder(std::unique_ptr<codec> c, std::string name);
    std::unique_ptr<codec> codec_;
    std::string name_;
    std::int64_t pts_ = 0;
};

// The parameter sets (NAL types 7 and 8, with their start codes) of an
// Annex B frame, in their order.
std::vector<std::uint8_t> parameter_sets_of(const std::uint8_t* data, std::size_t length);

}  // namespace Zurudezave::ZAV::TestSource
