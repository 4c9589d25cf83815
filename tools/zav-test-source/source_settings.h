#pragma once
// What a test source sends and where it listens, and the bounds on what a
// receiver can make it hold.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Zurudezave::ZAV::TestSource {

// Which of the transports a receiver offers in its stream request carries
// video and audio. The control connection is always there; the others are
// used when the receiver's request names them, else the control connection.
// Multicast sends to groups of the source's own (announced to the receiver
// when its stream request says it will join them).
enum class e_transport { control, multitcp, udp, quic, multicast };

// A source the receiver is told about by a failover or routing message.
struct steering_target {
    std::string name;
    std::string address;  // IP or IP:port text, as the receiver reads it
};

// How the video is coded: H.264 (long-GOP, keyframes when asked) through
// libavcodec, or an intra FourCC (KVQ2 unless kvq_mode says another; every
// frame a key picture) through the codec's own encoder.
enum class e_codec { h264, kvq2 };

// The audio the source sends besides its video.
enum class e_audio { none, fowt, opus };

struct source_settings {
    std::uint16_t port = 5961;               // 0: the system picks one
    std::string bind_address = "0.0.0.0";    // IPv4 literal
    int width = 640;                         // even, 16 to 7680
    int height = 360;                        // even, 16 to 4320
    int frame_rate_n = 30;                   // frames per frame_rate_d seconds
    int frame_rate_d = 1;
    std::uint32_t colour = 0x808080;         // 0xRRGGBB of the solid picture
    bool moving_pattern = false;             // the moving test pattern in place of the colour
    // The screen-capture picture source in place of the generator: "root",
    // "window:TITLE" or "region:X,Y,WxH" (see capture_target.h); empty:
    // the generator. The pictures are the capture's size cropped to even
    // numbers, or, with capture_size_fixed, width x height: the capture's
    // top-left part, padded with black where it is smaller.
    std::string capture;
    std::string display;                     // the X display captured; empty: $DISPLAY
    bool capture_size_fixed = false;
    std::string name = "ZAV test source";    // for the log
    e_codec codec = e_codec::h264;           // the program sends KVQ2 unless told otherwise (command_line.h)
    std::string encoder;                     // H.264: libavcodec encoder name; empty: the first that opens
    char kvq_mode = '2';                     // intra: the FourCC's digit, 0 to 5, 7 or 9
    bool hash_frames = true;                 // a zav_hash element as each frame's metadata
    std::string frame_metadata;              // the metadata of each frame when hash_frames is off
    bool log = true;                         // log lines on standard error
    int send_buffer_bytes = 1024 * 1024;     // the connection's socket send buffer; 0: the system's
    e_transport transport = e_transport::control;
    int udp_drop_one_in = 0;                 // UDP: leave out every Nth datagram (2 to 1000); 0: none
    e_audio audio = e_audio::none;
    int audio_rate = 48000;                  // Hz: 8000, 12000, 16000, 24000 or 48000 (what Opus takes)
    int audio_channels = 2;                  // 1 to 8
    std::string periodic_metadata;           // sent as a metadata message once a second; empty: none
    int close_after_ms = 0;                  // sends <zav_close/> this long after a receiver connects; 0: never
    // Multicast: the high-quality video, low-quality video and audio groups
    // are this IPv4 group and the next two, on multicast_port and the next
    // two ports (0: free ports the system picks at start).
    std::string multicast_group = "239.255.96.1";
    int multicast_port = 0;
    std::string multicast_interface;         // IPv4 address the groups are sent from; empty: the system's route
    // Sent once to every receiver that connects; empty names and addresses: not sent.
    std::optional<steering_target> failover;
    std::optional<steering_target> routing;
};

// Receiver messages larger than this (kind header plus payload) end the
// connection: the receiver's own messages are XML texts of a few hundred
// bytes, so 64 KiB leaves room for any application text and bounds what one
// message makes us hold.
inline constexpr std::size_t max_receiver_message = 64 * 1024;
// Encoded frames waiting for a receiver that does not read: beyond these a
// new frame is dropped (and the next one made a keyframe), so a stalled
// receiver costs at most a few frames of memory.
inline constexpr std::size_t max_queued_frames = 4;
// The socket send buffer is fixed (1 MiB by default) rather than left to
// grow: many frames at LAN speed, and a known ceiling on what the kernel
// holds for a receiver that stops reading.
// Our own metadata messages waiting to be written; more are dropped.
inline constexpr std::size_t max_queued_metadata_bytes = 1024 * 1024;
// The log of received messages that tests read: the newest entries within
// both bounds.
inline constexpr std::size_t received_log_entries = 256;
inline constexpr std::size_t received_log_bytes = 1024 * 1024;

// Audio is sent in blocks of 20 ms, a frame length every Opus rate takes.
inline constexpr int audio_block_ms = 20;
// A stream transport that takes longer than this to connect is given up and
// the control connection carries the stream: the source's one thread does
// everything, and a receiver that offers a port it does not serve must not
// stall the video for long.
inline constexpr int transport_connect_timeout_ms = 1000;
// What a multi-TCP stream may hold for a receiver that reads slower than we
// send: the sockets are written without waiting, and a message that would
// take the queue past this is dropped (the next frame is then a keyframe),
// so the one worker thread never blocks on a stalled receiver. A message
// always fits an empty queue, so even a keyframe larger than the bound goes
// out; 1 MiB matches the control connection's socket buffer.
inline constexpr std::size_t max_queued_transport_bytes = 1024 * 1024;

// Checks a settings record; an empty text when it is usable, else why not.
std::string check_settings(const source_settings& settings);

}  // namespace Zurudezave::ZAV::TestSource
