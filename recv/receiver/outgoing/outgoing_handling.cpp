/*
 * Carries outgoing messages from a ring to a target and acts on some XML messages on the way.
 * Entries are taken one by one and go to a nested receiver, or through a rewrite step when some
 * transport switch is on, or straight out. The rewrite picks a kind by searching the text, then
 * parses it. Codec requests update the decoder preferences and are not sent; quality requests
 * switch multicast groups, and the original text still goes out; stream requests open or close
 * transports and go out with ports and ids added. Quality and stream requests run under the
 * target's stream lock.
 */
#include "recv/receiver/outgoing/outgoing_handling.h"

#include "recv/receiver/outgoing/xml_print.h"
#include "runtime/util/xml_check.h"

#include <rapidxml/rapidxml.hpp>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

namespace {

using node = rapidxml::xml_node<char>;
using document = rapidxml::xml_document<char>;

char lower(char c)
{
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the cast to unsigned char.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool contains_ignoring_case(std::string_view text, std::string_view word)
{
    if (word.size() > text.size()) return false;
    // An empty word is found at once, even in an empty text.
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() && lower(text[i + k]) == lower(word[k])) ++k;
        if (k == word.size()) return true;
    }
    return false;
}

// value is, ignoring case, a prefix of word (the empty value is).
bool prefix_of_ignoring_case(std::string_view value, std::string_view word)
{
    if (value.size() > word.size()) return false;
    for (std::size_t i = 0; i < value.size(); ++i)
        if (lower(value[i]) != lower(word[i])) return false;
    return true;
}

std::string_view value_of(const rapidxml::xml_attribute<char>* attribute)
{
    // The view points into the parsed buffer or the document's pool and must not outlive them. A
    // missing attribute and an empty one look the same to callers.
    return attribute ? std::string_view(attribute->value(), attribute->value_size()) : std::string_view();
}

void consume_codec_request(outgoing_target& target, const node& root)
{
    decoder_preferences& preferences = target.preferences();
    if (const auto* type = root.first_attribute("type")) {
        const std::string_view value = value_of(type);
        // The words are matched with case and may be combined: "software,hardware" gives 2 | 1 =
        // 3. A type naming none of them sets the flags to 0, while a missing type leaves them as
        // they were.
        std::uint64_t flags = 0;
        if (value.find("software") != std::string_view::npos) flags |= 2;
        if (value.find("hardware") != std::string_view::npos) flags |= 1;
        if (value.find("licensed") != std::string_view::npos) flags |= 4;
        preferences.flags = flags;
    }
    // The list is rebuilt from each message, so a request without preferred_gpus clears the stored
    // one.
    std::vector<preferred_gpu> gpus;
    if (const node* list = root.first_node("preferred_gpus")) {
        for (const node* gpu = list->first_node("gpu"); gpu; gpu = gpu->next_sibling("gpu")) {
            const std::string_view name = value_of(gpu->first_attribute("name"));
            if (name.empty()) continue;
            const std::string_view compare = value_of(gpu->first_attribute("compare"));
            // "sub" and "SUBSTR" both ask for a substring match. An absent or empty compare has to
            // be ruled out first, since the empty value is a prefix of every word.
            const bool substring = !compare.empty() && prefix_of_ignoring_case(compare, "substr");
            gpus.push_back({std::string(name), !substring});
        }
    }
    // The generation goes up only when the list really differs, so a repeated request leaves it
    // alone. A change of flags does not raise it.
    if (gpus != preferences.gpus) {
        preferences.gpus = std::move(gpus);
        ++preferences.generation;
    }
}

