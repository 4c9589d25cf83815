// The receiver's video, audio and metadata delivery: the wire headers and
// their checks, the frame hash, repeated timestamps, the compressed offer,
// the long-GOP sequence, the audio codecs and the metadata routing, against
// an application that takes any buffer it can hold. The input is a list of
// messages: a byte c (kind c % 3, version 1 + (c >> 2) % 4, by multicast when
// c & 0x10, the application keeps the frame's own FourCC when c & 0x20 and
// refuses buffers when c & 0x40), two little-endian 16-bit lengths (kind
// header, payload), then those bytes.
#include "platform/testing/temp_dir.h"
#include "recv/receiver/audio_delivery.h"
#include "recv/receiver/metadata_delivery.h"
#include "recv/receiver/video_delivery.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Zurudezave::ZAV::Zivurav;

namespace {

constexpr std::size_t buffer_bytes = 1 << 20;

struct application final : ::ZAV_recv_callbacks {
    std::vector<uint8_t> buffer = std::vector<uint8_t>(buffer_bytes);
    bool keep_own = false, refuse = false;
    int open = 0;  // requests with a buffer whose done call is due

    void* grant(uint64_t bytes)
    {
        if (refuse || bytes > buffer_bytes) return nullptr;
        ++open;
        return buffer.data();
    }
    uintptr_t video_request(const video_frame_info* info, int* fourcc, int* stride, void** out) override
    {
        if (*stride != 0 || *out) std::abort();
        const bool offer = uint32_t(*fourcc) == info->fourcc;
        if (!keep_own || !offer) *fourcc = 0x41524742;  // BGRA
        *stride = info->xres * 4;
        const uint64_t bytes =
            uint32_t(*fourcc) == info->fourcc ? info->data_size : uint64_t(uint32_t(*stride)) * uint32_t(info->yres);
        *out = grant(bytes);
        return 1;
    }
    uintptr_t audio_request(const audio_frame_info* info, int* fourcc, int* stride, void** out) override
    {
        if (info->no_samples <= 0 || info->no_channels <= 0) std::abort();
        if (!keep_own) *fourcc = 0x70544C46;  // FLTp
        *stride = info->no_samples * 4;
        const uint64_t bytes = uint32_t(*fourcc) == info->fourcc
                                   ? info->data_size
                                   : uint64_t(uint32_t(*stride)) * uint32_t(info->no_channels);
        *out = grant(bytes);
        return 2;
    }
    uintptr_t metadata_request(const metadata_frame_info* info, void** out, const char* text) override
    {
        if (std::strlen(text) >= info->length + 1u) std::abort();
        *out = grant(info->length);
        return 3;
    }
    void done()
    {
        if (--open < 0) std::abort();
    }
    void video_done(uintptr_t, bool, const video_frame_info*) override { done(); }
    void audio_done(uintptr_t, bool, const audio_frame_info*) override { done(); }
    void metadata_done(uintptr_t, bool, const metadata_frame_info*) override { done(); }
    void connection_state(bool) override {}
    void source_version(const char*, const char*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The intra codec's contexts (the placeholder picture's among them) keep
    // their processor mask in the user's registry: a folder of this run's own
    // takes it instead of the home folder, and goes when the run ends.
    static const platform::testing::temp_dir dir;
    ::setenv("ZAV_REGISTRY_DIR", dir.path().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    application app;
    const decoder_preferences preferences;
    video_state video_holder(preferences);
    audio_state audio_holder(preferences.flags);
    video_delivery video;
    audio_delivery audio;
    const std::string name = "fuzz";
    std::size_t at = 0;
    while (at + 5 <= size) {
        const uint8_t c = data[at];
        const std::size_t kh = std::size_t(data[at + 1]) | std::size_t(data[at + 2]) << 8;
        const std::size_t pl = std::size_t(data[at + 3]) | std::size_t(data[at + 4]) << 8;
        at += 5;
        if (kh + pl > size - at) break;
        std::vector<uint8_t> bytes(12 + kh + pl);
        const uint16_t version = uint16_t(1 + (c >> 2) % 4), kind = uint16_t(c % 3);
        std::memcpy(bytes.data(), &version, 2);
        std::memcpy(bytes.data() + 2, &kind, 2);
        const uint32_t lengths[2] = {uint32_t(kh), uint32_t(pl)};
        std::memcpy(bytes.data() + 4, lengths, 8);
        std::memcpy(bytes.data() + 12, data + at, kh + pl);
        at += kh + pl;
        message_view m{};
        if (!view_message(bytes, m)) std::abort();
        app.keep_own = (c & 0x20) != 0;
        app.refuse = (c & 0x40) != 0;
        if (kind == 0) {
            const video_delivery_context context{&app, video_holder, name, [] { return true; },
                                                 [](video_frame_info& info) { info.quality_timestamp = 1; }};
            video.deliver(m, (c & 0x10) != 0, context);
        } else if (kind == 1) {
            audio.deliver(m, &app, audio_holder, name);
        } else if (route_metadata(m, c & 0x10 ? 1 : 0) == e_metadata_route::deliver) {
            deliver_metadata(m, &app);
        }
        // Every request that got a buffer was completed within its message.
        if (app.open != 0) std::abort();
    }
    return 0;
}
