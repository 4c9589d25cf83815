/*
 * Plays the media platform, COM and the Direct3D 11 adapters in memory. A static installer
 * registers the module source, the graphics provider and the COM provider, and from then on the
 * code under test reaches the fakes through symbol lookup, adapter enumeration and class creation.
 * Two state objects, one for graphics and one for media, tell the fakes what to offer or fail and
 * collect counts for the tests to read. Adapter load is kept apart from them in named semaphores,
 * so a reset of the machine does not clear it and the semaphores need their own removal.
 */
#include "mf_stand_in.h"

#include "codec/codecs/interface/frame_info.h"
#include "codec/codecs/mediafoundation/gpu_device.h"
#include "platform/d3d11/named_semaphore.h"
#include "runtime/log/log.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>

namespace mf_test {

namespace {

// Neither state object has a lock: a test that uses them from another thread has to join it before
// touching them again.
graphics_machine graphics_state;
media_machine media_state;
// Guards log_lines, because the sink runs on whichever thread logs.
std::mutex log_lock;
std::vector<std::string> log_lines;

// ---- graphics ----

class fake_video_device final : public d3d::video_device {
public:
    explicit fake_video_device(std::set<d3d::decoder_profile> profiles) : profiles_(std::move(profiles)) {}
    // The answer goes into supported, while the return value only says that the query worked.
    // Main10 pairs with P010 and the other profiles with NV12, so asking for main10 with NV12
    // gives false even on an adapter that has the profile.
    bool check_video_decoder_format(d3d::decoder_profile profile, d3d::pixel_format format, bool& supported) override
    {
        const bool deep = profile == d3d::decoder_profile::hevc_vld_main10;
        supported = profiles_.count(profile) && format == (deep ? d3d::pixel_format::p010 : d3d::pixel_format::nv12);
        return true;
    }
    bool get_video_decoder_config_count(const d3d::video_decoder_desc& desc, std::uint32_t& count) override
    {
        // The whole chain of conditions is tested before the choice: a known profile at 8192x8192
        // gives 2, while a width of 8193 gives 0.
        count = profiles_.count(desc.profile) && desc.width <= 8192 && desc.height <= 8192 ? 2 : 0;
        return true;
    }

private:
    std::set<d3d::decoder_profile> profiles_;
};

class fake_multithread final : public d3d::multithread {
public:
    bool set_multithread_protected(bool on) override
    {
        // Returns the former setting, as Direct3D does, so the false from a first call is not a
        // failure.
        const bool was = on_;
        on_ = on;
        return was;
    }

private:
    bool on_ = false;
};

class fake_context final : public d3d::device_context {
public:
    // Copies the box from both planes and ignores the subresource numbers. The destination needs
    // the source's sample size and room for the box, since the byte count per row is taken from
    // the source.
    void copy_subresource_region(d3d::texture_2d& destination, std::uint32_t, std::uint32_t x, std::uint32_t y,
                                 std::uint32_t, d3d::texture_2d& source, std::uint32_t,
                                 const d3d::texture_box& box) override
    {
        auto& to = static_cast<fake_texture&>(destination);
        auto& from = static_cast<fake_texture&>(source);
        ++graphics_state.copies;
        graphics_state.last_copy = box;
        const std::uint32_t bytes = (box.right - box.left) * from.bytes_per_sample();
        for (std::uint32_t row = box.top; row < box.bottom; ++row)
            std::memcpy(to.data() + std::size_t(row - box.top + y) * to.pitch() + x * to.bytes_per_sample(),
                        from.data() + std::size_t(row) * from.pitch() + box.left * from.bytes_per_sample(), bytes);
        // Chroma has half the rows, with the bottom rounded up: a box from 0 to 5 copies rows 0, 1
        // and 2. Horizontal offsets and the byte count stay as for luma, because one Cb/Cr pair
        // takes as many bytes as the two luma samples it covers.
        for (std::uint32_t row = box.top / 2; row < (box.bottom + 1) / 2; ++row)
            std::memcpy(to.chroma() + std::size_t(row - box.top / 2 + y / 2) * to.pitch() + x * to.bytes_per_sample(),
                        from.chroma() + std::size_t(row) * from.pitch() + box.left * from.bytes_per_sample(), bytes);
    }
    bool map(d3d::texture_2d& texture, std::uint32_t, d3d::map_mode, std::uint32_t, d3d::mapped_texture& mapped) override
    {
        // Fails before counting, so maps equals unmaps for a caller that unmaps just what it
        // mapped.
        if (graphics_state.map_fails) return false;
        auto& t = static_cast<fake_texture&>(texture);
        ++graphics_state.maps;
        // Hands out the texture's own memory, not a copy, so the pointer is good only while the
        // texture lives. Rows lie row_pitch bytes apart, which is more than their visible width.
        mapped.data = t.data();
        mapped.row_pitch = t.pitch();
        return true;
    }
    void unmap(d3d::texture_2d&, std::uint32_t) override { ++graphics_state.unmaps; }
};

}  // namespace

// Stands outside the unnamed namespace because the header declares it in mf_test; inside, it would
// be a different class.
class fake_device final : public d3d::device {
public:
    fake_device(int index, const fake_adapter_setup& setup) : index(index), setup_(setup) {}
    std::shared_ptr<d3d::multithread> query_multithread() override
    {
        if (setup_.fails == fake_adapter_setup::multithread) return nullptr;
        return std::make_shared<fake_multithread>();
    }
    std::shared_ptr<d3d::video_device> query_video_device() override
    {
        if (setup_.fails == fake_adapter_setup::video) return nullptr;
        return std::make_shared<fake_video_device>(setup_.profiles);
    }
    std::shared_ptr<d3d::texture_2d> create_texture_2d(const d3d::texture_desc& desc) override
    {
        // Failure and count apply to staging textures alone, so a test can refuse these while
        // decoder textures are still created.
        if (desc.usage == d3d::texture_usage::staging) {
            if (graphics_state.staging_fails) return nullptr;
            ++graphics_state.staging_created;
        }
        return std::make_shared<fake_texture>(desc);
    }
    const int index;

private:
    // A copy, so a device keeps its behaviour when the machine is reset or its adapter vector
    // grows.
    fake_adapter_setup setup_;
};

namespace {

class fake_adapter final : public d3d::adapter {
public:
    fake_adapter(int index, fake_adapter_setup setup) : index(index), setup(std::move(setup)) {}
    bool get_desc(d3d::adapter_desc& desc) override
    {
        // Leaves desc untouched on failure.
        if (setup.fails == fake_adapter_setup::description) return false;
        desc.description = setup.name;
        desc.luid = setup.luid;
        return true;
    }
    const int index;
    const fake_adapter_setup setup;
};

class fake_factory final : public d3d::adapter_factory {
public:
    std::shared_ptr<d3d::adapter> enum_adapters(std::uint32_t index) override
    {
        // A null past the end is what stops an enumeration. The size is read at each call, so
        // adapters added later show up in the next walk.
        if (index >= graphics_state.adapters.size()) return nullptr;
        return std::make_shared<fake_adapter>(int(index), graphics_state.adapters[index]);
    }
};

class graphics_provider final : public d3d::provider {
public:
    std::shared_ptr<d3d::adapter_factory> create_adapter_factory() override
    {
        if (graphics_state.factory_fails) return nullptr;
        // Counts factories handed out, not adapters visited; a refused request is not counted.
        ++graphics_state.enumerations;
        return std::make_shared<fake_factory>();
    }
    d3d::created_device create_device(d3d::adapter& on, d3d::driver_type type, std::uint32_t flags,
                                      std::span<const d3d::feature_level> levels) override
    {
        auto& adapter = static_cast<fake_adapter&>(on);
        // Accepts one kind of request only: driver type unknown, which Direct3D 11 demands when an
        // adapter is passed, the video support flag, and five feature levels. If the code under
        // test changes any of these, adapters stop yielding devices. The size check also makes
        // levels[0] below valid.
        if (adapter.setup.fails == fake_adapter_setup::device || type != d3d::driver_type::unknown ||
            !(flags & d3d::create_device_video_support) || levels.size() != 5)
            return {};
        return {std::make_shared<fake_device>(adapter.index, adapter.setup), levels[0], std::make_shared<fake_context>()};
    }
};

// ---- media entry points ----

mf::result fake_startup(std::uint32_t version, std::uint32_t flags)
{
    // Counted before the arguments and the result are looked at, so failed attempts show up too;
    // the retry test depends on that.
    ++media_state.startups;
    if (version != mf::startup_version || flags != mf::startup_full) return mf::result::invalid_argument;
    return media_state.startup_result;
}

mf::result fake_create_sample(mf::sample_ptr& sample)
{
    sample = mf::make_memory_sample();
    return mf::result::ok;
}

bool buffer_fails()
{
    // Counts down across plain and aligned buffers together: with 2 set, the next two creations of
    // either kind fail and the third goes through.
    if (media_state.fail_memory_buffers <= 0) return false;
    --media_state.fail_memory_buffers;
    return true;
}

mf::result fake_create_memory_buffer(std::uint32_t max_length, mf::media_buffer_ptr& buffer)
{
    // Recorded before the possible failure, so the list holds refused requests as well.
    media_state.memory_buffer_sizes.push_back(max_length);
    if (buffer_fails()) return mf::result::out_of_memory;
    buffer = mf::make_memory_buffer(max_length);
    return buffer ? mf::result::ok : mf::result::out_of_memory;
}

mf::result fake_create_aligned_memory_buffer(std::uint32_t max_length, std::uint32_t mask, mf::media_buffer_ptr& buffer)
{
    // Only aligned requests add a mask while both kinds add a size, so the two lists do not match
    // index by index once plain buffers are mixed in.
    media_state.aligned_masks.push_back(mask);
    media_state.memory_buffer_sizes.push_back(max_length);
    if (buffer_fails()) return mf::result::out_of_memory;
    buffer = mf::make_memory_buffer(max_length, mask);
    return buffer ? mf::result::ok : mf::result::invalid_argument;
}

mf::result fake_create_media_type(mf::media_type_ptr& type)
{
    type = std::make_shared<mf::media_type>();
    return mf::result::ok;
}

class fake_activate final : public mf::activate {
public:
    explicit fake_activate(std::function<mf::transform_ptr()> make) : make_(std::move(make)) {}
    // Two ways to fail: no function was registered, or the function returned null. It is called
    // anew for each activation.
    mf::result activate_object(mf::transform_ptr& transform) override
    {
        if (!make_) return mf::result::fail;
        transform = make_();
        return transform ? mf::result::ok : mf::result::fail;
    }

private:
    std::function<mf::transform_ptr()> make_;
};

mf::result fake_enum(mf::transform_category category, std::uint32_t flags, const mf::type_key* input,
                     const mf::type_key*, std::vector<mf::activate_ptr>& found)
{
    media_state.enumerations.push_back({category, flags, input ? input->subtype : mf::media_guid::none});
    // The flag selects one group or the other: a call with it finds only hardware registrations, a
    // call without it only software ones.
    const bool hardware = flags & mf::enum_flag_hardware;
    for (const registration& r : media_state.transforms) {
        if (r.category != category || r.hardware != hardware) continue;
        // A null input type matches every subtype.
        if (input && input->subtype != r.input_subtype) continue;
        // Matches are appended in registration order. Finding none still returns ok, so the caller
        // has to look at the vector.
        found.push_back(std::make_shared<fake_activate>(r.make));
    }
    return mf::result::ok;
}

mf::result fake_stride(std::uint32_t four, std::uint32_t width, std::int32_t& stride)
{
    if (media_state.stride_fails) return mf::result::fail;
    // P010 takes two bytes per sample, so a width of 1920 gives 3840; other formats give 1920.
    stride = static_cast<std::int32_t>(width * (four == Zurudezave::ZAV::fourcc("P010") ? 2 : 1));
    return mf::result::ok;
}

mf::result fake_create_manager(std::uint32_t& token, mf::dxgi_device_manager_ptr& manager)
{
    // Has to equal the number fake_device_manager::reset_device compares with, or the manager
    // would refuse its own token.
    token = 77;
    manager = std::make_shared<fake_device_manager>();
    return mf::result::ok;
}

// Gives find a non-null address to return for MFGetService; it takes no arguments and does no
// work.
mf::result fake_get_service() { return mf::result::ok; }

class fake_com final : public mf::com_provider {
public:
    mf::result initialize(mf::apartment kind) override
    {
        ++media_state.com_calls;
        if (kind != mf::apartment::multithreaded) return mf::result::invalid_argument;
        return media_state.com_result;
    }
    mf::result create_instance(mf::media_guid class_id, mf::transform_ptr& object) override
    {
        // An encoder function that is not set reads as a class that is not registered, while one
        // that is set but returns null reads as a failed creation.
        if (class_id != mf::media_guid::aac_encoder_class || !media_state.aac_encoder) return mf::result::class_not_registered;
        object = media_state.aac_encoder();
        return object ? mf::result::ok : mf::result::fail;
    }
};

// These three must stay above install_now: objects in one source file are constructed in order,
// and the installer passes on their addresses.
test_modules installed_modules;
graphics_provider installed_graphics;
fake_com installed_com;

// Installed before main, so the process binds the stand-in's entry points.
struct installer {
    installer()
    {
        mf::install_module_source(&installed_modules);
        d3d::install_provider(&installed_graphics);
        mf::install_com_provider(&installed_com);
        Zurudezave::ZAV::Zivurav::set_log_sink([](const char* line) {
            std::lock_guard guard(log_lock);
            // Trailing line ends are stripped so that count_logs can compare whole lines.
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            log_lines.push_back(text);
        });
    }
} install_now;

// Each LUID handed out since the last removal; reset_machine leaves this list alone.
std::vector<d3d::adapter_luid> luids_used;

}  // namespace

void* test_modules::find(const char* module, const char* symbol)
{
    // Checked first, so a name in missing hides a symbol that would otherwise be found. Removing
    // the stride helper from mfplat.dll leaves the one in evr.dll, which is listed separately.
    if (missing.count(std::string(module) + "!" + symbol)) return nullptr;
    const std::string m = module, s = symbol;
    if (m == "mfplat.dll") {
        // The cast to void* drops the signature, so each fake must match exactly the function type
        // its caller casts back to.
        if (s == "MFStartup") return reinterpret_cast<void*>(&fake_startup);
        if (s == "MFCreateSample") return reinterpret_cast<void*>(&fake_create_sample);
        if (s == "MFCreateMemoryBuffer") return reinterpret_cast<void*>(&fake_create_memory_buffer);
        if (s == "MFCreateMediaType") return reinterpret_cast<void*>(&fake_create_media_type);
        if (s == "MFCreateAlignedMemoryBuffer") return reinterpret_cast<void*>(&fake_create_aligned_memory_buffer);
        if (s == "MFTEnumEx") return reinterpret_cast<void*>(&fake_enum);
        if (s == "MFGetStrideForBitmapInfoHeader") return reinterpret_cast<void*>(&fake_stride);
        if (s == "MFCreateDXGIDeviceManager") return reinterpret_cast<void*>(&fake_create_manager);
    }
    if (m == "evr.dll" && s == "MFGetStrideForBitmapInfoHeader") return reinterpret_cast<void*>(&fake_stride);
    if (m == "mf.dll" && s == "MFGetService") return reinterpret_cast<void*>(&fake_get_service);
    return nullptr;
}

fake_texture::fake_texture(const d3d::texture_desc& desc) : desc_(desc)
{
    // A pitch wider than the row, as graphics memory has.
    pitch_ = (desc.width * bytes_per_sample() + 63) / 64 * 64 + 64;
    // The chroma rows are rounded up: 1080 luma rows need 1620 in all. For NV12 at 1920 wide the
    // pitch is 1984, for P010 it is 3904.
    bytes_.assign(std::size_t(pitch_) * (desc.height + (desc.height + 1) / 2), 0xEE);
}

// Writes visible samples and leaves the row padding as it was. In P010 the low byte comes first,
// so a luma value of 0x80 is stored as 00 80, that is 0x8000.
void fake_texture::fill(std::uint8_t y, std::uint8_t cb, std::uint8_t cr)
{
    const std::uint32_t bps = bytes_per_sample();
    for (std::uint32_t row = 0; row < desc_.height; ++row)
        for (std::uint32_t x = 0; x < desc_.width; ++x) {
            std::uint8_t* p = data() + std::size_t(row) * pitch_ + x * bps;
            if (bps == 2) p[0] = 0, p[1] = y;
            else p[0] = y;
        }
    for (std::uint32_t row = 0; row < (desc_.height + 1) / 2; ++row)
        for (std::uint32_t x = 0; x + 1 < desc_.width + 1; x += 2) {
            // With an odd width the last pair reaches one sample past the row: at width 5, x is 0,
            // 2 and 4, and Cr lands at sample 5. The pitch has at least 64 spare bytes to hold it.
            std::uint8_t* p = chroma() + std::size_t(row) * pitch_ + x * bps;
            if (bps == 2) p[0] = 0, p[1] = cb, p[2] = 0, p[3] = cr;
            else p[0] = cb, p[1] = cr;
        }
}

int adapter_index_of(const std::shared_ptr<d3d::device>& device)
{
    // A null device or one of another class gives -1, which no adapter has as its index.
    auto* d = dynamic_cast<fake_device*>(device.get());
    return d ? d->index : -1;
}

std::shared_ptr<fake_texture> make_decoder_texture(const std::shared_ptr<d3d::device>& device, std::uint32_t width,
                                                   std::uint32_t height, d3d::pixel_format format)
{
    d3d::texture_desc desc;
    desc.width = width;
    desc.height = height;
    desc.mip_levels = 1;
    desc.array_size = 1;
    desc.format = format;
    desc.sample_count = 1;
    // The cast is unchecked and relies on the device being a fake_device, which makes nothing but
    // fake_texture objects.
    return std::static_pointer_cast<fake_texture>(device->create_texture_2d(desc));
}

mf::result fake_device_manager::reset_device(std::shared_ptr<d3d::device> d, std::uint32_t t)
{
    // A refused call keeps the device and token of the last good one.
    if (!d || t != 77) return mf::result::invalid_argument;
    device = std::move(d);
    token = t;
    return mf::result::ok;
}

graphics_machine& graphics() { return graphics_state; }
media_machine& media() { return media_state; }

void reset_machine()
{
    // Assigns into the existing objects, so references from graphics() and media() stay valid,
    // though references to elements of their vectors do not.
    graphics_state = graphics_machine{};
    media_state = media_machine{};
    std::lock_guard guard(log_lock);
    log_lines.clear();
}

std::vector<std::string> logs()
{
    std::lock_guard guard(log_lock);
    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // logging.
    return log_lines;
}

int count_logs(const std::string& line)
{
    std::vector<std::string> all = logs();
    return int(std::count(all.begin(), all.end(), line));
}

long units_taken(const d3d::adapter_luid& luid)
{
    auto s = d3d::named_semaphore::create_or_open(
        Zurudezave::ZAV::Codecs::details::video_codec_impl::gpu_semaphore_name(luid), 65536, 65536);
    // Reading the count means taking one unit and giving it back. With two units taken, 65534 are
    // left, the wait makes it 65533, release reports that as previous, and 65535 - 65533 is 2. The
    // result is -1 if the semaphore cannot be opened or has no unit left.
    if (!s || !s->try_wait()) return -1;
    long previous = 0;
    s->release(1, &previous);
    return 65535 - previous;
}

void take_units(const d3d::adapter_luid& luid, long count)
{
    // The counts must agree with those in units_taken, whose 65535 is this 65536 less the unit it
    // takes itself.
    auto s = d3d::named_semaphore::create_or_open(
        Zurudezave::ZAV::Codecs::details::video_codec_impl::gpu_semaphore_name(luid), 65536, 65536);
    if (!s) return;
    // try_wait does not block, so when units run out fewer than count are taken, without any
    // report. A count of -2 releases two, and 0 changes nothing.
    if (count > 0)
        for (long i = 0; i < count; ++i) s->try_wait();
    else if (count < 0)
        s->release(-count);
}

d3d::adapter_luid test_luid(std::uint32_t index)
{
    // The adapter's semaphore outlives a test process killed midway, with the
    // units it held still taken, and a later process may get the same number:
    // a random part of this process's own beside the number keeps such a
    // leftover from ever being counted as this adapter's load.
    static const std::uint32_t salt = std::random_device{}() << 8;
    // The shift leaves the lowest byte of the salt clear for the index, so indices 0 to 255 stay
    // distinct and 256 would repeat 0. The salt is drawn once, so the same index gives the same
    // LUID for the whole run.
    d3d::adapter_luid luid{salt | (index & 0xFF), static_cast<std::int32_t>(getpid())};
    luids_used.push_back(luid);
    return luid;
}

// Call it once the test's decoders are done with their adapters: whoever opens a removed name
// afterwards gets a new semaphore with its full count.
void remove_test_semaphores()
{
    for (const d3d::adapter_luid& luid : luids_used)
        d3d::remove_named_semaphore(Zurudezave::ZAV::Codecs::details::video_codec_impl::gpu_semaphore_name(luid));
    luids_used.clear();
}

}  // namespace mf_test
