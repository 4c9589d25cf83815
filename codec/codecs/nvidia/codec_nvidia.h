#pragma once
// The NVDEC decoder: MPEG-2, H.264 and HEVC (and the double-height alpha
// forms A264 and AEVC) decoded on GPU device 0. Decoded 4:2:0 surfaces are
// re-laid as 4:2:2 (UYVY, or P216 for deep streams) on the GPU and wait there
// until fetched; a fetch copies them out directly in the GPU's own layout, or
// through page-locked host memory and the CPU kernels for other formats.
#include "codec/codecs/interface/codec_interface.h"
#include "codec/codecs/nvidia/nvidia_cuda_instance.h"
#include "codec/codecs/video/video_codec_factory.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace Zurudezave::ZAV::Codecs {

namespace details {

// One converted picture in device memory.
struct nvdec_picture {
    video_frame_info info{};
    std::string text;
    platform::cuda::cu_event done = nullptr;
    platform::cuda::cu_device_ptr main = 0;    // UYVY, or P216 luma then chroma
    platform::cuda::cu_device_ptr chroma = 0;  // deep: main + pitch x yres
    std::size_t pitch = 0;
    platform::cuda::cu_device_ptr alpha = 0;   // alpha streams: 8-bit (deep: 16-bit) plane
    std::size_t alpha_pitch = 0;
    int mode = -1;                             // the deep value the buffers were made for
    std::int32_t buffer_xres = 0;              // the size the buffers were made for
    std::int32_t buffer_yres = 0;
    bool buffer_alpha = false;
};

namespace video_codec_impl {

class codec_nvidia final : public codec_interface::video {
public:
    // Usable for M2V1, H264, HEVC, A264 and AEVC without the "software" flag,
    // once the GPU can make a decoder of the input's size.
    codec_nvidia(const video_frame_info& input, frame_data unused, decoder_flags flags);
    ~codec_nvidia() override;

    bool submit_frame(video_frame_info& out, const video_frame_info& in, frame_data payload) override;
    bool fetch_output(video_frame_info& out, const video_frame_info& wanted, frame_buffer destination) override;

    bool not_usable = true;

    // Frames whose pictures have not come out yet, oldest dropped beyond this;
    // the GPU holds at most a few surfaces in flight, so older ones are lost.
    static constexpr std::size_t max_pending = 32;
    // Pictures waiting to be fetched; beyond this the oldest is dropped.
    static constexpr std::size_t max_ready = 16;

    // What the tests look at.
    std::size_t pending_count() const { return pending_.size(); }
    std::size_t ready_count() const { return ready_.size(); }
    bool decode_order_output() const { return decode_order_output_; }

private:
    struct pending_frame {
        video_frame_info info{};
        std::string text;
    };

    static int on_sequence(void* self, platform::cuda::cuvid_video_format* format);
    static int on_decode(void* self, platform::cuda::cuvid_pic_params* picture);
    static int on_display(void* self, platform::cuda::cuvid_parser_disp_info* display);

    int sequence(const platform::cuda::cuvid_video_format& format);
    int output_picture(int index, const pending_frame& frame);
    void describe_next(video_frame_info& out);
    void release_picture(details::nvdec_picture& picture);
    void free_host_buffers();
    bool ensure_host_buffer(std::size_t size);
    bool ensure_work_buffer(std::size_t size);
    bool copy_to_host(platform::cuda::cu_device_ptr source, std::size_t source_pitch, void* destination,
                      std::size_t destination_pitch, std::size_t width_in_bytes, std::size_t rows);
    bool fetch_8bit(const details::nvdec_picture& picture, std::uint32_t wanted, frame_buffer destination);
    bool fetch_deep(const details::nvdec_picture& picture, std::uint32_t wanted, frame_buffer destination);

    const details::nvidia_dynamic_loading& api_;
    bool alpha_ = false;
    decoder_flags flags_ = 0;
    platform::cuda::video_codec codec_ = platform::cuda::video_codec::h264;
    std::shared_ptr<details::nvidia_cuda_instance> instance_;
    platform::cuda::cuvid_video_parser parser_ = nullptr;
    platform::cuda::cuvid_decoder decoder_ = nullptr;
    platform::cuda::cu_stream stream_ = nullptr;
    platform::cuda::cuvid_video_format video_format_{};
    int deep_ = 0;
    std::int64_t packet_counter_ = 0;
    bool decode_order_output_ = true;
    std::map<std::int64_t, pending_frame> pending_;
    std::deque<details::nvdec_picture> ready_;
    std::deque<details::nvdec_picture> spare_;
    void* host_buffer_ = nullptr;
    std::size_t host_buffer_size_ = 0;
    std::unique_ptr<std::uint8_t[]> work_storage_;
    std::uint8_t* work_buffer_ = nullptr;  // 16-byte aligned inside work_storage_
    std::size_t work_buffer_size_ = 0;
};

}  // namespace video_codec_impl
}  // namespace details

video_codec_ptr codec_nvidia_candidate(video_candidate_request& request);

}  // namespace Zurudezave::ZAV::Codecs
