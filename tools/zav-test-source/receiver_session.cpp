#include "tools/zav-test-source/receiver_session.h"

#include <algorithm>
#include <cstdlib>

namespace Zurudezave::ZAV::TestSource {

namespace {

// A decimal attribute as the C runtime reads it; `fallback` when absent or
// not a number.
long long number_of(const xml_element& e, std::string_view key, long long fallback)
{
    const auto v = e.attribute(key);
    if (!v || v->empty()) return fallback;
    char* end = nullptr;
    const long long n = std::strtoll(v->c_str(), &end, 10);
    return end == v->c_str() ? fallback : n;
}

std::string on_version(receiver_session& s, const xml_element& e)
{
    // Metadata is keyed from version 3 on, video from 4: write what the
    // receiver says it reads, never more than we write ourselves.
    s.metadata_version = std::uint16_t(std::clamp<long long>(number_of(e, "text", 1), 1, 3));
    s.video_version = std::uint16_t(std::clamp<long long>(number_of(e, "video", 4), 1, 4));
    return "receiver version: metadata " + std::to_string(s.metadata_version) + ", video " +
           std::to_string(s.video_version) + ", sdk \"" + e.attribute("sdk").value_or("") + "\" platform \"" +
           e.attribute("platform").value_or("") + "\"";
}

std::string on_identify(receiver_session& s, const xml_element& e)
{
    s.receiver_name = e.attribute("name").value_or("");
    return "receiver identifies as \"" + s.receiver_name + "\"";
}

std::string on_video(receiver_session& s, const xml_element& e)
{
    std::string line;
    if (const auto k = e.attribute("request_keyframe"); k && attribute_is_true(*k)) {
        s.keyframe_wanted = true;
        line = "keyframe requested";
    }
    if (const auto q = e.attribute("quality")) {
        int wanted = -1;
        if (is_prefix_of(*q, "low")) wanted = 0;
        else if (is_prefix_of(*q, "high")) wanted = 1;
        if (const auto t = e.attribute("quality_timestamp"); t && !t->empty())
            s.quality_timestamp = std::strtoll(t->c_str(), nullptr, 10);
        if (wanted >= 0 && wanted != s.quality) {
            s.quality = wanted;
            s.keyframe_wanted = true;
        }
        if (!line.empty()) line += "; ";
        line += "quality \"" + *q + "\" asked for, sending " + (s.quality ? "high" : "low") +
                " quality, quality timestamp " + std::to_string(s.quality_timestamp);
    }
    return line;
}

std::string on_enabled_streams(receiver_session& s, const xml_element& e)
{
    if (const auto v = e.attribute("video")) {
        const bool on = attribute_is_true(*v);
        if (on && !s.video_enabled) s.keyframe_wanted = true;
        s.video_enabled = on;
    }
    std::string line = std::string("video ") + (s.video_enabled ? "on" : "off");
    // Ports and ids of the receiver's own transports: this source sends over
    // the control connection only, which every receiver reads.
    for (const auto& [key, value] : e.attributes)
        if (key.find("_port_") != std::string::npos || key.find("_multicast_") != std::string::npos) {
            line += ", over the control connection only";
            break;
        }
    return line;
}

std::string on_codec(receiver_session&, const xml_element& e)
{
    return "decoder preference \"" + e.attribute("type").value_or("") + "\" noted; this source sends H.264";
}

struct handler {
    std::string_view name;
    std::string (*apply)(receiver_session&, const xml_element&);
};

constexpr handler handlers[] = {
    {"zav_version", on_version},
    {"zav_identify", on_identify},
    {"zav_video", on_video},
    {"zav_enabled_streams", on_enabled_streams},
    {"zav_video_codec", on_codec},
};

}  // namespace

std::string apply_receiver_message(receiver_session& session, const xml_element& message)
{
    for (const handler& h : handlers)
        if (message.name == h.name) return h.apply(session, message);
    return {};
}

}  // namespace Zurudezave::ZAV::TestSource
