#pragma once
// Per-call scratch for tables and lines: 32-byte aligned regions carved from
// one block. Pictures up to about 2048 pixels wide fit the block on the
// calling thread's stack; wider ones take one heap block for the call, so no
// size of picture can exhaust a thread's stack.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace resampler {

constexpr size_t resample_stack_scratch_bytes = 40 * 1024;

inline size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }

class resample_scratch {
 public:
  explicit resample_scratch(size_t bytes) {
    if (bytes <= sizeof(stack_)) {
      base_ = stack_;
    } else {
      heap_.reset(new uint8_t[bytes + 32]);
      base_ = reinterpret_cast<uint8_t*>(round_up(reinterpret_cast<uintptr_t>(heap_.get()), 32));
    }
  }
  resample_scratch(const resample_scratch&) = delete;
  resample_scratch& operator=(const resample_scratch&) = delete;

  // The next region of `bytes` (rounded up to 32). The caller sizes the block
  // as the sum of the rounded regions it takes.
  uint8_t* take(size_t bytes) {
    uint8_t* p = base_ + used_;
    used_ += round_up(bytes, 32);
    return p;
  }

 private:
  alignas(32) uint8_t stack_[resample_stack_scratch_bytes];
  std::unique_ptr<uint8_t[]> heap_;
  uint8_t* base_ = nullptr;
  size_t used_ = 0;
};

}  // namespace resampler
