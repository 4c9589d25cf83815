#pragma once
// A minimal receiver for the tests, written from the wire formats alone: a
// plain socket, the scrambler and the header layout. It shares no code with
// the source's own message writer, so a fault there cannot hide behind a
// matching fault here.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zav_source_test {

struct wire_message {
    std::uint16_t version = 0;  // bits 0-14
    bool scrambled = false;
    std::uint16_t kind = 0;
    std::vector<std::uint8_t> kind_header;  // descrambled
    std::vector<std::uint8_t> payload;      // descrambled where the kind scrambles it
};

struct video_message {
    std::uint16_t version = 0;
    std::uint32_t fourcc = 0;
    std::int32_t xres = 0, yres = 0, rate_n = 0, rate_d = 0;
    float aspect = 0;
    std::int32_t format = 0, quality = 0;
    std::int64_t quality_timestamp = 0, timecode = 0, timestamp = 0;
    std::string metadata;
    std::vector<std::uint8_t> payload;
};

struct audio_message {
    std::uint16_t version = 0;
    std::uint32_t fourcc = 0;
    std::int32_t samples = 0, channels = 0, rate = 0;
    std::int64_t timecode = 0, timestamp = 0;
    std::string metadata;
    std::vector<std::uint8_t> payload;
};

// One whole message as it arrived (header, kind header, payload), split and
// descrambled; nothing when its lengths do not match `size`.
std::optional<wire_message> read_wire_message(const std::uint8_t* data, std::size_t size);

// The audio fields of a descrambled audio message; nothing when the kind
// header is too short for them.
std::optional<audio_message> read_audio(const wire_message& m);

// The video fields of a descrambled video message; nothing when the kind
// header is too short for them.
std::optional<video_message> read_video(const wire_message& m);

class mini_receiver {
public:
    explicit mini_receiver(std::uint16_t port, int receive_buffer = 0, const char* address = "127.0.0.1");
    ~mini_receiver();
    bool connected() const { return fd_ >= 0; }

    // A metadata message as a receiver writes it: timecode kind header, text
    // and NUL, scrambled for `version`.
    bool send_metadata(const std::string& text, std::uint16_t version, std::int64_t timecode = 0);
    bool send_raw(const std::vector<std::uint8_t>& bytes);

    // The next whole message; nothing on time-out or when the source closed
    // the connection (then closed() is true).
    std::optional<wire_message> next(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The next video message, skipping others (which are kept in `others`).
    std::optional<video_message> next_video(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool closed() const { return closed_; }

    std::vector<wire_message> others;

private:
    int fd_ = -1;
    bool closed_ = false;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace zav_source_test
