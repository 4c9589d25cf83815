#pragma once
// The machine's graphics adapters that can decode video, shared by every
// hardware decoder of the process. Each adapter carries a machine-wide named
// semaphore ("TVX_ZAV_GPU_<luid low>_<luid high>", 65536 units) of which
// every hardware decoder on that adapter, in any process, holds one; a new
// decoder goes to the least-loaded adapter that can decode its stream.
#include "codec/codecs/interface/codec_types.h"
#include "codec/codecs/interface/frame_info.h"
#include "codec/codecs/mediafoundation/mf_startup.h"
#include "platform/d3d11/d3d11_objects.h"
#include "platform/d3d11/named_semaphore.h"

#include <memory>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Codecs::details::video_codec_impl {

namespace d3d = ::platform::d3d11;

// A texture the CPU can read, with its description; all empty on failure.
struct staging_texture {
    std::shared_ptr<d3d::texture_2d> texture;
    d3d::texture_desc desc;
};

// One usable adapter. Copies share the device objects (one more reference
// each) and the semaphore, which the list closes when it is destroyed.
struct gpu_adapter {
    std::string name;  // the adapter's description in UTF-8
    std::shared_ptr<d3d::device> device;
    std::shared_ptr<d3d::device_context> context;
    std::shared_ptr<d3d::video_device> video_device;
    d3d::named_semaphore* load_semaphore = nullptr;
    // The copy a decoder holds has taken one unit of the semaphore.
    bool holds_load_unit = false;

    bool empty() const { return !device; }
    staging_texture create_staging_texture(std::uint32_t width, std::uint32_t height, d3d::pixel_format format) const;
};

class gpu_device {
public:
    static constexpr long load_units = 65536;

    // Enumerates the adapters: those with a description, a device with video
    // support, multithread protection, a video device and a semaphore.
    gpu_device();
    ~gpu_device();
    gpu_device(const gpu_device&) = delete;
    gpu_device& operator=(const gpu_device&) = delete;

    // Chooses and claims (one semaphore unit) the least-loaded adapter that
    // can decode the stream (FourCC, size; ten_bit for HEVC Main10) and
    // matches the preferred list; among equal loads the later adapter wins.
    // Nothing chosen: an empty adapter, and `excluded` tells whether a
    // capable adapter was passed over only because of the list.
    gpu_adapter select(const video_frame_info& stream, bool ten_bit, const preferred_gpu_list& preferred,
                       bool* excluded = nullptr) const;

    // The process's list: the living one, or a freshly enumerated one when no
    // decoder holds it any more.
    static std::shared_ptr<gpu_device> shared();

    std::vector<gpu_adapter> adapters;
    bool empty = true;

private:
    mf_initialize mf_;
    std::vector<std::unique_ptr<d3d::named_semaphore>> semaphores_;
};

// The semaphore name of an adapter.
std::string gpu_semaphore_name(const d3d::adapter_luid& luid);

// Whether a preferred-list entry names the adapter: mode 0 a substring, mode
// 1 the whole name, both ignoring case; other modes never match.
bool gpu_name_matches(const preferred_gpu& entry, const std::string& adapter_name);

}  // namespace Zurudezave::ZAV::Codecs::details::video_codec_impl
