/*
 * Answers the outgoing path from public fields that a test fills in beforehand, and records the
 * effects in fields the test reads afterwards. The sets of groups and open transports serve both
 * purposes: a test can seed them to stand for receivers already running, then check which were
 * closed or added. Nothing resets between messages, so one target carries its state through a
 * series of calls.
 */
#pragma once
// An outgoing target that records what the outgoing path asks of it.
#include "recv/receiver/outgoing/outgoing_target.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Zurudezave::ZAV::Zivurav::test {

class fake_target final : public outgoing_target {
public:
    transport_switches switches() override { return sw; }
    bool has_nested_receiver() override { return nested; }
    bool forward_to_nested(const std::string& text, std::int64_t timecode) override
    {
        forwarded.emplace_back(text, timecode);
        return nested_accepts;
    }
    bool send(const std::string& text, std::int64_t timecode) override
    {
        // Recorded before the result is known, so refused attempts count in sent too.
        sent.emplace_back(text, timecode);
        return connected;
    }
    decoder_preferences& preferences() override { return prefs; }
    void lock_streams() override { locked = true; }
    void unlock_streams() override { locked = false; }
    void set_quality_timestamp(std::int64_t t) override { quality_timestamp = t; }
    std::int32_t multicast_quality() override { return quality; }
    void set_multicast_quality(std::int32_t q) override { quality = q; }
    bool has_multicast(e_multicast_group g) override { return groups.count(g) != 0; }
    bool multicast_endpoint_known(e_multicast_group g) override { return endpoints.count(g) != 0; }
    void open_multicast(e_multicast_group g) override
    {
        // Opening a group without the stream lock fails the test that caused it.
        EXPECT_TRUE(locked);
        groups.insert(g);
    }
    void close_multicast(e_multicast_group g) override { groups.erase(g); }
    std::optional<std::uint16_t> open_transport(e_stream s, e_transport t) override
    {
        EXPECT_TRUE(locked);
        // Keyed by transport alone, so a failing transport fails for video and audio alike, and
        // nothing enters open.
        if (failing.count(t)) return std::nullopt;
        open.insert({s, t});
        // Gives each pair its own port: audio is 1 and quic is 2, so audio over QUIC gets 6000 +
        // 10 + 2 = 6012.
        return static_cast<std::uint16_t>(6000 + 10 * static_cast<int>(s) + static_cast<int>(t));
    }
    void close_transport(e_stream s, e_transport t) override { open.erase({s, t}); }
    std::string stream_id(e_stream s, e_transport t) override
    {
        // The same scheme from 100: audio over UDP gets 110.
        return std::to_string(100 + 10 * static_cast<int>(s) + static_cast<int>(t));
    }
    void set_wanted(e_stream s, bool w) override { wanted[s] = w; }

    transport_switches sw;
    bool nested = false, nested_accepts = true, connected = true, locked = false;
    decoder_preferences prefs;
    std::int64_t quality_timestamp = 0;
    std::int32_t quality = 1;
    std::set<e_multicast_group> groups, endpoints;
    std::set<std::pair<e_stream, e_transport>> open;
    std::set<e_transport> failing;
    std::map<e_stream, bool> wanted;
    std::vector<std::pair<std::string, std::int64_t>> forwarded, sent;
};

}  // namespace Zurudezave::ZAV::Zivurav::test
