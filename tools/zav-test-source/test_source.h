#pragma once
// The ZAV test source: listens for a receiver's control connection, answers
// what the receiver sends, and sends it H.264 or KVQ2 video over that connection
// (single-TCP), or over the stream transport the settings choose when the
// receiver offers it, from a picture generator or a capture of the X
// screen; with audio (a tone, "fowt" or Opus) when the settings ask for it.
// One worker thread does all network and coding work (a capture grabs on a
// thread of its own); the members below may be called from any thread.
#include "tools/zav-test-source/source_settings.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::TestSource {

// One message the connected receiver sent, after descrambling.
struct received_message {
    std::uint16_t kind = 0;      // 0 video, 1 audio, 2 metadata, 3 chunk
    std::uint16_t version = 0;   // bits 0-14 of the header's version field
    bool scrambled = false;      // bit 15 of the version field
    std::int64_t timecode = 0;   // metadata only
    std::string text;            // metadata only: the text up to its NUL
};

class source {
public:
    // Opens the listening socket and starts the worker. Null with `error`
    // filled when the port cannot be had or no encoder of the codec opens.
    static std::unique_ptr<source> start(const source_settings& settings, std::string* error = nullptr);

    ~source();  // stops
    source(const source&) = delete;
    source& operator=(const source&) = delete;

    // The port the control connection is accepted on (the one chosen by the
    // system when the settings asked for port 0).
    std::uint16_t port() const;
    // The encoder in use: the libavcodec one for H.264, for example
    // "libx264", or "KVQ2".
    const std::string& encoder_name() const;

    // The colour of the solid picture, 0xRRGGBB; later frames show it.
    void set_colour(std::uint32_t rgb);
    // Switches between the solid colour and the moving test pattern.
    void set_pattern(bool moving);

    // Video messages handed to the socket, and the keyframes among them.
    std::uint64_t frames_sent() const;
    std::uint64_t keyframes_sent() const;
    // Frames dropped because the receiver did not read fast enough.
    std::uint64_t frames_dropped() const;
    // Audio blocks sent (over any transport).
    std::uint64_t audio_blocks_sent() const;
    // Video and audio messages that went over a stream transport rather
    // than the control connection.
    std::uint64_t video_sent_over_transport() const;
    std::uint64_t audio_sent_over_transport() const;
    // Control connections accepted so far, and whether one is open now.
    std::uint64_t connections_accepted() const;
    bool connected() const;

    // The messages received, oldest first (the newest received_log_entries,
    // at most received_log_bytes of text); cleared by clear_received.
    std::vector<received_message> received() const;
    void clear_received();
    // Waits until a metadata message whose text contains `needle` has been
    // received, or the time is up.
    bool wait_for_message(const std::string& needle, std::chrono::milliseconds timeout) const;
    // Waits until at least n frames have been sent in all, or the time is up.
    bool wait_for_frames(std::uint64_t n, std::chrono::milliseconds timeout) const;

    // Sends an XML text to the connected receiver as a metadata message
    // (for example "<zav_close/>"); nothing when no receiver is connected.
    void send_metadata(const std::string& text);
    // Sends "<zav_close/>": the receiver shuts the control connection down
    // and connects again.
    void send_close();
    // Closes the control connection; the receiver sees the end of the stream.
    void close_connection();
    // Ends the worker and closes every socket. Safe to call twice.
    void stop();

    struct state;

private:
    explicit source(std::unique_ptr<state> s);
    std::unique_ptr<state> state_;
};

}  // namespace Zurudezave::ZAV::TestSource
