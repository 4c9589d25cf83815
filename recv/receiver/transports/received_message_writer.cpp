#include "recv/receiver/transports/received_message_writer.h"

#include "recv/runtime/log/debug_sink.h"

#include <cstring>

namespace Zurudezave::ZAV::Zivurav {

received_message_writer::received_message_writer(received_buffer_queue& connection, e_source_type source_type,
                                                 bool unscrambled_allowed, const wchar_t* via_format,
                                                 const char* via_detail)
    : connection_(connection),
      source_type_(source_type),
      unscrambled_allowed_(unscrambled_allowed),
      via_format_(via_format),
      via_detail_(via_detail)
{
}

received_message_writer::~received_message_writer() { give_back(); }

void received_message_writer::give_back()
{
    if (record_.buf) connection_.return_buffer(record_);
    record_.init();
    filled_ = 0;
    announced_ = 0;
}

bool received_message_writer::begin(std::uint64_t size)
{
    if (!first_message_seen_.exchange(true)) debug_output(via_format_, connection_.source_name(), via_detail_);
    // A begin without an end before it: the old message is lost.
    if (record_.buf) give_back();
    if (size > UINT32_MAX - slack_bytes) return false;
    filled_ = 0;
    announced_ = static_cast<std::uint32_t>(size);
    if (!connection_.allocate_received_buffer(record_, source_type_, announced_ + slack_bytes)) {
        record_.init();
        announced_ = 0;
        return false;
    }
    return true;
}

std::uint64_t received_message_writer::append(const void* data, std::uint64_t count)
{
    if (!record_.buf) return 0;
    const std::uint64_t n = count < announced_ ? count : announced_;
    if (n == 0) return 0;
    std::memcpy(record_.buf + filled_, data, n);
    filled_ += n;
    announced_ -= static_cast<std::uint32_t>(n);
    return n;
}

void received_message_writer::end(bool complete)
{
    if (!record_.buf) return;
    if (!complete || announced_ != 0) {
        give_back();
        return;
    }
    record_.set_filled(static_cast<std::uint32_t>(filled_));
    if (unscrambled_allowed_) record_.unscrambled_allowed = 1;
    connection_.queue_received_buffer(record_, queue_wait_ms);
    record_.init();
    filled_ = 0;
}

}  // namespace Zurudezave::ZAV::Zivurav
