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
    s.audio_version = std::uint16_t(std::clamp<long long>(number_of(e, "audio", 3), 1, 3));
    return "receiver version: metadata " + std::to_string(s.metadata_version) + ", video " +
           std::to_string(s.video_version) + ", audio " + std::to_string(s.audio_version) + ", sdk \"" + e.attribute("sdk").value_or("") + "\" platform \"" +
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

// A port or a stream id as the receiver writes them: decimal, nothing else.
template <class T>
T decimal_of(const xml_element& e, const std::string& key, unsigned long long low, unsigned long long high)
{
    const auto v = e.attribute(key);
    if (!v || v->empty() || v->size() > 10 || v->find_first_not_of("0123456789") != std::string::npos) return 0;
    const unsigned long long n = std::strtoull(v->c_str(), nullptr, 10);
    return n < low || n > high ? T(0) : T(n);
}

stream_offer offer_of(const xml_element& e, const std::string& stream)
{
    stream_offer o;
    o.udp_port = decimal_of<std::uint16_t>(e, stream + "_unicast_port_v2", 1, 65535);
    o.udp_id = decimal_of<std::uint32_t>(e, stream + "_unicast_id_v2", 0, 0xffffffffull);
    o.tcp_port = decimal_of<std::uint16_t>(e, stream + "_tcp_port_v1", 1, 65535);
    o.quic_port = decimal_of<std::uint16_t>(e, stream + "_quic_port_v1", 1, 65535);
    o.quic_id = decimal_of<std::uint32_t>(e, stream + "_quic_id_v1", 0, 0xffffffffull);
    // A port without its id cannot reach the receiver's stream.
    if (!e.attribute(stream + "_unicast_id_v2")) o.udp_port = 0;
    if (!e.attribute(stream + "_quic_id_v1")) o.quic_port = 0;
    if (const auto m = e.attribute(stream + "_multicast_v2")) o.multicast = attribute_is_true(*m);
    return o;
}

std::string describe(const stream_offer& o)
{
    std::string line;
    const auto add = [&](const std::string& part) { line += (line.empty() ? "" : ", ") + part; };
    if (o.udp_port) add("UDP port " + std::to_string(o.udp_port) + " id " + std::to_string(o.udp_id));
    if (o.tcp_port) add("multi-TCP port " + std::to_string(o.tcp_port));
    if (o.quic_port) add("QUIC port " + std::to_string(o.quic_port) + " id " + std::to_string(o.quic_id));
    if (o.multicast) add("multicast");
    return line.empty() ? "control connection only" : line;
}

std::string on_enabled_streams(receiver_session& s, const xml_element& e)
{
    std::string line;
    struct stream_part {
        const char* name;
        bool& enabled;
        stream_offer& offer;
    };
    for (const stream_part& p : {stream_part{"video", s.video_enabled, s.video_offer},
                                 stream_part{"audio", s.audio_enabled, s.audio_offer}}) {
        const auto v = e.attribute(p.name);
        if (!v) continue;
        const bool on = attribute_is_true(*v);
        // Every request for video starts it with a keyframe, also when it was
        // on already: a receiver that asks for video (again) is about to take
        // it, and may have refused what came before, so it needs a picture it
        // can start decoding from.
        if (on && std::string_view(p.name) == "video") s.keyframe_wanted = true;
        p.enabled = on;
        // An off stream keeps no transport; an on one uses what this request
        // offers, which replaces the earlier offer.
        const stream_offer offer = on ? offer_of(e, p.name) : stream_offer{};
        if (!(offer == p.offer)) {
            p.offer = offer;
            ++s.offers_changed;
        }
        if (!line.empty()) line += "; ";
        line += std::string(p.name) + (on ? " on (" + describe(p.offer) + ")" : " off");
    }
    return line.empty() ? "stream request without video or audio" : line;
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
