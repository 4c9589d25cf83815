#pragma once
// Memory that ends at a page the process may not touch: whatever reads one
// byte past the buffer faults at once.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace resampler_test {

class guarded_buffer {
 public:
  // At least `bytes` readable bytes directly before a PROT_NONE page.
  explicit guarded_buffer(size_t bytes) {
    page_ = size_t(sysconf(_SC_PAGESIZE));
    readable_ = (bytes + page_ - 1) / page_ * page_;
    void* p = mmap(nullptr, readable_ + page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(p);
    mprotect(base_ + readable_, page_, PROT_NONE);
  }
  ~guarded_buffer() {
    if (base_) munmap(base_, readable_ + page_);
  }
  guarded_buffer(const guarded_buffer&) = delete;
  guarded_buffer& operator=(const guarded_buffer&) = delete;

  bool ok() const { return base_ != nullptr; }
  // The first byte of the guard page.
  uint8_t* end() const { return base_ + readable_; }

 private:
  uint8_t* base_ = nullptr;
  size_t page_ = 0;
  size_t readable_ = 0;
};

}  // namespace resampler_test
