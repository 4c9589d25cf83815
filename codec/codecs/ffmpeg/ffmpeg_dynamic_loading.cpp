/*
 * Finds the two FFmpeg libraries at run time and fills a table of function pointers from them.
 * instance() runs load() once with the default name lists; load() lets find_module choose a module
 * for each library and bind() fill one slot per entry point. The outcome is kept in two flags, one
 * per library, and callers must see ready() return true before using a slot, because a failed
 * lookup leaves null pointers behind.
 */
#include "codec/codecs/ffmpeg/ffmpeg_dynamic_loading.h"

#include "platform/dynlib/dynamic_module.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <cstdlib>
#include <mutex>
#include <system_error>

namespace Zurudezave::ZAV::Codecs::details {

namespace {

// Two steps are needed because # does not expand its argument: used directly it would give the
// macro's name as text. With a major version of 61, the name built below ends in ".so.61".
#define ZAV_FFMPEG_TEXT2(x) #x
#define ZAV_FFMPEG_TEXT(x) ZAV_FFMPEG_TEXT2(x)

// The names under which this machine's packages install the versions the
// tree is built against.
constexpr char installed_avcodec[] = "libavcodec.so." ZAV_FFMPEG_TEXT(LIBAVCODEC_VERSION_MAJOR);
constexpr char installed_avutil[] = "libavutil.so." ZAV_FFMPEG_TEXT(LIBAVUTIL_VERSION_MAJOR);

// The system's own module names first, then the installed ones.
const char* const avcodec_names[] = {
    "avcodec-zav-61.dll", "avcodec-zav-58.dll", "avcodec-61.dll", "avcodec-60.dll",
    "avcodec-59.dll",     "avcodec-58.dll",     installed_avcodec,
};
const char* const avutil_names[] = {
    "avutil-zav-59.dll", "avutil-59.dll", "avutil-58.dll", installed_avutil,
};

// The slot's own type supplies the cast, so a slot declared with decltype cannot get a mismatched
// signature. A missing symbol leaves the slot null.
template <class F>
bool bind(void* module, F& slot, const char* name)
{
    slot = reinterpret_cast<F>(platform::module_symbol(module, name));
    return slot != nullptr;
}

// The first module of the list that loads and reports the expected major
// version. A module of another version stays loaded (modules are never
// unloaded) but is not used.
template <class F>
void* find_module(std::span<const char* const> names, const char* version_entry, unsigned major, F& version)
{
    for (const char* name : names) {
        void* module = platform::load_module(name);
        if (!module) continue;
        F entry = nullptr;
        if (!bind(module, entry, version_entry)) continue;
        // The libraries pack their version as major, minor and micro, with the major from bit 16
        // up: 61.3.100 is 3998564, and shifting it right by 16 gives 61.
        if ((entry() >> 16) != major) continue;
        // Stored only for the accepted module, so the version slot never points into a rejected
        // one.
        version = entry;
        return module;
    }
    return nullptr;
}

}  // namespace

ffmpeg_dynamic_loading ffmpeg_dynamic_loading::load(std::span<const char* const> codec_names,
                                                    std::span<const char* const> util_names)
{
    ffmpeg_dynamic_loading l;
    l.avcodec_module = find_module(codec_names, "avcodec_version", LIBAVCODEC_VERSION_MAJOR, l.avcodec_version);
    if (void* m = l.avcodec_module) {
        // &= does not short-circuit, so the remaining slots are still bound after one is missing.
        bool all = true;
        all &= bind(m, l.avcodec_alloc_context3, "avcodec_alloc_context3");
        all &= bind(m, l.avcodec_find_decoder, "avcodec_find_decoder");
        all &= bind(m, l.avcodec_find_decoder_by_name, "avcodec_find_decoder_by_name");
        all &= bind(m, l.avcodec_free_context, "avcodec_free_context");
        all &= bind(m, l.avcodec_open2, "avcodec_open2");
        all &= bind(m, l.avcodec_receive_frame, "avcodec_receive_frame");
        all &= bind(m, l.avcodec_send_packet, "avcodec_send_packet");
        all &= bind(m, l.avcodec_parameters_alloc, "avcodec_parameters_alloc");
        all &= bind(m, l.avcodec_parameters_free, "avcodec_parameters_free");
        all &= bind(m, l.avcodec_parameters_to_context, "avcodec_parameters_to_context");
        all &= bind(m, l.av_packet_alloc, "av_packet_alloc");
        all &= bind(m, l.av_packet_free, "av_packet_free");
        // A module that lacks an entry point keeps its handle here with the flag false, so test
        // the flag and not the handle.
        l.codec_ready = all;
    }
    // Searched even when libavcodec was not found; ready() is what joins the two results.
    l.avutil_module = find_module(util_names, "avutil_version", LIBAVUTIL_VERSION_MAJOR, l.avutil_version);
    if (void* m = l.avutil_module) {
        bool all = true;
        all &= bind(m, l.av_frame_alloc, "av_frame_alloc");
        all &= bind(m, l.av_frame_free, "av_frame_free");
        all &= bind(m, l.av_channel_layout_default, "av_channel_layout_default");
        all &= bind(m, l.av_mallocz, "av_mallocz");
        all &= bind(m, l.av_free, "av_free");
        l.util_ready = all;
    }
    return l;
}

const ffmpeg_dynamic_loading& ffmpeg_dynamic_loading::instance()
{
    static ffmpeg_dynamic_loading loaded;
    static std::once_flag once;
    // std::call_once reports a failure of the underlying one-time call by
    // throwing; with nowhere to report it the process ends.
    try {
        // Nothing writes to the table after this call, so callers read it without a lock. A failed
        // lookup is just as final: libraries installed later are not seen by a running process.
        std::call_once(once, [] { loaded = load(default_avcodec_names(), default_avutil_names()); });
    } catch (const std::system_error&) {
        std::abort();
    }
    return loaded;
}

// The spans refer to arrays of static storage, so they stay valid for the life of the process.
std::span<const char* const> ffmpeg_dynamic_loading::default_avcodec_names() { return avcodec_names; }
std::span<const char* const> ffmpeg_dynamic_loading::default_avutil_names() { return avutil_names; }

}  // namespace Zurudezave::ZAV::Codecs::details
