// The receiver's message intake: control-stream bytes in reads of any size,
// transport messages, interruptions and disconnects, through the splitter,
// the header checks, descrambling and chunk reassembly. The input is a list
// of commands: a byte c, then
//   c < 0xE0: a control-stream read of c + 1 bytes;
//   0xE0 to 0xE7: a transport message, 2 bytes of length (little-endian)
//     and the message; source type 2 + (c & 3), accept-unscrambled c & 4;
//   0xF0: the control stream is interrupted; 0xF1: disconnect.
// Every message handed on is read whole, and the intake's bounds are checked
// after each command.
#include "recv/receiver/intake/message_intake.h"
#include "recv/receiver/intake/message_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Zurudezave::ZAV::Zivurav;

namespace {

// Small bounds, so that short inputs reach them; the intake scales them.
constexpr intake_limits limits{48u << 10, 96u << 10};

struct reading_handlers final : intake_handlers {
    unsigned sum = 0;
    void touch(const message_view& m)
    {
        if (m.bytes.size() != m.header.message_length()) std::abort();
        for (auto b : m.kind_header) sum += b;
        for (auto b : m.payload) sum += b;
    }
    void video(message_view& m, bool) override { touch(m); }
    void audio(message_view& m) override { touch(m); }
    void metadata(message_view& m) override
    {
        touch(m);
        const std::string text = terminated_copy(m.payload);
        if (text.size() > m.payload.size()) std::abort();
        sum += static_cast<unsigned>(bounded_text(m.kind_header).size());
    }
    void keep_first_transport(e_message_kind kind, e_source_type) override
    {
        if (kind != e_message_kind::video && kind != e_message_kind::audio) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> input(data, data + size);
    reading_handlers handlers;
    message_intake intake(handlers, "fuzz", limits);
    std::size_t at = 0;
    while (at < input.size()) {
        const std::uint8_t c = input[at++];
        if (c < 0xE0) {
            const std::size_t n = std::min<std::size_t>(c + 1u, input.size() - at);
            intake.control_bytes(std::span(input).subspan(at, n));
            at += n;
        } else if (c <= 0xE7) {
            if (input.size() - at < 2) break;
            const std::size_t length = input[at] | (std::size_t{input[at + 1]} << 8);
            at += 2;
            const std::size_t n = std::min(length, input.size() - at);
            intake.transport_message(std::span(input).subspan(at, n), static_cast<e_source_type>(2 + (c & 3)),
                                     (c & 4) != 0);
            at += n;
        } else if (c == 0xF0) {
            intake.control_interrupted();
        } else if (c == 0xF1) {
            intake.reset();
        }
        if (intake.chunks().held_bytes() > limits.max_chunk_bytes) std::abort();
        if (intake.splitter().capacity() > limits.max_message_bytes + message_padding) std::abort();
    }
    return static_cast<int>(handlers.sum & 0);
}