void quality_request(outgoing_target& target, const node& root)
{
    const auto* quality = root.first_attribute("quality");
    if (!quality) return;
    const std::string_view timestamp = value_of(root.first_attribute("quality_timestamp"));
    // strtoll needs a terminated string, which a view does not promise, so it gets a copy. Text
    // without leading digits reads as 0.
    if (!timestamp.empty()) target.set_quality_timestamp(std::strtoll(std::string(timestamp).c_str(), nullptr, 10));

    const std::string_view value = value_of(quality);
    // "l" and the empty value give 0, "HI" gives 1, and other texts such as "medium" give 2.
    const std::int32_t q = prefix_of_ignoring_case(value, "low") ? 0 : prefix_of_ignoring_case(value, "high") ? 1 : 2;
    const bool any_video = target.has_multicast(e_multicast_group::video_low) ||
                           target.has_multicast(e_multicast_group::video_high);
    // Groups are switched only if a video group is already open; this request does not start
    // multicast by itself. Quality 2 belongs to neither group and leaves the open ones alone.
    if (q != target.multicast_quality() && any_video && q != 2) {
        const auto wanted = q == 0 ? e_multicast_group::video_low : e_multicast_group::video_high;
        const auto other = q == 0 ? e_multicast_group::video_high : e_multicast_group::video_low;
        target.close_multicast(other);
        if (!target.has_multicast(wanted)) target.open_multicast(wanted);
    }
    // Stored even when no group was switched, because stream_on later picks the video group from
    // it.
    target.set_multicast_quality(q);
}

// An attribute already on the root gets the new value in place; otherwise it
// goes after the root's last attribute.
void set_attribute(document& doc, node& root, const std::string& name, const std::string& value)
{
    // rapidxml keeps pointers and does not copy strings, so the text must live in the document's
    // pool until it is printed. The copy includes the terminator, the size given to the attribute
    // does not.
    char* stored = doc.allocate_string(value.c_str(), value.size() + 1);
    if (auto* existing = root.first_attribute(name.c_str(), name.size())) {
        existing->value(stored, value.size());
        return;
    }
    char* stored_name = doc.allocate_string(name.c_str(), name.size() + 1);
    root.append_attribute(doc.allocate_attribute(stored_name, stored, name.size(), value.size()));
}

void stream_off(outgoing_target& target, e_stream stream)
{
    if (stream == e_stream::video) {
        target.close_multicast(e_multicast_group::video_low);
        target.close_multicast(e_multicast_group::video_high);
    } else {
        target.close_multicast(e_multicast_group::audio);
    }
    // All three are closed whatever the switches say now, so a transport opened under earlier
    // switches goes too.
    for (auto t : {e_transport::udp, e_transport::tcp, e_transport::quic}) target.close_transport(stream, t);
    target.set_wanted(stream, false);
}

void stream_on(outgoing_target& target, const transport_switches& switches, document& doc, node& root,
               e_stream stream)
{
    const std::string prefix = stream == e_stream::video ? "video" : "audio";
    if (switches.multicast_allowed) {
        set_attribute(doc, root, prefix + "_multicast_v2", "true");
        // Stays empty for video at quality 2. The multicast attribute is written all the same, but
        // no group is opened.
        std::optional<e_multicast_group> group;
        if (stream == e_stream::audio) group = e_multicast_group::audio;
        else if (target.multicast_quality() == 0) group = e_multicast_group::video_low;
        else if (target.multicast_quality() == 1) group = e_multicast_group::video_high;
        if (group && target.multicast_endpoint_known(*group) && !target.has_multicast(*group))
            target.open_multicast(*group);
    }
    struct step {
        e_transport transport;
        const char* port_attribute;
        const char* id_attribute;  // null: the transport has no stream id
    };
    static constexpr step steps[] = {
        {e_transport::udp, "_unicast_port_v2", "_unicast_id_v2"},
        {e_transport::tcp, "_tcp_port_v1", nullptr},
        {e_transport::quic, "_quic_port_v1", "_quic_id_v1"},
    };
    for (const step& s : steps) {
        // A transport that has been switched off is closed here even though the stream itself is
        // being turned on.
        if (!switches.usable(s.transport)) {
            target.close_transport(stream, s.transport);
            continue;
        }
        const auto port = target.open_transport(stream, s.transport);
        if (!port) {
            if (s.transport == e_transport::quic) break;  // ends this stream's steps
            continue;
        }
        // Written only after a successful open, so the message names no port for a transport that
        // failed. For video over udp the names become video_unicast_port_v2 and
        // video_unicast_id_v2.
        set_attribute(doc, root, prefix + s.port_attribute, std::to_string(*port));
        if (s.id_attribute) set_attribute(doc, root, prefix + s.id_attribute, target.stream_id(stream, s.transport));
    }
    target.set_wanted(stream, true);
}

