#pragma once
// Cuts the control connection's byte stream into messages by their 12-byte
// headers, wherever the receive buffers happen to end. A message that lies
// wholly inside one buffer is handed on in place; one that spans buffers is
// put together in the splitter's own buffer, which grows with the bytes that
// arrived and never holds more than one message of the bound.
#include "recv/receiver/intake/intake_limits.h"
#include "recv/receiver/intake/intake_result.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

class control_stream_splitter {
public:
    // Gets each whole message, header first; the bytes are writable.
    using message_handler = std::function<e_intake_result(std::span<std::uint8_t> message)>;

    explicit control_stream_splitter(intake_limits limits = {}) : limits_(limits) {}

    // Feeds the next bytes of the stream. A header that announces a message
    // past the bound fails the stream: the result is failed, the partial
    // message is discarded, and every later byte is ignored until discard()
    // (the control stream ends) starts a new stream. Otherwise the worst of
    // the handler's results.
    e_intake_result feed(std::span<std::uint8_t> data, const message_handler& handle);

    // The stream was interrupted: forgets the partial message and frees the
    // buffer.
    void discard();

    // Bytes of the partial message waiting for the rest.
    std::size_t partial_size() const noexcept { return partial_.size(); }
    std::size_t capacity() const noexcept { return partial_.capacity(); }
    bool broken() const noexcept { return broken_; }

private:
    bool append(const std::uint8_t* data, std::size_t n);
    bool accept_length(std::uint64_t message_length);

    intake_limits limits_;
    std::vector<std::uint8_t> partial_;
    std::uint64_t expected_ = 0;  // length of the partial message once its header is in
    bool broken_ = false;
};

}  // namespace Zurudezave::ZAV::Zivurav
