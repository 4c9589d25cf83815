#pragma once
// The chunk allocator of a memory block, working entirely in the block's
// shared words: size-segregated first fit over 22 classes with ascending
// lists and boundary tags. Another process may have died halfway through a
// change or scribbled on the words, so every index and size read from them is
// checked before use; what fails the checks is left alone and reported.
//
// Words: 0 lock, 1 total words, 2..23 list heads of classes 0..21, chunks
// from word 24. A chunk at word i of s words: i next free, i+1 back link
// (non-zero exactly when free), i+2 and i+s-1 the size, payload from i+8.
// Words i+3 to i+7 of a chunk that alloc hands out are zero.
//
// A block set up by this build also keeps a map of the chunks handed out:
// one bit per 32-byte step of the block, set exactly where a chunk that
// alloc handed out starts (chunk_holders.h says where the map lies). The
// map's words lie outside every payload, so no message's bytes can forge an
// entry, and a reference is checked against it in constant time instead of
// by following the tags from an end of the block.
#include <cstddef>
#include <cstdint>

namespace Kelvo::Zuzuzerodured3::implementation {

inline constexpr uint32_t block_words = 16777216;  // 64 MiB
inline constexpr uint32_t first_chunk = 24;
inline constexpr int size_classes = 22;

// The smallest k below 21 with 2^(k+2) > s, else 21.
int size_class(uint32_t s);
// Words a chunk for a payload of a bytes takes; 0 when no block could hold it.
uint32_t chunk_words_for(uint64_t a);
// Words of the map of a block of total words, and of the chunk holding it.
uint32_t chunk_map_words(uint32_t total);
uint32_t chunk_map_chunk_words(uint32_t total);

class chunk_heap {
public:
    // map, when given, is the block's map of handed-out chunks (inside the
    // block's words, in a chunk of its own): alloc, free and rebuild keep it,
    // and handed_out reads it. Chunks from the map's own chunk to the end of
    // the block are the block's own and never marked.
    chunk_heap(uint32_t* words, uint32_t total, uint32_t* map = nullptr);

    // Sets up an empty block: one free chunk over the rest and, last unless
    // publish is false (the caller then writes it once its own set-up is
    // done), the total words, which say that the block is set up.
    void format(bool publish = true);
    // Payload word index of a new chunk for a bytes, 0 when none fits or the
    // lists are damaged (then damaged() is true). Unless mark is false the
    // chunk is marked in the map; otherwise the caller writes what it must
    // into the chunk first and marks it then.
    uint32_t alloc(uint64_t a, bool mark = true);
    void mark(uint32_t i) { map_chunk(i, w_[i + 2], true); }
    // Frees the chunk of a payload word index; false (nothing changed) when
    // the chunk's words do not check out.
    bool free(uint32_t payload);
    // Rebuilds the end tags, the free lists and the map from the size words
    // after a holder died mid-change, freeing what it left half made or half
    // freed (see above); false when the size words do not lead through the
    // block (the block must be withdrawn).
    bool rebuild();

    // What a walk along the block finds, and whether the lists and the map
    // agree with it: for tests and checks of a block's health.
    struct audit_info {
        bool tags_agree = false;   // sizes lead through the block and every end tag agrees
        bool lists_agree = false;  // the lists hold exactly the free chunks, each in its class, ascending
        bool map_agrees = false;   // marks exactly at the chunks handed out (true without a map)
        uint32_t free_words = 0, largest_free = 0, free_chunks = 0;
        uint32_t handed_out = 0, handed_out_words = 0;  // below the block's own chunks
    };
    audit_info audit() const;
    // Hands out the last s words before word end (the end of the block when
    // 0) as an allocated chunk, cut from the free chunk that ends there; its
    // word index, or 0. The chunk is zeroed and not marked in the map. Where
    // the block was just formatted in memory that was all zeros, zeroed says
    // so: only the chunk's tags are written then, so that words no message
    // uses yet take no memory.
    uint32_t carve_tail(uint32_t s, uint32_t end = 0, bool zeroed = false);
    // A chunk whose size word and end tag agree, inside the block.
    bool chunk_ok(uint32_t i) const;
    // Whether an allocated chunk starts at word i: the words at i alone prove
    // nothing, since a payload can hold anything, tags included. With a map,
    // its bit says so (see marked); without one, the boundary tags followed
    // from the nearer end of the block, under the block lock (the tags then
    // hold still).
    bool handed_out(uint32_t i) const;
    // Whether the map marks a chunk handed out at word i whose own words
    // still say so; false without a map. Needs no lock: the bit of a chunk
    // changes only when the chunk is handed out or freed, so a reference
    // that holds a count on its chunk is never refused, and every word is
    // read atomically.
    bool marked(uint32_t i) const;
    bool has_map() const { return map_ != nullptr; }
    bool chunk_free_at(uint32_t i) const { return w_[i + 1] != 0; }
    bool damaged() const { return damaged_; }

private:
    bool index_ok(uint32_t i) const { return i >= first_chunk && i < total_ && i % 8 == 0; }
    bool bit(uint32_t i) const;
    bool unlink(uint32_t i);
    bool insert(uint32_t i, uint32_t s);
    bool walk_finds(uint32_t i) const;
    // Marks the chunk of s words at i as handed out, or clears its mark; both
    // clear every other bit the chunk covers, so stale bits do not outlive a
    // reuse of their words.
    void map_chunk(uint32_t i, uint32_t s, bool handed);
    void rebuild_map();

    uint32_t* w_;
    uint32_t total_;
    uint32_t* map_;
    uint32_t map_from_;  // the word index of the map's own chunk
    bool damaged_ = false;
};

}  // namespace Kelvo::Zuzuzerodured3::implementation
