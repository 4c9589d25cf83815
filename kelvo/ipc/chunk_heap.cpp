#include "kelvo/ipc/chunk_heap.h"

#include "kelvo/ipc/steps.h"

#include <algorithm>
#include <bit>

namespace Kelvo::Zuzuzerodured3::implementation {

namespace {

// The smallest chunk alloc makes: header, one payload step and the tag.
constexpr uint32_t smallest_chunk = 16;

}  // namespace

int size_class(uint32_t s)
{
    for (int k = 0; k <= 20; ++k)
        if ((uint64_t(1) << (k + 2)) > s) return k;
    return 21;
}

uint32_t chunk_words_for(uint64_t a)
{
    const uint64_t need = 8 * ((a + 35) / 32) + 8;
    return need > block_words - first_chunk ? 0 : uint32_t(need);
}

uint32_t chunk_map_words(uint32_t total)
{
    return (total / 8 + 31) / 32;
}

uint32_t chunk_map_chunk_words(uint32_t total)
{
    return (8 + chunk_map_words(total) + 1 + 7) / 8 * 8;
}

chunk_heap::chunk_heap(uint32_t* words, uint32_t total, uint32_t* map)
    : w_(words), total_(total), map_(nullptr), map_from_(total)
{
    // Only a map that lies inside the block, in a chunk of its own, is used.
    if (map && map >= words + first_chunk + 8 && map + chunk_map_words(total) <= words + total) {
        map_ = map;
        map_from_ = uint32_t(map - words) - 8;
    }
}

void chunk_heap::format(bool publish)
{
    for (int k = 0; k < size_classes; ++k) w_[2 + k] = 0;
    damaged_ = false;
    insert(first_chunk, total_ - first_chunk);
    // Last: a block whose total is written is set up, for every process.
    if (publish) __atomic_store_n(&w_[1], total_, __ATOMIC_RELEASE);
}

bool chunk_heap::chunk_ok(uint32_t i) const
{
    if (!index_ok(i)) return false;
    const uint32_t s = w_[i + 2];
    return s >= smallest_chunk && s % 8 == 0 && s <= total_ - i && w_[i + s - 1] == s;
}

bool chunk_heap::handed_out(uint32_t i) const
{
    return map_ ? marked(i) : walk_finds(i);
}

bool chunk_heap::bit(uint32_t i) const
{
    const uint32_t u = i / 8;
    return (__atomic_load_n(&map_[u / 32], __ATOMIC_ACQUIRE) >> (u % 32) & 1) != 0;
}

bool chunk_heap::marked(uint32_t i) const
{
    if (!map_ || !index_ok(i) || i >= map_from_ || !bit(i)) return false;
    // The bit alone would do; the chunk's words agreeing guards against a map
    // that was scribbled on.
    const auto word = [this](uint32_t k) { return __atomic_load_n(&w_[k], __ATOMIC_RELAXED); };
    const uint32_t s = word(i + 2);
    return word(i) == 0 && word(i + 1) == 0 && s >= smallest_chunk && s % 8 == 0 && s <= map_from_ - i &&
           word(i + s - 1) == s;
}

void chunk_heap::map_chunk(uint32_t i, uint32_t s, bool handed)
{
    if (!map_ || i >= map_from_) return;
    const uint32_t first = i / 8, end = uint32_t(std::min<uint64_t>((uint64_t(i) + s) / 8, map_from_ / 8));
    for (uint32_t u = first; u < end;) {
        const uint32_t bit = u % 32, n = std::min(32 - bit, end - u);
        const uint32_t mask = n == 32 ? ~0u : ((1u << n) - 1) << bit;
        const uint32_t set = handed && u == first ? 1u << bit : 0;
        // Only the block lock's holder writes the map, so a load and a store
        // will do; bits outside the chunk are other chunks' and stay.
        uint32_t* word = &map_[u / 32];
        const uint32_t kept = mask == ~0u ? 0 : __atomic_load_n(word, __ATOMIC_RELAXED) & ~mask;
        __atomic_store_n(word, kept | set, __ATOMIC_RELEASE);
        u += n;
    }
}

void chunk_heap::rebuild_map()
{
    if (!map_) return;
    // A mark stays only where a chunk handed out starts: one that a change
    // cut short never got its mark, and marks anywhere else are stray. Each
    // word of the map is stored once, with its final value (read before it
    // is stored), so that a reference checked meanwhile never sees a live
    // chunk's bit cleared.
    uint32_t at = 0, bits = 0;
    const auto store_up_to = [&](uint32_t word) {
        for (; at < word; ++at, bits = 0) __atomic_store_n(&map_[at], bits, __ATOMIC_RELEASE);
    };
    for (uint32_t i = first_chunk; i < map_from_; i += w_[i + 2]) {
        if (w_[i + 1] != 0 || !bit(i)) continue;
        store_up_to(i / 8 / 32);
        bits |= 1u << (i / 8 % 32);
    }
    store_up_to(chunk_map_words(total_));
}

bool chunk_heap::walk_finds(uint32_t i) const
{
    if (!chunk_ok(i) || w_[i] != 0 || w_[i + 1] != 0) return false;
    // From the first chunk each size word leads to the next chunk, and from
    // the block's end each end tag to the chunk before: both start from words
    // no payload covers, so only the real chunks are reached on the way.
    if (i - first_chunk <= total_ - i) {
        uint32_t k = first_chunk;
        while (k < i) {
            if (!chunk_ok(k)) return false;
            k += w_[k + 2];
        }
        return k == i;
    }
    uint32_t k = total_;
    while (k > i) {
        const uint32_t s = w_[k - 1];
        if (s < smallest_chunk || s > k - first_chunk || !chunk_ok(k - s)) return false;
        k -= s;
    }
    return k == i;
}

bool chunk_heap::unlink(uint32_t i)
{
    const uint32_t next = w_[i];
    const uint32_t back = w_[i + 1];
    // The word that points here, a list head or the previous chunk, must
    // point here indeed.
    const bool back_ok = ((back >= 2 && back < 2 + size_classes) || index_ok(back)) && w_[back] == i;
    const bool next_ok = next == 0 || (index_ok(next) && w_[next + 1] == i);
    if (!back_ok || !next_ok) {
        damaged_ = true;
        return false;
    }
    w_[back] = next;
    if (next) w_[next + 1] = back;
    w_[i] = 0;
    w_[i + 1] = 0;
    return true;
}

bool chunk_heap::insert(uint32_t i, uint32_t s)
{
    const uint32_t head = 2 + uint32_t(size_class(s));
    uint32_t link = head;
    uint32_t cur = w_[head];
    // A list cannot hold more chunks than the block: a longer walk is a loop.
    for (uint32_t steps = 0; cur != 0; ++steps) {
        if (!chunk_ok(cur) || steps > total_ / smallest_chunk) {
            damaged_ = true;
            return false;
        }
        if (w_[cur + 2] >= s) break;
        link = cur;
        cur = w_[cur];
    }
    // The size word first: from it on, the walk along the block steps over
    // whatever the chunk now covers.
    w_[i + 2] = s;
    ipc_steps::at("insert-sized");
    w_[i + s - 1] = s;
    w_[i] = cur;
    w_[i + 1] = link;
    w_[link] = i;
    if (cur) w_[cur + 1] = i;
    return true;
}

uint32_t chunk_heap::alloc(uint64_t a, bool mark)
{
    const uint32_t need = chunk_words_for(a);
    if (need == 0 || need > total_ - first_chunk) return 0;
    for (int k = size_class(need); k < size_classes; ++k) {
        uint32_t cur = w_[2 + k];
        for (uint32_t steps = 0; cur != 0; ++steps) {
            if (!chunk_ok(cur) || w_[cur + 1] == 0 || steps > total_ / smallest_chunk) {
                damaged_ = true;
                return 0;
            }
            const uint32_t s = w_[cur + 2];
            if (s >= need) {
                // Unlinked, the chunk reads as handed out but is not marked:
                // half made, for a repair, until the mark goes on last.
                if (!unlink(cur)) return 0;
                ipc_steps::at("alloc-unlinked");
                if (s > need + 32) {
                    // The rest is whole before the chunk's size word, the
                    // one store that splits, moves the walk onto it.
                    if (!insert(cur + need, s - need)) return 0;
                    ipc_steps::at("alloc-rest-inserted");
                    w_[cur + 2] = need;
                    w_[cur + need - 1] = need;
                }
                for (uint32_t k = 3; k < 8; ++k) w_[cur + k] = 0;
                if (mark) map_chunk(cur, w_[cur + 2], true);
                return cur + 8;
            }
            cur = w_[cur];
        }
    }
    return 0;
}

uint32_t chunk_heap::carve_tail(uint32_t s, uint32_t end, bool zeroed)
{
    if (end == 0) end = total_;
    if (end > total_ || end % 8 != 0 || s < smallest_chunk || s % 8 != 0 || s > end - first_chunk) return 0;
    const uint32_t last = w_[end - 1];
    if (last < s || last > end - first_chunk) return 0;
    const uint32_t i = end - last;
    if (!chunk_ok(i) || w_[i + 1] == 0 || (last != s && last - s < smallest_chunk)) return 0;
    if (!unlink(i)) return 0;
    if (last != s && !insert(i, last - s)) return 0;
    const uint32_t t = end - s;
    // Inside a freshly formatted block the free chunk's words are zero but
    // for its tags, which unlink and the two below overwrite.
    if (!zeroed)
        for (uint32_t k = 0; k < s; ++k) w_[t + k] = 0;
    w_[t + 2] = s;
    w_[t + s - 1] = s;
    return t;
}

bool chunk_heap::free(uint32_t payload)
{
    if (payload < 8) return false;
    uint32_t i = payload - 8;
    // Only a whole allocated chunk is freed: a free one would be freed twice.
    if (!chunk_ok(i) || w_[i + 1] != 0 || w_[i] != 0) return false;
    uint32_t s = w_[i + 2];
    // Unmarked first: from here on a reference to it is refused, and a
    // repair frees it, with whatever neighbour was unlinked for the merge.
    map_chunk(i, s, false);
    ipc_steps::at("free-unmarked");
    const uint32_t next = i + s;
    if (next < total_ && chunk_ok(next) && w_[next + 1] != 0) {
        if (!unlink(next)) return false;
        ipc_steps::at("free-next-unlinked");
        s += w_[next + 2];
    }
    if (i > first_chunk) {
        const uint32_t before = w_[i - 1];
        if (before >= smallest_chunk && before <= i - first_chunk) {
            const uint32_t prev = i - before;
            if (chunk_ok(prev) && w_[prev + 2] == before && w_[prev + 1] != 0) {
                if (!unlink(prev)) return false;
                ipc_steps::at("free-prev-unlinked");
                i = prev;
                s += before;
            }
        }
    }
    return insert(i, s);
}

bool chunk_heap::rebuild()
{
    // The size words must lead through the whole block; end tags may be
    // half written by the change that was cut short, and are written anew.
    for (uint32_t i = first_chunk; i < total_;) {
        const uint32_t s = w_[i + 2];
        if (s < smallest_chunk || s % 8 != 0 || s > total_ - i) {
            damaged_ = true;
            return false;
        }
        i += s;
    }
    // The map first, so that the chunks it leaves unmarked are known. Every
    // step of this repair leaves the size words leading through the block,
    // so a repairer that dies in turn leaves the next one the same work.
    rebuild_map();
    ipc_steps::at("rebuild-mapped");
    for (int k = 0; k < size_classes; ++k) w_[2 + k] = 0;
    damaged_ = false;
    // A chunk counts as free when its back link says so, or when the map
    // leaves unmarked what its words say is handed out; runs of free chunks
    // merge into one.
    uint32_t run = 0, run_size = 0;
    for (uint32_t i = first_chunk; i < total_;) {
        const uint32_t s = w_[i + 2];
        const bool is_free = w_[i + 1] != 0 || (map_ && i < map_from_ && !bit(i));
        if (is_free) {
            if (!run_size) run = i;
            run_size += s;
        } else {
            w_[i] = 0;
            w_[i + 1] = 0;
            w_[i + s - 1] = s;
        }
        if ((!is_free || i + s >= total_) && run_size) {
            insert(run, run_size);
            run_size = 0;
        }
        i += s;
    }
    return !damaged_;
}

chunk_heap::audit_info chunk_heap::audit() const
{
    audit_info a;
    bool tags = true, map_ok = true;
    uint32_t i = first_chunk;
    while (i < total_) {
        const uint32_t s = w_[i + 2];
        if (s < smallest_chunk || s % 8 != 0 || s > total_ - i) break;
        tags = tags && w_[i + s - 1] == s;
        if (w_[i + 1] != 0) {
            ++a.free_chunks;
            a.free_words += s;
            a.largest_free = std::max(a.largest_free, s);
            if (map_ && i < map_from_ && bit(i)) map_ok = false;
        } else if (i < map_from_) {
            ++a.handed_out;
            a.handed_out_words += s;
            if (map_ && !bit(i)) map_ok = false;
        }
        i += s;
    }
    a.tags_agree = tags && i == total_;
    uint32_t listed = 0;
    bool lists = a.tags_agree;
    for (int k = 0; lists && k < size_classes; ++k) {
        uint32_t link = 2 + uint32_t(k), cur = w_[link], last = 0;
        for (uint32_t steps = 0; lists && cur != 0; ++steps) {
            const uint32_t s = chunk_ok(cur) ? w_[cur + 2] : 0;
            lists = s != 0 && w_[cur + 1] == link && size_class(s) == k && s >= last && steps <= total_ / smallest_chunk;
            last = s;
            ++listed;
            link = cur;
            cur = w_[cur];
        }
    }
    a.lists_agree = lists && listed == a.free_chunks;
    if (map_) {
        uint32_t bits = 0;
        for (uint32_t k = 0; k < chunk_map_words(total_); ++k) bits += uint32_t(std::popcount(map_[k]));
        map_ok = map_ok && bits == a.handed_out;
    }
    a.map_agrees = map_ok;
    return a;
}

}  // namespace Kelvo::Zuzuzerodured3::implementation
