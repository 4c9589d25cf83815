#pragma once
// An outgoing socket message: shared byte buffers in sending order and, built
// once on demand, the gather array that sendmsg takes.
#include "runtime/io/buffer.h"

#include <sys/uio.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

class msg {
public:
    // A new empty message.
    static std::shared_ptr<msg> make();

    msg() = default;
    virtual ~msg();
    msg(const msg&) = delete;
    msg& operator=(const msg&) = delete;

    // Builds the gather array (one entry per buffer, full 64-bit lengths)
    // unless it exists, then prepares the chained messages. False when a
    // message in the chain has no buffers; those before it stay prepared.
    bool prepare();

    // The sum of the buffers' sizes.
    uint64_t total_size() const;

    // Filled by the sender before prepare; pass gather and buffers.size() on.
    std::vector<std::shared_ptr<buffer>> buffers;
    std::unique_ptr<iovec[]> gather;
    std::shared_ptr<msg> next;
};

}  // namespace Zurudezave::ZAV::Zivurav
