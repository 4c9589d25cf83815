#include "recv/receiver/intake/control_stream_splitter.h"

#include "recv/receiver/intake/message_header.h"

#include <algorithm>
#include <new>

namespace Zurudezave::ZAV::Zivurav {

namespace {

// A buffer this large or smaller is kept for the next partial message, so a
// stream of frames of one size grows it once rather than on every frame; a
// larger one goes back to the heap. What is kept was earned by bytes the peer
// really sent.
constexpr std::size_t kept_capacity = (8u << 20) + message_padding;
constexpr std::size_t first_capacity = 256;

}  // namespace

// Doubles the capacity as bytes arrive, never past the message and its
// padding: memory follows what the peer sent, and copying stays linear in it.
bool control_stream_splitter::append(const std::uint8_t* data, std::size_t n)
{
    const std::size_t needed = partial_.size() + n;
    if (needed > partial_.capacity()) {
        const std::uint64_t limit = expected_ ? expected_ + message_padding : first_capacity;
        const std::uint64_t wanted =
            std::min<std::uint64_t>(limit, std::max<std::uint64_t>({needed, 2 * partial_.capacity(), first_capacity}));
        try {
            partial_.reserve(std::max<std::size_t>(needed, static_cast<std::size_t>(wanted)));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    partial_.insert(partial_.end(), data, data + n);
    return true;
}

bool control_stream_splitter::accept_length(std::uint64_t message_length)
{
    return message_length <= limits_.max_message_bytes;
}

void control_stream_splitter::discard()
{
    std::vector<std::uint8_t>().swap(partial_);
    expected_ = 0;
    broken_ = false;
}

e_intake_result control_stream_splitter::feed(std::span<std::uint8_t> data, const message_handler& handle)
{
    if (broken_) return e_intake_result::dropped;
    const auto fail = [this] {
        std::vector<std::uint8_t>().swap(partial_);
        expected_ = 0;
        broken_ = true;
        return e_intake_result::failed;
    };

    e_intake_result result = e_intake_result::ok;
    std::size_t pos = 0;
    const std::size_t n = data.size();
    while (pos < n) {
        if (partial_.empty()) {
            const std::size_t left = n - pos;
            if (left < message_header_size) {
                if (!append(data.data() + pos, left)) return fail();
                break;
            }
            const std::uint64_t m = read_message_header(data.subspan(pos))->message_length();
            if (!accept_length(m)) return fail();
            if (left < m) {
                expected_ = m;
                if (!append(data.data() + pos, left)) return fail();
                break;
            }
            result = worse(result, handle(data.subspan(pos, static_cast<std::size_t>(m))));
            pos += static_cast<std::size_t>(m);
            continue;
        }
        if (partial_.size() < message_header_size) {
            const std::size_t take = std::min(message_header_size - partial_.size(), n - pos);
            if (!append(data.data() + pos, take)) return fail();
            pos += take;
            if (partial_.size() < message_header_size) break;
            expected_ = read_message_header(partial_)->message_length();
            if (!accept_length(expected_)) return fail();
        }
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(expected_ - partial_.size(), n - pos));
        if (!append(data.data() + pos, take)) return fail();
        pos += take;
        if (partial_.size() == expected_) {
            result = worse(result, handle(partial_));
            partial_.clear();
            expected_ = 0;
            if (partial_.capacity() > kept_capacity) std::vector<std::uint8_t>().swap(partial_);
        }
    }
    return result;
}

}  // namespace Zurudezave::ZAV::Zivurav
