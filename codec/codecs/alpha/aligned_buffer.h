#pragma once
// A byte buffer on a 16-byte boundary that grows when asked and is reused,
// for the pictures a decoder keeps between its steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace Zurudezave::ZAV::Codecs::details {

class aligned_buffer {
public:
    static constexpr std::size_t alignment = 16;

    // Makes room for at least `bytes` bytes (contents not kept when it
    // grows); false, with the buffer left as it was, when the memory cannot
    // be had.
    bool reserve(std::size_t bytes)
    {
        if (bytes <= size_) return true;
        if (bytes > SIZE_MAX - alignment) return false;
        const std::size_t rounded = (bytes + alignment - 1) & ~(alignment - 1);
        auto* memory = static_cast<std::uint8_t*>(std::aligned_alloc(alignment, rounded));
        if (!memory) return false;
        data_.reset(memory);
        size_ = rounded;
        return true;
    }

    std::uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }

private:
    struct release {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, release> data_;
    std::size_t size_ = 0;
};

}  // namespace Zurudezave::ZAV::Codecs::details
