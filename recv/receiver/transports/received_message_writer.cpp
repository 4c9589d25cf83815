/*
 * Carries one message at a time from a transport into a pooled buffer and on to the connection's
 * queue. With a known size the calls run begin, append, end; otherwise begin_gather, gather,
 * end_gather read the size from the message's header and then share append and end. Both ways use
 * the same record and counters, and a message is queued only once no announced byte is
 * outstanding.
 */
#include "recv/receiver/transports/received_message_writer.h"

#include "runtime/log/debug_sink.h"

#include <algorithm>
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

void received_message_writer::log_first_message()
{
    // The exchange lets one caller through per writer, so a message offered by gathering and again
    // through begin writes one line.
    if (!first_message_seen_.exchange(true)) debug_output(via_format_, connection_.source_name(), via_detail_);
}

bool received_message_writer::begin(std::uint64_t size)
{
    log_first_message();
    // A begin without an end before it: the old message is lost.
    if (record_.buf) give_back();
    // Checked before the slack is added in 32 bits: a size of 4,294,967,264 plus 32 would wrap to
    // 0.
    if (size > UINT32_MAX - slack_bytes) return false;
    filled_ = 0;
    announced_ = static_cast<std::uint32_t>(size);
    if (!connection_.allocate_received_buffer(record_, source_type_, announced_ + slack_bytes)) {
        // A refused allocation still sets the source type, so the record is reset whole.
        record_.init();
        announced_ = 0;
        return false;
    }
    return true;
}

void received_message_writer::tell_when_due()
{
    // A message of 300,000 bytes is first reported when 37,856 are in, leaving 262,144; one no
    // longer than that is reported from its first append.
    if (announced_ <= received_buffer_queue::due_bytes) connection_.message_due(record_.buf, filled_);
}

std::uint64_t received_message_writer::append(const void* data, std::uint64_t count)
{
    if (!record_.buf) return 0;
    const std::uint64_t n = count < announced_ ? count : announced_;
    if (n == 0) return 0;
    std::memcpy(record_.buf + filled_, data, n);
    filled_ += n;
    announced_ -= static_cast<std::uint32_t>(n);
    tell_when_due();
    return n;
}

bool received_message_writer::begin_gather()
{
    log_first_message();
    if (record_.buf) give_back();
    header_have_ = 0;
    gather_failed_ = false;
    return true;
}

std::uint64_t received_message_writer::gather(const void* data, std::uint64_t count)
{
    // Bytes of a message that cannot be gathered are taken and forgotten;
    // the transport offers the whole message again.
    if (gather_failed_) return count;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint64_t used = 0;
    if (!record_.buf) {
        // The header may arrive in pieces, so it collects in header_ until all 12 bytes are there;
        // no buffer is taken before that.
        const std::uint64_t take = std::min<std::uint64_t>(sizeof header_ - header_have_, count);
        std::memcpy(header_ + header_have_, bytes, take);
        header_have_ += static_cast<std::uint32_t>(take);
        used = take;
        if (header_have_ < sizeof header_) return used;
        const auto u16 = [this](std::size_t at) { return std::uint32_t(header_[at]) | std::uint32_t(header_[at + 1]) << 8; };
        const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
        // Header, kind header and payload; the kinds are video, audio,
        // metadata and chunk.
        const std::uint64_t length = sizeof header_ + std::uint64_t(u32(4)) + u32(8);
        // The sum is made in 64 bits, so two large lengths cannot wrap past the check. A kind
        // header of 57 and a payload of 299,931 give 300,000 bytes and a buffer of 300,032.
        if (u16(2) > 3 || length > UINT32_MAX - slack_bytes ||
            !connection_.allocate_received_buffer(record_, source_type_,
                                                  static_cast<std::uint32_t>(length) + slack_bytes)) {
            record_.init();
            gather_failed_ = true;
            return count;
        }
        std::memcpy(record_.buf, header_, sizeof header_);
        filled_ = sizeof header_;
        announced_ = static_cast<std::uint32_t>(length - sizeof header_);
    }
    const std::uint64_t rest = count - used;
    if (rest > announced_) {
        // More than the header announced: not one message.
        give_back();
        gather_failed_ = true;
        return count;
    }
    // The rest fits what is announced, so append takes it whole and the call reports count.
    return used + append(bytes + used, rest);
}

bool received_message_writer::end_gather(bool complete)
{
    // Worked out before the gathering state is reset below. A message shorter than its header has
    // no buffer here and so is not whole.
    const bool whole = complete && !gather_failed_ && record_.buf && announced_ == 0;
    gather_failed_ = false;
    header_have_ = 0;
    if (!whole) {
        give_back();
        return false;
    }
    end(true);
    return true;
}

void received_message_writer::end(bool complete)
{
    if (!record_.buf) return;
    if (!complete || announced_ != 0) {
        give_back();
        return;
    }
    // The filled length must be set before queueing, which hands the record over and empties it.
    record_.set_filled(static_cast<std::uint32_t>(filled_));
    if (unscrambled_allowed_) record_.unscrambled_allowed = 1;
    connection_.queue_received_buffer(record_, queue_wait_ms);
    record_.init();
    filled_ = 0;
}

}  // namespace Zurudezave::ZAV::Zivurav
