#pragma once
// An owned, zeroed byte buffer on a 16-byte boundary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

namespace vantrel {

class aligned_buffer {
public:
    aligned_buffer() = default;
    aligned_buffer(const aligned_buffer&) = delete;
    aligned_buffer& operator=(const aligned_buffer&) = delete;
    ~aligned_buffer() { reset(); }

    // False when the memory cannot be had; the buffer is then empty.
    bool allocate(std::size_t bytes)
    {
        reset();
        if (bytes == 0) return true;
        void* p = std::aligned_alloc(16, (bytes + 15) / 16 * 16);
        if (!p) return false;
        std::memset(p, 0, bytes);
        data_ = static_cast<std::uint8_t*>(p);
        size_ = bytes;
        return true;
    }
    void reset()
    {
        std::free(data_);
        data_ = nullptr;
        size_ = 0;
    }
    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::span<std::uint8_t> span() const { return {data_, size_}; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace vantrel
