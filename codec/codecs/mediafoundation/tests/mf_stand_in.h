#pragma once
// A software stand-in of the media platform and of the graphics adapters,
// installed for the whole test program before main runs. Each test sets up
// the machine it needs (adapters, registered transforms, failures) through
// machine() and starts from a clean one with reset_machine().
#include "platform/d3d11/d3d11_objects.h"
#include "platform/mediafoundation/mf_entry_points.h"
#include "platform/mediafoundation/mf_memory_objects.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace mf_test {

namespace mf = ::platform::mediafoundation;
namespace d3d = ::platform::d3d11;

// ---- graphics ----

// A texture in memory, NV12 or P010 laid out as the platform maps them: the
// luma rows, then the interleaved chroma rows, at one row pitch.
class fake_texture final : public d3d::texture_2d {
public:
    explicit fake_texture(const d3d::texture_desc& desc);
    d3d::texture_desc desc() const override { return desc_; }
    std::uint32_t bytes_per_sample() const { return desc_.format == d3d::pixel_format::p010 ? 2 : 1; }
    std::uint32_t pitch() const { return pitch_; }
    std::uint8_t* data() { return bytes_.data(); }
    std::uint8_t* chroma() { return bytes_.data() + std::size_t(pitch_) * desc_.height; }
    // Fills every luma sample with y and every chroma pair with (cb, cr);
    // 16-bit samples hold the value in their high byte.
    void fill(std::uint8_t y, std::uint8_t cb, std::uint8_t cr);

private:
    d3d::texture_desc desc_;
    std::uint32_t pitch_;
    std::vector<std::uint8_t> bytes_;
};

struct fake_adapter_setup {
    std::u16string name;
    d3d::adapter_luid luid;
    std::set<d3d::decoder_profile> profiles;
    enum failure { none, description, device, multithread, video } fails = none;
};

struct graphics_machine {
    std::vector<fake_adapter_setup> adapters;
    bool factory_fails = false;
    bool map_fails = false;
    bool staging_fails = false;
    int enumerations = 0;
    int staging_created = 0;
    int copies = 0;
    int maps = 0;
    int unmaps = 0;
    d3d::texture_box last_copy{};
};

// The device of adapter `index` in the current enumeration.
class fake_device;
int adapter_index_of(const std::shared_ptr<d3d::device>& device);
// A texture made on a device as a decoder would make one.
std::shared_ptr<fake_texture> make_decoder_texture(const std::shared_ptr<d3d::device>& device, std::uint32_t width,
                                                   std::uint32_t height, d3d::pixel_format format);

// ---- media ----

// What process_message and the device manager reached.
class fake_device_manager final : public mf::dxgi_device_manager {
public:
    mf::result reset_device(std::shared_ptr<d3d::device> device, std::uint32_t token) override;
    std::shared_ptr<d3d::device> device;
    std::uint32_t token = 0;
};

// An attribute store that can refuse settings.
class fake_attributes final : public mf::attribute_store {
public:
    std::set<mf::attribute_key> refused;
    mf::result set_u32(mf::attribute_key key, std::uint32_t value) override
    {
        if (refused.count(key)) return mf::result::fail;
        return attribute_store::set_u32(key, value);
    }
};

struct registration {
    mf::transform_category category;
    mf::media_guid input_subtype;
    bool hardware;
    std::function<mf::transform_ptr()> make;  // null: activation fails
};

struct enumeration_call {
    mf::transform_category category;
    std::uint32_t flags;
    mf::media_guid input_subtype;
};

struct media_machine {
    std::vector<registration> transforms;
    std::vector<enumeration_call> enumerations;
    std::function<mf::transform_ptr()> aac_encoder;  // what the COM class creation gives
    mf::result startup_result = mf::result::ok;
    int startups = 0;
    mf::result com_result = mf::result::ok;
    int com_calls = 0;
    std::vector<std::uint32_t> aligned_masks;
    std::vector<std::uint32_t> memory_buffer_sizes;
    int fail_memory_buffers = 0;  // the next this many buffer creations fail
    bool stride_fails = false;
};

graphics_machine& graphics();
media_machine& media();
// A fresh machine: no adapters, no transforms, no failures, no logs.
void reset_machine();

// The lines logged since the last reset, as "[tag] text".
std::vector<std::string> logs();
int count_logs(const std::string& line);

// The units of an adapter's load semaphore taken now, by anyone.
long units_taken(const d3d::adapter_luid& luid);
// Takes (positive) or gives back (negative) units as another process would.
void take_units(const d3d::adapter_luid& luid, long count);
// A LUID no other test program uses, now or later: this process's number and
// a random part (the index, below 256, in its lowest byte).
d3d::adapter_luid test_luid(std::uint32_t index);
void remove_test_semaphores();

// A module set with every entry point but the named ones ("module!symbol").
class test_modules final : public mf::module_source {
public:
    std::set<std::string> missing;
    void* find(const char* module, const char* symbol) override;
};

}  // namespace mf_test
