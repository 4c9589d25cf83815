#pragma once
// "A264" and "AEVC": H.264 or HEVC pictures of twice the video's height, the
// colour picture on top and the alpha plane as the luma of the lower half.
// An inner decoder front (with the system's ordinary H.264 and HEVC
// decoders) decodes the double picture in its 4:2:2 layout (UYVY, or P216
// for deeper streams), and this decoder splits it into a picture with its
// own alpha plane.
#include "codec/codecs/alpha/aligned_buffer.h"
#include "codec/codecs/interface/codec_interface.h"
#include "codec/codecs/video/decoder_video.h"

#include <cstddef>
#include <deque>

namespace Zurudezave::ZAV::Codecs {

namespace details::video_codec_impl {

class codec_h264_hevc_alpha final : public codec_interface::video {
public:
    // Usable for "A264" and "AEVC"; the inner decoder, made with the flags,
    // no GPU preference and the given candidates, finds its codec with the
    // first frame.
    codec_h264_hevc_alpha(const video_frame_info& input, decoder_flags flags, video_candidate_list candidates);

    bool submit_frame(video_frame_info& out, const video_frame_info& in, frame_data payload) override;
    bool fetch_output(video_frame_info& out, const video_frame_info& wanted, frame_buffer destination) override;

    bool not_usable = true;

    // Aspect ratios waiting for their pictures; an inner codec that drops
    // pictures would otherwise let the queue grow without end.
    static constexpr std::size_t aspect_limit = 64;
    // The largest width and height taken: every offset into the double
    // picture of that size (up to 2 GiB deep) fits the kernels' 32-bit
    // arithmetic.
    static constexpr int max_size = 8192;

private:
    // The inner decoder's record of a double picture made the record of
    // the picture with alpha.
    void translate(video_frame_info& record);
    bool split_8bit(std::uint32_t wanted, int width, int height, frame_buffer destination);
    bool split_deep(std::uint32_t wanted, int width, int height, frame_buffer destination);

    bool deep_ = false;      // the inner pictures are deeper than 8 bits (P216)
    bool pending_ = false;   // a picture is ready to be fetched
    aligned_buffer double_picture_;
    aligned_buffer uyva_picture_;
    decoder::video inner_;
    std::deque<float> aspects_;
};

}  // namespace details::video_codec_impl

video_codec_ptr h264_hevc_alpha_candidate(video_candidate_request& request);

}  // namespace Zurudezave::ZAV::Codecs
