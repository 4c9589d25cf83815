#include "runtime/io/msg.h"

namespace Zurudezave::ZAV::Zivurav {

std::shared_ptr<msg> msg::make() { return std::shared_ptr<msg>(new msg); }

msg::~msg()
{
    gather.reset();
    next.reset();
    buffers.clear();
}

bool msg::prepare()
{
    // A chain is walked in a loop, so a long one needs no deep stack.
    for (msg* m = this;; m = m->next.get()) {
        if (m->gather) return true;
        if (m->buffers.empty()) return false;
        std::unique_ptr<iovec[]> entries(new iovec[m->buffers.size()]);
        for (size_t i = 0; i < m->buffers.size(); ++i) {
            entries[i].iov_base = m->buffers[i]->data();
            entries[i].iov_len = size_t(m->buffers[i]->size());
        }
        m->gather = std::move(entries);
        if (!m->next) return true;
    }
}

uint64_t msg::total_size() const
{
    uint64_t total = 0;
    for (const auto& b : buffers) total += b->size();
    return total;
}

}  // namespace Zurudezave::ZAV::Zivurav
