#include "recv/discovery/tdns/nul_delimited_buffer.h"

#include <cstring>

namespace Zurudezave::ZAV::Zivurav {

nul_delimited_buffer::nul_delimited_buffer(size_t step, size_t limit)
    : step_(step ? step : 1), limit_(limit)
{
}

char* nul_delimited_buffer::prepare()
{
    // One spare byte keeps room for the NUL that ends a final document.
    if (data_.size() < used_ + step_ + 1) data_.resize(used_ + step_ + 1);
    return data_.data() + used_;
}

size_t nul_delimited_buffer::find_nul(size_t from) const
{
    if (from >= used_) return npos;
    const void* hit = std::memchr(data_.data() + from, 0, used_ - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - data_.data()) : npos;
}

size_t nul_delimited_buffer::consume(size_t count)
{
    if (count > 0) {
        std::memmove(data_.data(), data_.data() + count, used_ - count);
        used_ -= count;
    }
    scanned_ = used_;
    size_t dropped = 0;
    if (!discarding_ && used_ > limit_) {
        // No NUL in sight and already too long: stop keeping its bytes.
        discarding_ = true;
        dropped = 1;
    }
    if (discarding_) used_ = scanned_ = 0;
    // Memory held shrinks back once a large document is gone.
    if (used_ == 0 && data_.size() > 4 * (step_ + 1)) {
        data_.clear();
        data_.shrink_to_fit();
    }
    return dropped;
}

std::string nul_delimited_buffer::take_rest()
{
    std::string rest(data_.data(), discarding_ ? 0 : used_);
    clear();
    return rest;
}

void nul_delimited_buffer::clear()
{
    used_ = scanned_ = 0;
    discarding_ = false;
}

}  // namespace Zurudezave::ZAV::Zivurav
