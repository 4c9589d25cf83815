#pragma once
// The control connection's messages as the source writes and reads them: the
// 12-byte little-endian header (version with bit 15 for "scrambled", kind,
// kind-header length, payload length), then kind header and payload. Which
// regions are scrambled, and how, depends on kind and version.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::TestSource {

inline constexpr std::size_t message_header_size = 12;
inline constexpr std::uint16_t version_scrambled_bit = 0x8000;

enum message_kind : std::uint16_t { e_video = 0, e_audio = 1, e_metadata = 2, e_chunk = 3 };

struct message_header {
    std::uint16_t version = 0;  // the whole field, bit 15 included
    std::uint16_t kind = 0;
    std::uint32_t kind_header_length = 0;
    std::uint32_t payload_length = 0;

    // Kind-header plus payload length, the seed of the scrambler.
    std::uint64_t total() const { return std::uint64_t(kind_header_length) + payload_length; }
};

void write_message_header(std::uint8_t* out, const message_header& header);
message_header read_message_header(const std::uint8_t* in);

// A metadata message: the timecode as kind header, the text and its NUL as
// payload, scrambled for `version` (keyed from version 3, each region on its
// own; the keystream over both below that).
std::vector<std::uint8_t> make_metadata_message(const std::string& text, std::int64_t timecode,
                                                std::uint16_t version);

// The fixed fields of the wire video kind header; the metadata text follows
// from message version 3 on.
struct video_fields {
    std::uint32_t fourcc = 0;
    std::int32_t xres = 0;
    std::int32_t yres = 0;
    std::int32_t frame_rate_n = 0;
    std::int32_t frame_rate_d = 0;
    float aspect = 0;
    std::int32_t frame_format = 0;
    std::int32_t quality = 1;
    std::int64_t quality_timestamp = 0;
    std::int64_t timecode = 0;
    std::int64_t timestamp = 0;  // 100 ns units; written from version 3
};

// Bytes of the fixed video fields for a message version: 48 below version 3,
// 56 from it (the timestamp), the metadata text after them.
std::size_t video_fixed_size(std::uint16_t version);

// A video message: kind header (fields, then from version 3 the metadata and
// its NUL) scrambled for `version` (keyed from version 4, the keystream
// below), payload as it is.
std::vector<std::uint8_t> make_video_message(const video_fields& fields, const std::string& metadata,
                                             const std::uint8_t* payload, std::size_t payload_length,
                                             std::uint16_t version);

// The fixed fields of the wire audio kind header; the timestamp and the
// metadata text after it exist from message version 2 on.
struct audio_fields {
    std::uint32_t fourcc = 0;
    std::int32_t samples = 0;   // per channel
    std::int32_t channels = 0;
    std::int32_t sample_rate = 0;
    std::int64_t timecode = 0;
    std::int64_t timestamp = 0;  // 100 ns units
};

// Bytes of the fixed audio fields: 24 at version 1, 32 from version 2.
std::size_t audio_fixed_size(std::uint16_t version);

// An audio message: kind header (fields, then from version 2 the metadata and
// its NUL) scrambled for `version` (keyed from version 3, the keystream
// below), payload as it is.
std::vector<std::uint8_t> make_audio_message(const audio_fields& fields, const std::string& metadata,
                                             const std::uint8_t* payload, std::size_t payload_length,
                                             std::uint16_t version);

// Undoes the scrambling of a whole message in place, by the rules of its kind
// and version (chunks: the keystream over the kind header whatever the
// version). Does nothing to a message without bit 15 or of another kind.
void descramble_message(std::uint8_t* message, std::size_t length);

// Splits the bytes of the control stream into whole messages, holding at most
// one partial message of up to max_message bytes of kind header and payload.
class message_splitter {
public:
    explicit message_splitter(std::size_t max_message) : max_message_(max_message) {}

    // Appends received bytes. False, and nothing kept, when a header announces
    // more than the bound: the stream cannot be trusted past it.
    bool append(const std::uint8_t* data, std::size_t length);
    // Moves the next whole message into `out`; false when none is complete.
    bool next(std::vector<std::uint8_t>& out);
    // Bytes held for the partial message.
    std::size_t held() const { return buffer_.size() - start_; }

private:
    std::size_t max_message_;
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
    bool failed_ = false;
};

}  // namespace Zurudezave::ZAV::TestSource