bool stream_request(outgoing_target& target, document& doc, node& root, std::int64_t timecode)
{
    // Read once, so that video and audio in one request are handled under the same switches.
    const transport_switches switches = target.switches();
    for (auto [stream, name] : {std::pair{e_stream::video, "video"}, std::pair{e_stream::audio, "audio"}}) {
        const auto* attribute = root.first_attribute(name);
        // A stream the request does not mention keeps its state.
        if (!attribute) continue;
        const std::string_view value = value_of(attribute);
        // "t", "TRUE", "1" and the empty value turn the stream on; "false" and "0" turn it off.
        if (prefix_of_ignoring_case(value, "true") || prefix_of_ignoring_case(value, "1"))
            stream_on(target, switches, doc, root, stream);
        else
            stream_off(target, stream);
    }
    // Printed after both streams are done, so the text carries the attributes of both.
    return target.send(print_xml(doc), timecode);
}

// Releases the stream lock on every way out of the scope, including an exception.
struct stream_lock_guard {
    explicit stream_lock_guard(outgoing_target& t) : target(t) { target.lock_streams(); }
    ~stream_lock_guard() { target.unlock_streams(); }
    outgoing_target& target;
};

}  // namespace

e_rewrite_result rewrite_outgoing(outgoing_target& target, const std::string& text, std::int64_t timecode)
{
    enum { codec, streams, quality } kind;
    // The order matters: "zav_video_codec" contains "zav_video", so the longer word has to be
    // tried first. The words are looked for anywhere in the text, not just in the root's name.
    if (contains_ignoring_case(text, "zav_video_codec")) kind = codec;
    else if (contains_ignoring_case(text, "zav_enabled_streams")) kind = streams;
    else if (contains_ignoring_case(text, "zav_video") && target.switches().multicast_allowed) kind = quality;
    else return e_rewrite_result::not_consumed;

    // The parser works in place and reads up to the terminator; the text
    // check first refuses what it cannot parse and nesting that would run
    // its recursion deep.
    const char* terminated = text.c_str();
    // A zero byte inside the text makes strlen stop short of size(); such a message is left
    // unparsed instead of being judged by its first part.
    if (std::strlen(terminated) != text.size() || !is_well_formed_xml(terminated))
        return e_rewrite_result::not_consumed;
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    document doc;
    try {
        doc.parse<rapidxml::parse_default>(copy.data());
    } catch (const rapidxml::parse_error&) {
        return e_rewrite_result::not_consumed;
    }
    node* root = doc.first_node();
    if (!root || root->type() != rapidxml::node_element) return e_rewrite_result::not_consumed;

    if (kind == codec) {
        consume_codec_request(target, *root);
        return e_rewrite_result::consumed;
    }
    stream_lock_guard guard(target);
    if (kind == quality) {
        quality_request(target, *root);
        // The group change is only a side effect; this result makes handle_outgoing send the
        // message with its original text.
        return e_rewrite_result::not_consumed;
    }
    // When the send fails, the result is not_consumed, and handle_outgoing goes on to send the
    // original text.
    return stream_request(target, doc, *root, timecode) ? e_rewrite_result::sent : e_rewrite_result::not_consumed;
}

e_outgoing_result handle_outgoing(outgoing_target& target, const outgoing_ring::entry& message)
{
    // With a nested receiver, messages not marked local are forwarded unchanged and skip the
    // rewrite; local ones are handled here.
    if (target.has_nested_receiver() && !message.local)
        return target.forward_to_nested(message.text, message.timecode) ? e_outgoing_result::forwarded
                                                                        : e_outgoing_result::failed;
    if (target.switches().any()) {
        switch (rewrite_outgoing(target, message.text, message.timecode)) {
        case e_rewrite_result::consumed: return e_outgoing_result::consumed;
        case e_rewrite_result::sent: return e_outgoing_result::sent;
        case e_rewrite_result::not_consumed: break;
        }
    }
    return target.send(message.text, message.timecode) ? e_outgoing_result::sent : e_outgoing_result::failed;
}

drain_summary drain_outgoing_ring(outgoing_ring& ring, outgoing_target& target)
{
    drain_summary summary;
    outgoing_ring::entry message;
    while (ring.take(message)) {
        ++summary.handled;
        // A failure is counted and the loop goes on, so one message that cannot be sent does not
        // hold up those behind it.
        if (handle_outgoing(target, message) == e_outgoing_result::failed) ++summary.failed;
    }
    return summary;
}

}  // namespace Zurudezave::ZAV::Zivurav
