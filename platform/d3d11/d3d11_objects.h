#pragma once
// The graphics objects the hardware decoders touch, with exactly the calls
// they make. Objects are reference-counted through shared ownership; a copy
// of a pointer is another reference. Every call reports success as a bool
// unless it hands something back.
#include "platform/d3d11/d3d11_types.h"

#include <memory>
#include <span>

namespace platform::d3d11 {

class texture_2d {
public:
    virtual ~texture_2d() = default;
    virtual texture_desc desc() const = 0;
};

class video_device {
public:
    virtual ~video_device() = default;
    // false when the query itself fails; `supported` says whether decoding
    // in this profile to this format is possible.
    virtual bool check_video_decoder_format(decoder_profile profile, pixel_format format, bool& supported) = 0;
    virtual bool get_video_decoder_config_count(const video_decoder_desc& desc, std::uint32_t& count) = 0;
};

// The switch that lets several threads use one device and its context.
class multithread {
public:
    virtual ~multithread() = default;
    // Returns the previous setting.
    virtual bool set_multithread_protected(bool on) = 0;
};

class device_context {
public:
    virtual ~device_context() = default;
    virtual void copy_subresource_region(texture_2d& destination, std::uint32_t destination_subresource,
                                         std::uint32_t x, std::uint32_t y, std::uint32_t z, texture_2d& source,
                                         std::uint32_t source_subresource, const texture_box& box) = 0;
    virtual bool map(texture_2d& texture, std::uint32_t subresource, map_mode mode, std::uint32_t flags,
                     mapped_texture& mapped) = 0;
    virtual void unmap(texture_2d& texture, std::uint32_t subresource) = 0;
};

class device {
public:
    virtual ~device() = default;
    // Null when the device does not offer the interface.
    virtual std::shared_ptr<multithread> query_multithread() = 0;
    virtual std::shared_ptr<video_device> query_video_device() = 0;
    // Null on failure. No initial data.
    virtual std::shared_ptr<texture_2d> create_texture_2d(const texture_desc& desc) = 0;
};

class adapter {
public:
    virtual ~adapter() = default;
    virtual bool get_desc(adapter_desc& desc) = 0;
};

class adapter_factory {
public:
    virtual ~adapter_factory() = default;
    // Null past the last adapter.
    virtual std::shared_ptr<adapter> enum_adapters(std::uint32_t index) = 0;
};

// A created device with the level chosen and its immediate context.
struct created_device {
    std::shared_ptr<d3d11::device> device;
    feature_level level = feature_level::level_9_3;
    std::shared_ptr<d3d11::device_context> context;
};

// What a machine offers. The default provider has no adapters at all, as on
// a machine without graphics hardware for video; tests install a stand-in.
class provider {
public:
    virtual ~provider() = default;
    // Null when the factory cannot be made.
    virtual std::shared_ptr<adapter_factory> create_adapter_factory() = 0;
    // Nothing (device null) on failure.
    virtual created_device create_device(adapter& on, driver_type type, std::uint32_t flags,
                                         std::span<const feature_level> levels) = 0;
};

// The installed provider (the default one unless a stand-in was installed).
provider& current_provider();

// Installs a stand-in (null puts the default back). Meant for tests: install
// before the first user and keep the stand-in alive while it is installed.
void install_provider(provider* stand_in);

// The two entry points the decoders call.
inline std::shared_ptr<adapter_factory> create_adapter_factory() { return current_provider().create_adapter_factory(); }
inline created_device create_device(adapter& on, driver_type type, std::uint32_t flags,
                                    std::span<const feature_level> levels)
{
    return current_provider().create_device(on, type, flags, levels);
}

}  // namespace platform::d3d11
