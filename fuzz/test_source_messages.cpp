// What a receiver sends the test source: any bytes, cut into reads at any
// place, split into messages under the source's bound, descrambled, and their
// texts read as the source reads them. Nothing crashes, the source never
// holds more than one bounded message, and every attribute it reads lies in
// the text.
#include "tools/zav-test-source/wire_message.h"
#include "tools/zav-test-source/xml_element.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace Zurudezave::ZAV::TestSource;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    constexpr std::size_t max_message = 16 * 1024;
    message_splitter splitter(max_message);
    // The first byte picks the read size, so that messages split anywhere.
    const std::size_t chunk = std::size_t(data[0] % 97) + 1;
    std::vector<std::uint8_t> message;
    for (std::size_t at = 1; at < size;) {
        const std::size_t n = std::min(chunk, size - at);
        if (!splitter.append(data + at, n)) return 0;
        at += n;
        if (splitter.held() > max_message + message_header_size + chunk) std::abort();
        while (splitter.next(message)) {
            if (message.size() < message_header_size) std::abort();
            descramble_message(message.data(), message.size());
            const message_header h = read_message_header(message.data());
            if (message_header_size + h.total() != message.size()) std::abort();
            const auto* payload = reinterpret_cast<const char*>(message.data() + message_header_size +
                                                                h.kind_header_length);
            const std::string_view text(payload, h.payload_length);
            if (const auto element = read_first_element(text)) {
                if (element->name.size() > text.size()) std::abort();
                for (const auto& [key, value] : element->attributes)
                    if (key.size() > text.size() || value.size() > text.size()) std::abort();
                (void)attribute_is_true(element->attribute("video").value_or(""));
            }
        }
    }
    return 0;
}
