/*
 * Replaces the global allocation operators so that tests can measure requested heap bytes and make
 * large allocations fail. Every form goes through counted_new and counted_delete, which have to
 * stay paired because the pointer handed out lies past a hidden size header. The totals leave out
 * those headers and direct malloc calls.
 */
#include "recv/discovery/mdns/tests/heap_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> live_bytes{0};
std::atomic<long long> peak_bytes{0};
// Requests of at least this many bytes fail; 0 turns this off.
std::atomic<std::size_t> failing_from{0};

// Each block carries its size in front, aligned for any type.
constexpr std::size_t header = alignof(std::max_align_t);

void* counted_new(std::size_t n)
{
    const std::size_t fail = failing_from.load(std::memory_order_relaxed);
    // Thrown before the counters are touched, so a forced failure leaves them unchanged.
    if (fail != 0 && n >= fail) throw std::bad_alloc();
    auto* p = static_cast<unsigned char*>(std::malloc(n + header));
    if (!p) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(p) = n;
    const long long now = live_bytes.fetch_add((long long)n, std::memory_order_relaxed) + (long long)n;
    long long seen = peak_bytes.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this thread stores its value or
    // another has recorded one at least as high.
    while (now > seen && !peak_bytes.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    return p + header;
}

void counted_delete(void* q) noexcept
{
    if (!q) return;
    // Steps back to the address malloc returned, where the size is stored.
    auto* p = static_cast<unsigned char*>(q) - header;
    live_bytes.fetch_sub((long long)*reinterpret_cast<std::size_t*>(p), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

namespace heap_counter {

long long live() { return live_bytes.load(); }
long long peak() { return peak_bytes.load(); }
// Restarts from the current level: with 1000 bytes live, allocating and freeing 500 then gives a
// peak of 1500.
void reset_peak() { peak_bytes.store(live_bytes.load()); }
void fail_from(std::size_t bytes) { failing_from.store(bytes); }

}  // namespace heap_counter

void* operator new(std::size_t n) { return counted_new(n); }
void* operator new[](std::size_t n) { return counted_new(n); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
// The size argument is ignored; the header already holds it.
void operator delete(void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_delete(p); }
// The no-throw forms too: a sanitizer's own would not pair with ours.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return counted_new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_delete(p); }
