#pragma once
// libavcodec and libavutil, found at run time and bound entry point by entry
// point, once per process. The codecs never link them: a machine without
// them simply has no FFmpeg codecs.
//
// The structures the codecs touch (codec context, parameters, packet, frame)
// are read with the layout of the headers this tree is built against, so a
// module is taken only when its major version is the one of those headers.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <span>

namespace Zurudezave::ZAV::Codecs::details {

struct ffmpeg_dynamic_loading {
    void* avcodec_module = nullptr;
    void* avutil_module = nullptr;

    // libavcodec.
    decltype(&::avcodec_version) avcodec_version = nullptr;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
    decltype(&::avcodec_find_decoder) avcodec_find_decoder = nullptr;
    decltype(&::avcodec_find_decoder_by_name) avcodec_find_decoder_by_name = nullptr;
    decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
    decltype(&::avcodec_open2) avcodec_open2 = nullptr;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
    decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
    decltype(&::avcodec_parameters_alloc) avcodec_parameters_alloc = nullptr;
    decltype(&::avcodec_parameters_free) avcodec_parameters_free = nullptr;
    decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
    decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
    decltype(&::av_packet_free) av_packet_free = nullptr;

    // libavutil. The codec context frees its extra data with the library's
    // allocator, and the decoders read past its end, so the extra data are
    // allocated (with zeroed padding) and freed by the library too.
    decltype(&::avutil_version) avutil_version = nullptr;
    decltype(&::av_frame_alloc) av_frame_alloc = nullptr;
    decltype(&::av_frame_free) av_frame_free = nullptr;
    decltype(&::av_channel_layout_default) av_channel_layout_default = nullptr;
    decltype(&::av_mallocz) av_mallocz = nullptr;
    decltype(&::av_free) av_free = nullptr;

    bool codec_ready = false;  // every libavcodec entry point bound
    bool util_ready = false;   // every libavutil entry point bound

    bool ready() const { return codec_ready && util_ready; }

    // The process-wide loader: runs the lookup the first time it is asked
    // for (concurrent callers wait), never again, and never unloads.
    static const ffmpeg_dynamic_loading& instance();

    // One lookup over the given file names, each list in order, the first
    // module that loads and has the expected major version winning. Names
    // ending in ".dll" go through the platform's module-name mapping.
    static ffmpeg_dynamic_loading load(std::span<const char* const> avcodec_names,
                                       std::span<const char* const> avutil_names);

    // The lists instance() uses.
    static std::span<const char* const> default_avcodec_names();
    static std::span<const char* const> default_avutil_names();
};

}  // namespace Zurudezave::ZAV::Codecs::details
