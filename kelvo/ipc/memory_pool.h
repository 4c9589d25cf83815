#pragma once
// Per-type pools of small fixed-size objects: a lock-free list of blocks that
// were handed out before. Memory once taken stays with the pool until it is
// destroyed. Each block carries a 16-byte link header of its own in front, so
// the list never touches what the user wrote into a block.
#include "kelvo/ipc/export.h"

#include <atomic>
#include <cstdint>

namespace Kelvo::Zuzuzerodured3 {

class KELVO_KC3_API memory_pool {
public:
    memory_pool(int block_size, const char* name);
    ~memory_pool();
    memory_pool(const memory_pool&) = delete;
    memory_pool& operator=(const memory_pool&) = delete;

    // At least the block size (and 16 bytes), 16-byte aligned; null when
    // memory runs out.
    void* malloc();
    void free(void* block);
    int block_size() const { return m_block_size; }
    const char* name() const { return m_name; }

private:
    struct link;
    // The list head: a block pointer in the low 48 bits and a change count
    // above, so that a block popped and pushed again meanwhile is noticed.
    std::atomic<uint64_t> m_head{0};
    int m_block_size;
    const char* m_name;
};

}  // namespace Kelvo::Zuzuzerodured3
