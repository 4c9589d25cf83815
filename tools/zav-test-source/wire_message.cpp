/*
 * Builds scrambled control messages and cuts a received byte stream back into messages. Each make
 * function writes its kind header through a fill callback into the buffer of scrambled_message,
 * which adds the payload and scrambles last. Scrambling and descrambling share apply, so both
 * follow the same rules. Received bytes enter through message_splitter::append and come out of
 * next as whole messages, still scrambled; descramble_message then works on one in place.
 */
#include "tools/zav-test-source/wire_message.h"

#include "runtime/scramble/scramble_keyed.h"
#include "runtime/scramble/scramble_stream.h"

#include <cstring>

namespace Zurudezave::ZAV::TestSource {

namespace {

using Zivurav::descramble_keyed;
using Zivurav::descramble_stream;
using Zivurav::keystream_state_from_seed;
using Zivurav::scramble_keyed;
using Zivurav::scramble_stream;

// T comes from the argument, so a field's declared type is its width on the wire and must fit the
// offsets used below.
template <class T>
void store(std::uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);  // little-endian machine, little-endian wire
}

template <class T>
T load(const std::uint8_t* p)
{
    T v;
    // Copied, not cast: the splitter reads headers wherever the previous message ended, so they
    // need not be aligned.
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The scrambler takes 32 bits of seed; the messages we make and accept stay
// far below 4 GiB, so nothing is lost.
std::uint32_t seed_of(const message_header& h) { return static_cast<std::uint32_t>(h.total()); }

enum class direction { scramble, descramble };

void keyed(direction d, std::uint8_t* p, std::size_t n, std::uint32_t seed)
{
    if (d == direction::scramble) scramble_keyed(p, n, seed);
    else descramble_keyed(p, n, seed);
}

void stream(direction d, std::uint8_t* p, std::size_t n, std::uint32_t seed)
{
    Zivurav::keystream_state state = keystream_state_from_seed(seed);
    if (d == direction::scramble) scramble_stream(state, p, n);
    else descramble_stream(state, p, n);
}

// One table of which regions each kind scrambles, used both ways.
void apply(direction d, std::uint8_t* message, const message_header& h)
{
    std::uint8_t* kind_header = message + message_header_size;
    std::uint8_t* payload = kind_header + h.kind_header_length;
    // With bit 15 left in, version 1 would read as 0x8001 and pass every >= test below.
    const std::uint16_t version = h.version & ~version_scrambled_bit;
    // The header's lengths are not scrambled, so the receiver derives the same seed: the metadata
    // text "hi" gives 8 + 3 = 11.
    const std::uint32_t seed = seed_of(h);
    switch (h.kind) {
    case e_video:
        // The limits differ by kind: at version 3 video still uses the keystream, while audio and
        // metadata are keyed.
        if (version >= 4) keyed(d, kind_header, h.kind_header_length, seed);
        else stream(d, kind_header, h.kind_header_length, seed);
        break;
    case e_audio:
        if (version >= 3) keyed(d, kind_header, h.kind_header_length, seed);
        else stream(d, kind_header, h.kind_header_length, seed);
        break;
    case e_metadata:
        if (version >= 3) {
            keyed(d, kind_header, h.kind_header_length, seed);
            keyed(d, payload, h.payload_length, seed);
        } else {
            // One run over both regions, which lie back to back; two calls would start the
            // keystream over at the payload.
            stream(d, kind_header, std::size_t(h.total()), seed);
        }
        break;
    case e_chunk:
        stream(d, kind_header, h.kind_header_length, seed);
        break;
    default:
        break;
    }
}

}  // namespace

void write_message_header(std::uint8_t* out, const message_header& h)
{
    store(out + 0, h.version);
    store(out + 2, h.kind);
    store(out + 4, h.kind_header_length);
    store(out + 8, h.payload_length);
}

message_header read_message_header(const std::uint8_t* in)
{
    message_header h;
    h.version = load<std::uint16_t>(in + 0);
    h.kind = load<std::uint16_t>(in + 2);
    h.kind_header_length = load<std::uint32_t>(in + 4);
    h.payload_length = load<std::uint32_t>(in + 8);
    return h;
}

namespace {

// A scrambled message of one kind: the header, the kind header that `fill`
// writes into its place, then the payload.
template <class Fill>
std::vector<std::uint8_t> scrambled_message(std::uint16_t kind, std::uint16_t version, std::size_t kind_header_length,
                                            const void* payload, std::size_t payload_length, Fill fill)
{
    message_header h;
    h.version = std::uint16_t(version | version_scrambled_bit);
    h.kind = kind;
    h.kind_header_length = static_cast<std::uint32_t>(kind_header_length);
    h.payload_length = static_cast<std::uint32_t>(payload_length);
    // Zero-filled: the video and audio fills copy the metadata without its NUL, and the byte
    // counted for it is already 0.
    std::vector<std::uint8_t> m(message_header_size + h.total());
    write_message_header(m.data(), h);
    std::uint8_t* k = m.data() + message_header_size;
    fill(k);
    // A payload of length 0 may come with a null pointer, which memcpy must not get.
    if (payload_length) std::memcpy(k + kind_header_length, payload, payload_length);
    apply(direction::scramble, m.data(), h);
    return m;
}

}  // namespace

std::vector<std::uint8_t> make_metadata_message(const std::string& text, std::int64_t timecode,
                                                std::uint16_t version)
{
    // The text goes with its NUL.
    return scrambled_message(e_metadata, version, 8, text.c_str(), text.size() + 1,
                             [&](std::uint8_t* k) { store(k, timecode); });
}

std::size_t video_fixed_size(std::uint16_t version) { return version >= 3 ? 56 : 48; }

std::vector<std::uint8_t> make_video_message(const video_fields& f, const std::string& metadata,
                                             const std::uint8_t* payload, std::size_t payload_length,
                                             std::uint16_t version)
{
    const std::size_t fixed = video_fixed_size(version);
    // The text "abc" gives 56 + 3 + 1 = 60 at version 4; at version 2 it is left out and 48
    // remain.
    const std::size_t kind_header_length = version >= 3 ? fixed + metadata.size() + 1 : fixed;
    return scrambled_message(e_video, version, kind_header_length, payload, payload_length, [&](std::uint8_t* k) {
        store(k + 0, f.fourcc);
        store(k + 4, f.xres);
        store(k + 8, f.yres);
        store(k + 12, f.frame_rate_n);
        store(k + 16, f.frame_rate_d);
        store(k + 20, f.aspect);
        store(k + 24, f.frame_format);
        store(k + 28, f.quality);
        store(k + 32, f.quality_timestamp);
        store(k + 40, f.timecode);
        // Must match the condition for the length above: a 48-byte kind header has no room for
        // these writes.
        if (version >= 3) {
            store(k + 48, f.timestamp);
            std::memcpy(k + 56, metadata.data(), metadata.size());
        }
    });
}

std::size_t audio_fixed_size(std::uint16_t version) { return version >= 2 ? 32 : 24; }

std::vector<std::uint8_t> make_audio_message(const audio_fields& f, const std::string& metadata,
                                             const std::uint8_t* payload, std::size_t payload_length,
                                             std::uint16_t version)
{
    const std::size_t fixed = audio_fixed_size(version);
    const std::size_t kind_header_length = version >= 2 ? fixed + metadata.size() + 1 : fixed;
    return scrambled_message(e_audio, version, kind_header_length, payload, payload_length, [&](std::uint8_t* k) {
        store(k + 0, f.fourcc);
        store(k + 4, f.samples);
        store(k + 8, f.channels);
        store(k + 12, f.sample_rate);
        store(k + 16, f.timecode);
        if (version >= 2) {
            store(k + 24, f.timestamp);
            std::memcpy(k + 32, metadata.data(), metadata.size());
        }
    });
}

void descramble_message(std::uint8_t* message, std::size_t length)
{
    if (length < message_header_size) return;
    message_header h = read_message_header(message);
    // total() has 64 bits, so the sum cannot wrap even with both lengths at their maximum. A
    // message cut short is left as it is.
    if (!(h.version & version_scrambled_bit) || message_header_size + h.total() > length) return;
    // Bit 15 stays set in the buffer, so a second call would process the plain bytes again.
    apply(direction::descramble, message, h);
}

bool message_splitter::append(const std::uint8_t* data, std::size_t length)
{
    if (failed_) return false;
    // Keep the partial message at the front, so that the buffer never holds
    // more than one message and what has just arrived.
    if (start_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + length);
    // Check every header that is complete now, before anything else is kept.
    std::size_t at = 0;
    while (buffer_.size() - at >= message_header_size) {
        const message_header h = read_message_header(buffer_.data() + at);
        // A total equal to the bound passes. On failure whole messages not yet taken are dropped
        // too, and failed_ makes every later append and next return false.
        if (h.total() > max_message_) {
            failed_ = true;
            buffer_.clear();
            buffer_.shrink_to_fit();
            return false;
        }
        at += message_header_size + std::size_t(h.total());
        // The last message is partial: 30 bytes held and a total of 100 give at = 112, and the
        // unsigned subtraction in the loop condition would wrap.
        if (at > buffer_.size()) break;
    }
    return true;
}

bool message_splitter::next(std::vector<std::uint8_t>& out)
{
    if (failed_ || buffer_.size() - start_ < message_header_size) return false;
    const message_header h = read_message_header(buffer_.data() + start_);
    const std::size_t length = message_header_size + std::size_t(h.total());
    // start_ has not moved, so a later call reads the same header again once more bytes are in.
    if (buffer_.size() - start_ < length) return false;
    out.assign(buffer_.begin() + std::ptrdiff_t(start_), buffer_.begin() + std::ptrdiff_t(start_ + length));
    // Only the read position moves; the next append removes the used bytes in one go, however many
    // messages were taken.
    start_ += length;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    return true;
}

}  // namespace Zurudezave::ZAV::TestSource
