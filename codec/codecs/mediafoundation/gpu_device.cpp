/*
 * Keeps the list of graphics adapters able to decode video and picks the least busy one for a
 * stream. The constructor opens a device on each suitable adapter and pairs it with a named
 * semaphore whose free units show how many more decoders the adapter may take, counted across
 * processes. select filters the list by codec support and by the caller's preferred names,
 * compares the free units and returns a copy of the winner. That copy points to a semaphore owned
 * by the list, so the list must outlive it.
 */
#include "codec/codecs/mediafoundation/gpu_device.h"

#include "runtime/shared/shared_instance.h"
#include "runtime/util/text_conversion.h"

#include <algorithm>
#include <cstdio>

namespace Zurudezave::ZAV::Codecs::details::video_codec_impl {

namespace {

// Case folding of ASCII letters only; other characters compare as they are.
std::string folded(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

std::string utf8_of(const std::u16string& text)
{
    // The platform's description is a zero-terminated fixed array.
    std::wstring wide;
    for (char16_t c : text) {
        if (c == 0) break;
        wide.push_back(static_cast<wchar_t>(c));
    }
    return Zivurav::wstring_to_utf8(wide.c_str());
}

struct decode_target {
    d3d::decoder_profile profile;
    d3d::pixel_format format;
};

bool target_for(std::uint32_t stream_fourcc, bool ten_bit, decode_target& target)
{
    if (stream_fourcc == fourcc("M2V1")) {
        target = {d3d::decoder_profile::mpeg2_vld, d3d::pixel_format::nv12};
    } else if (stream_fourcc == fourcc("H264")) {
        target = {d3d::decoder_profile::h264_vld_nofgt, d3d::pixel_format::nv12};
    } else if (stream_fourcc == fourcc("HEVC")) {
        // Bit depth matters only for HEVC; the other two codecs get an 8-bit target even when
        // ten_bit is set.
        target = ten_bit ? decode_target{d3d::decoder_profile::hevc_vld_main10, d3d::pixel_format::p010}
                         : decode_target{d3d::decoder_profile::hevc_vld_main, d3d::pixel_format::nv12};
    } else {
        return false;
    }
    return true;
}

Zivurav::shared_instance<gpu_device>& process_list()
{
    static Zivurav::shared_instance<gpu_device> list;
    return list;
}

}  // namespace

std::string gpu_semaphore_name(const d3d::adapter_luid& luid)
{
    char name[64];
    // The name depends only on the adapter's identifier, so processes on one machine arrive at the
    // same semaphore; low 54321 and high 0 give "TVX_ZAV_GPU_54321_0". Changing the format would
    // split the count between programs using different forms. The longest result is 34 characters
    // and fits.
    std::snprintf(name, sizeof name, "TVX_ZAV_GPU_%u_%d", luid.low, luid.high);
    return name;
}

bool gpu_name_matches(const preferred_gpu& entry, const std::string& adapter_name)
{
    // The entry is looked for inside the adapter's name, not the reverse: "GPU 7" matches "Fast
    // gpu 700". An empty entry name is found in any adapter name.
    if (entry.compare == preferred_gpu::e_substr) return folded(adapter_name).find(folded(entry.name)) != std::string::npos;
    if (entry.compare == preferred_gpu::e_equal) return folded(adapter_name) == folded(entry.name);
    return false;
}

staging_texture gpu_adapter::create_staging_texture(std::uint32_t width, std::uint32_t height,
                                                    d3d::pixel_format format) const
{
    if (!device) return {};
    d3d::texture_desc desc;
    desc.width = width;
    desc.height = height;
    desc.mip_levels = 1;
    desc.array_size = 1;
    desc.format = format;
    desc.sample_count = 1;
    desc.sample_quality = 0;
    // A staging texture can be read by the CPU but not bound to the pipeline, hence no bind flags.
    desc.usage = d3d::texture_usage::staging;
    desc.bind_flags = 0;
    desc.cpu_access_flags = d3d::cpu_access_read;
    desc.misc_flags = 0;
    std::shared_ptr<d3d::texture_2d> texture = device->create_texture_2d(desc);
    if (!texture) return {};
    // The description travels with the texture so that a pool can check size and format before
    // reusing it.
    return {std::move(texture), desc};
}

gpu_device::gpu_device()
{
    std::shared_ptr<d3d::adapter_factory> factory = d3d::create_adapter_factory();
    if (!factory) return;
    static constexpr d3d::feature_level levels[] = {d3d::feature_level::level_11_1, d3d::feature_level::level_11_0,
                                                    d3d::feature_level::level_10_1, d3d::feature_level::level_10_0,
                                                    d3d::feature_level::level_9_3};
    // Enumeration ends at the first index without an adapter. A failure on one adapter skips just
    // that one, so the others stay available.
    for (std::uint32_t index = 0;; ++index) {
        std::shared_ptr<d3d::adapter> adapter = factory->enum_adapters(index);
        if (!adapter) break;
        d3d::adapter_desc desc;
        if (!adapter->get_desc(desc)) continue;
        // Direct3D requires the unknown driver type when an explicit adapter is given.
        d3d::created_device created =
            d3d::create_device(*adapter, d3d::driver_type::unknown, d3d::create_device_video_support, levels);
        if (!created.device || !created.context) continue;
        std::shared_ptr<d3d::multithread> protection = created.device->query_multithread();
        if (!protection) continue;
        // Decoders in this process share the device and its context with the transforms' own
        // threads, and the context is not thread-safe without this protection.
        protection->set_multithread_protected(true);
        std::shared_ptr<d3d::video_device> video = created.device->query_video_device();
        if (!video) continue;
        // The starting count applies only when the semaphore is new; opening an existing one keeps
        // the units other processes have already taken.
        std::unique_ptr<d3d::named_semaphore> semaphore =
            d3d::named_semaphore::create_or_open(gpu_semaphore_name(desc.luid), load_units, load_units);
        if (!semaphore) continue;
        // The entry borrows the semaphore; moving the owning pointer into semaphores_ does not
        // move the object, so the address stays valid. Listed entries hold no load unit, only
        // copies returned by select can.
        adapters.push_back({utf8_of(desc.description), created.device, created.context, video, semaphore.get(), false});
        semaphores_.push_back(std::move(semaphore));
    }
    empty = adapters.empty();
}

gpu_device::~gpu_device()
{
    // The semaphores close before the adapters' objects are released.
    semaphores_.clear();
    adapters.clear();
}

gpu_adapter gpu_device::select(const video_frame_info& stream, bool ten_bit, const preferred_gpu_list& preferred,
                               bool* excluded) const
{
    if (excluded) *excluded = false;
    decode_target target;
    if (!target_for(stream.fourcc, ten_bit, target)) return {};

    long best_load = 0;
    const gpu_adapter* best = nullptr;
    int excluded_count = 0;
    for (const gpu_adapter& adapter : adapters) {
        bool supported = false;
        if (!adapter.video_device->check_video_decoder_format(target.profile, target.format, supported) || !supported)
            continue;
        std::uint32_t configs = 0;
        const d3d::video_decoder_desc decoder{target.profile, static_cast<std::uint32_t>(stream.xres),
                                              static_cast<std::uint32_t>(stream.yres), target.format};
        if (!adapter.video_device->get_video_decoder_config_count(decoder, configs) || configs == 0) continue;
        // Names are checked after decoding support, so excluded_count covers only adapters that
        // could have decoded the stream.
        if (!preferred.empty()) {
            const bool listed = std::any_of(preferred.begin(), preferred.end(), [&](const preferred_gpu& entry) {
                return gpu_name_matches(entry, adapter.name);
            });
            if (!listed) {
                ++excluded_count;
                continue;
            }
        }
        // The load is read by taking a unit and giving it back: the count
        // before the give-back is the free units less one. An adapter with no
        // free unit left cannot take another decoder, and giving back a unit
        // that was never taken would corrupt every process's count.
        if (!adapter.load_semaphore->try_wait()) continue;
        long previous = -1;
        if (!adapter.load_semaphore->release(1, &previous)) continue;
        // A higher value means more free units, so the largest wins, and on a tie the later
        // adapter. Readings of 5, 7 and 7 choose the third.
        if (previous >= best_load) {
            best_load = previous;
            best = &adapter;
        }
    }
    if (best) {
        gpu_adapter chosen = *best;
        // The unit is now taken to keep. Another process may have claimed the last one since the
        // reading, so the outcome is recorded and the owner gives back only a unit it really
        // holds.
        chosen.holds_load_unit = chosen.load_semaphore->try_wait();
        return chosen;
    }
    if (excluded) *excluded = excluded_count > 0;
    return {};
}

std::shared_ptr<gpu_device> gpu_device::shared() { return process_list().acquire(); }

}  // namespace Zurudezave::ZAV::Codecs::details::video_codec_impl
