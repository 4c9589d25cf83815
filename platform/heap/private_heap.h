#pragma once
// A growable heap of its own, apart from the C heap. It exists only once
// created; destroying it gives back every block still in it. Allocation and
// release are serialised, so any number of threads may use it at once.
#include <atomic>
#include <cstddef>

namespace platform {

class private_heap {
public:
    private_heap() = default;
    ~private_heap();
    private_heap(const private_heap&) = delete;
    private_heap& operator=(const private_heap&) = delete;

    // Creates the heap; true when it exists afterwards. Not to be raced with
    // destroy(); a heap that exists already stays as it is.
    bool create();
    bool created() const;

    // A block of size bytes aligned to 16; null when the heap does not exist
    // or cannot supply it.
    void* allocate(std::size_t size);
    // Gives a block of this heap back; null is ignored.
    void free(void* block);
    // Releases the heap and every block still in it.
    void destroy();

    // Blocks handed out and not yet given back.
    std::size_t blocks_in_use() const;

private:
    struct state;
    std::atomic<state*> state_{nullptr};
};

}  // namespace platform
