#include "kelvo/ipc/chunk_heap.h"
#include "kelvo/ipc/chunk_holders.h"
#include "kelvo/ipc/message.h"
#include "kelvo/ipc/steps.h"

#include "kc3_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <random>
#include <vector>

using namespace Kelvo::Zuzuzerodured3::implementation;

namespace {

// A whole block's words, zeroed lazily by the kernel.
struct block_words_fixture : ::testing::Test {
    std::unique_ptr<uint32_t, decltype(&std::free)> words{
        static_cast<uint32_t*>(std::calloc(block_words, 4)), &std::free};
    uint32_t* w = words.get();
    chunk_heap heap{w, block_words};
    void SetUp() override { heap.format(); }
};

}  // namespace

TEST(kc3_chunk_sizes, allocation_size_and_classes)
{
    const unsigned sizes[][2] = {{0, 32}, {1, 64}, {32, 64}, {33, 96}};
    for (const auto& s : sizes) EXPECT_EQ(message::allocation_size(s[0]), s[1]) << s[0];
    EXPECT_EQ(chunk_words_for(32), 24u) << "a message of no data takes 96 bytes";
    EXPECT_EQ(size_class(3), 0);
    EXPECT_EQ(size_class(4), 1);
    EXPECT_EQ(size_class(24), 3);
    EXPECT_EQ(size_class((1u << 22) - 1), 20);
    EXPECT_EQ(size_class(1u << 22), 21);
    EXPECT_EQ(chunk_words_for(uint64_t(block_words) * 4), 0u) << "larger than a block";
}

TEST_F(block_words_fixture, first_header_lies_at_128_and_freeing_all_gives_one_chunk)
{
    EXPECT_EQ(w[1], block_words);
    EXPECT_EQ(w[2 + 21], first_chunk);
    const uint32_t a = heap.alloc(32), b = heap.alloc(100), c = heap.alloc(5000);
    EXPECT_EQ(a * 4, 128u);
    EXPECT_EQ(b, a + 24);
    ASSERT_NE(c, 0u);
    EXPECT_TRUE(heap.free(b));
    EXPECT_FALSE(heap.free(b)) << "twice";
    EXPECT_TRUE(heap.free(a));
    EXPECT_TRUE(heap.free(c));
    for (int k = 0; k < 21; ++k) EXPECT_EQ(w[2 + k], 0u) << k;
    EXPECT_EQ(w[2 + 21], first_chunk);
    EXPECT_EQ(w[first_chunk + 2], block_words - 24);
    EXPECT_EQ(w[block_words - 1], block_words - 24);
    EXPECT_EQ(w[first_chunk], 0u);
}

TEST_F(block_words_fixture, whole_and_split_chunks)
{
    // Carve a free chunk of need + 32 and one of need + 40 words (need 24).
    const uint32_t x = heap.alloc(160);  // 56 words = 24 + 32
    const uint32_t keep1 = heap.alloc(32);
    const uint32_t y = heap.alloc(192);  // 64 words = 24 + 40
    const uint32_t keep2 = heap.alloc(32);
    ASSERT_TRUE(x && keep1 && y && keep2);
    ASSERT_EQ(w[x - 8 + 2], 56u);
    ASSERT_EQ(w[y - 8 + 2], 64u);
    heap.free(x);
    heap.free(y);
    const uint32_t whole = heap.alloc(32);
    EXPECT_EQ(whole, x) << "first fit in class order";
    EXPECT_EQ(w[whole - 8 + 2], 56u) << "need + 32 is handed out whole";
    const uint32_t split = heap.alloc(32);
    EXPECT_EQ(split, y);
    EXPECT_EQ(w[split - 8 + 2], 24u);
    const uint32_t rest = y - 8 + 24;
    EXPECT_EQ(w[rest + 2], 40u);
    EXPECT_NE(w[rest + 1], 0u) << "the rest is free";
}

TEST_F(block_words_fixture, frees_at_the_edges_and_damaged_words_are_refused)
{
    // Fill the block exactly: the first chunk and the last one.
    const uint32_t first = heap.alloc(32);
    const uint32_t last = heap.alloc(uint64_t(block_words - 24 - 24 - 8) * 4 - 4);
    ASSERT_TRUE(first && last);
    EXPECT_EQ(last - 8 + w[last - 8 + 2], block_words);
    EXPECT_TRUE(heap.free(first)) << "no previous chunk looked for";
    EXPECT_TRUE(heap.free(last)) << "nothing looked for past the end";
    EXPECT_EQ(w[first_chunk + 2], block_words - 24);

    const uint32_t m = heap.alloc(32);
    const uint32_t n = heap.alloc(32);
    w[m - 8 + 2] = 24 + 8;  // size word no longer matches the end tag
    EXPECT_FALSE(heap.free(m)) << "a chunk that fails is not freed";
    EXPECT_FALSE(heap.free(12)) << "inside the block header";
    EXPECT_FALSE(heap.free(n + 3)) << "not on a chunk";
    EXPECT_FALSE(heap.free(block_words + 100));
    w[m - 8 + 2] = 24;
    EXPECT_TRUE(heap.free(m));
    EXPECT_FALSE(heap.damaged());
}

TEST_F(block_words_fixture, rebuild_after_a_half_done_change_and_withdrawal_on_bad_tags)
{
    const uint32_t a = heap.alloc(32), b = heap.alloc(32), c = heap.alloc(32);
    heap.free(b);
    // A holder died after linking the list head away but before the chunk's
    // own words: the lists no longer match the tags.
    w[2 + 21] = 0;
    ASSERT_TRUE(heap.rebuild());
    const uint32_t again = heap.alloc(32);
    EXPECT_EQ(again, b) << "the free chunk is found from its tags";
    EXPECT_TRUE(heap.free(a) && heap.free(again) && heap.free(c));
    EXPECT_EQ(w[first_chunk + 2], block_words - 24);

    // An end tag that disagrees is what a change cut short leaves: written
    // anew from the size words. A size word that leads nowhere is damage.
    const uint32_t d = heap.alloc(32);
    w[d - 8 + 23] = 77;
    EXPECT_TRUE(heap.rebuild());
    EXPECT_TRUE(heap.audit().tags_agree);
    w[d - 8 + 2] = 77;
    EXPECT_FALSE(heap.rebuild());
    EXPECT_TRUE(heap.damaged());
}

TEST_F(block_words_fixture, a_looping_free_list_is_damage_not_a_hang)
{
    // Two free chunks of 32 words, apart, then made to point at each other.
    const uint32_t a = heap.alloc(64), b = heap.alloc(64), c = heap.alloc(64), d = heap.alloc(64);
    ASSERT_TRUE(a && b && c && d);
    heap.free(a);
    heap.free(c);
    const uint32_t ia = a - 8, ic = c - 8;
    w[2 + 4] = ia;
    w[ia] = ic;
    w[ia + 1] = 2 + 4;
    w[ic] = ia;
    w[ic + 1] = ia;
    EXPECT_EQ(heap.alloc(96), 0u) << "40 words: the walk meets only smaller chunks, for ever";
    EXPECT_TRUE(heap.damaged());
}

namespace {

// A whole block, set up as memory blocks are (its record and, before it, the
// map of handed-out chunks) when the parameter says so, else bare, as a block
// set up by an earlier build is checked: along the tags.
struct handed_out_fixture : block_words_fixture, ::testing::WithParamInterface<bool> {
    block_record record;
    chunk_heap checked{w, block_words};
    void SetUp() override
    {
        block_words_fixture::SetUp();
        if (!GetParam()) return;
        record = block_record::make(w, block_words);
        ASSERT_NE(record.chunk_map(), nullptr);
        checked = chunk_heap(w, block_words, record.chunk_map());
    }
};

}  // namespace

// Only chunks handed out count: the words of a payload may say anything, a
// forged chunk's tags included, and a freed chunk's header may lie intact
// inside free space.
TEST_P(handed_out_fixture, handed_out_chunks_are_the_only_ones_found)
{
    chunk_heap& heap = checked;
    const uint32_t a = heap.alloc(32), b = heap.alloc(100), c = heap.alloc(5000);
    const uint32_t e = heap.alloc(200), f = heap.alloc(200), g = heap.alloc(32);
    // A chunk past the block's middle, reached from the end by the walk.
    const uint32_t big = heap.alloc(40u << 20), d = heap.alloc(64);
    ASSERT_TRUE(a && b && c && e && f && g && big && d);
    ASSERT_GT(d, block_words / 2);
    ASSERT_TRUE(heap.free(b));
    // f's first words stay as they were, inside the free chunk e starts.
    ASSERT_TRUE(heap.free(e) && heap.free(f));
    ASSERT_EQ(w[e - 8 + 2], w[f - 8 + 2] * 2) << "merged";
    // Chunks forged in the payloads of c (near the start) and big (near the end).
    const auto forge = [&](uint32_t i) {
        w[i] = 0;
        w[i + 1] = 0;
        w[i + 2] = 16;
        w[i + 15] = 16;
        return i;
    };
    const uint32_t fake_low = forge(c + 64), fake_high = forge(d - 8 - 64);
    ASSERT_TRUE(heap.chunk_ok(fake_low) && heap.chunk_ok(fake_high)) << "each looks whole on its own";
    ASSERT_TRUE(w[f - 8] == 0 && w[f - 8 + 1] == 0 && w[f - 8 + 2] == 64) << "its first words look handed out";
    const uint32_t tail = d - 8 + w[d - 8 + 2];
    struct row {
        const char* what;
        uint32_t i;
        bool handed_out;
    } rows[] = {
        {"first chunk", a - 8, true},
        {"after a freed one", c - 8, true},
        {"the big one", big - 8, true},
        {"past the middle", d - 8, true},
        {"after a merged one", g - 8, true},
        {"freed", b - 8, false},
        {"freed into the free chunk before it", f - 8, false},
        {"the free rest of the block", tail, false},
        {"inside a payload", c + 8, false},
        {"forged near the start", fake_low, false},
        {"forged near the end", fake_high, false},
        {"not on a chunk boundary", a - 8 + 4, false},
        {"the block header", 0, false},
        {"past the end", block_words, false},
    };
    for (const auto& r : rows) EXPECT_EQ(heap.handed_out(r.i), r.handed_out) << r.what;
    if (GetParam()) {
        const uint32_t map_chunk = uint32_t(record.chunk_map() - w) - 8;
        EXPECT_FALSE(heap.handed_out(map_chunk)) << "the map's own chunk";
        EXPECT_FALSE(heap.handed_out(block_words - block_record_words)) << "the record";
        // A chunk freed and handed out again is found again.
        const uint32_t again = heap.alloc(100);
        EXPECT_EQ(again, b);
        EXPECT_TRUE(heap.handed_out(again - 8));
    }
}

INSTANTIATE_TEST_SUITE_P(map_and_walk, handed_out_fixture, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "with_map" : "along_the_tags"; });

// The map says what the walk along the tags says, through any sequence of
// allocations and frees, and a rebuild makes it right again whatever stray
// marks it held.
TEST(kc3_chunk_map, agrees_with_the_tags_and_is_rebuilt_from_them)
{
    constexpr uint32_t total = 1u << 16;
    std::vector<uint32_t> words(total);
    uint32_t* w = words.data();
    chunk_heap(w, total).format();
    const block_record record = block_record::make(w, total);
    ASSERT_NE(record.chunk_map(), nullptr);
    chunk_heap mapped(w, total, record.chunk_map()), walked(w, total);
    const uint32_t own = uint32_t(record.chunk_map() - w) - 8;
    const auto agree = [&](const char* when) {
        int found = 0;
        for (uint32_t i = 0; i < own; i += 8) {
            const bool m = mapped.handed_out(i);
            found += m;
            if (m != walked.handed_out(i)) {
                ADD_FAILURE() << when << ": word " << i << " map " << m;
                return;
            }
        }
        EXPECT_GT(found, 0) << when;
    };
    std::mt19937 random(56);
    std::vector<uint32_t> live;
    for (int step = 0; step < 3000; ++step) {
        if (live.empty() || random() % 3 != 0) {
            const uint32_t p = mapped.alloc(random() % 1500);
            if (!p) continue;
            // Payloads that look like chunks, as any message's bytes may.
            for (uint32_t k = p; k + 16 < p - 8 + w[p - 8 + 2]; k += 8) w[k + 2] = 16, w[k + 15] = 16;
            live.push_back(p);
        } else {
            const size_t k = random() % live.size();
            ASSERT_TRUE(mapped.free(live[k]));
            live.erase(live.begin() + std::ptrdiff_t(k));
        }
    }
    agree("after allocations and frees");
    // Stray marks, on free space and inside messages, are cleared.
    for (uint32_t k = 0; k < chunk_map_words(total); ++k) record.chunk_map()[k] |= uint32_t(random());
    ASSERT_TRUE(mapped.rebuild());
    agree("after a rebuild");
    EXPECT_TRUE(mapped.audit().map_agrees);
    for (uint32_t p : live) ASSERT_TRUE(mapped.free(p));
    for (uint32_t i = 0; i < own; i += 8) ASSERT_FALSE(mapped.handed_out(i)) << i;
}

namespace {

// Copies the block's words when a change reaches the chosen step: what a
// process that died there would leave.
struct step_snapshot {
    static inline const char* want = nullptr;
    static inline int hits = 0;
    static inline const std::vector<uint32_t>* words = nullptr;
    static inline std::vector<uint32_t> copy;
    static void hook(const char* step)
    {
        if (want && std::strcmp(step, want) == 0 && ++hits == 1) copy = *words;
    }
    static std::vector<uint32_t> at(const char* step, const std::vector<uint32_t>& w, const std::function<void()>& f)
    {
        want = step;
        hits = 0;
        words = &w;
        copy.clear();
        Kelvo::ipc_steps::set_hook(&hook);
        f();
        Kelvo::ipc_steps::set_hook(nullptr);
        want = nullptr;
        return std::move(copy);
    }
};

}  // namespace

// A process that dies at any step of an allocation, a free or the repair
// itself leaves words that the next locker's rebuild makes whole: tags that
// agree, lists that hold every chunk nobody holds, and the map marking
// exactly the chunks handed out; the chunk in flight is free again.
TEST(kc3_chunk_map, a_change_cut_short_at_any_step_is_made_whole_by_the_rebuild)
{
    constexpr uint32_t total = 1u << 16;
    struct change {
        const char* step;
        bool alloc;  // else the free of a chunk with free space on both sides
    };
    const change changes[] = {
        {"alloc-unlinked", true},      {"insert-sized", true},       {"alloc-rest-inserted", true},
        {"free-unmarked", false},      {"free-next-unlinked", false}, {"free-prev-unlinked", false},
        {"insert-sized", false},
    };
    for (const change& c : changes) {
        SCOPED_TRACE(std::string(c.step) + (c.alloc ? " in an allocation" : " in a free"));
        std::vector<uint32_t> words(total);
        chunk_heap(words.data(), total).format();
        const block_record record = block_record::make(words.data(), total);
        const ptrdiff_t map_at = record.chunk_map() - words.data();
        chunk_heap heap(words.data(), total, record.chunk_map());
        heap.alloc(100);
        const uint32_t b = heap.alloc(100), third = heap.alloc(100);
        ASSERT_TRUE(heap.free(b));
        const chunk_heap::audit_info before = heap.audit();
        std::vector<uint32_t> cut = step_snapshot::at(c.step, words, [&] {
            if (c.alloc)
                ASSERT_NE(heap.alloc(3000), 0u);
            else
                ASSERT_TRUE(heap.free(third));
        });
        ASSERT_FALSE(cut.empty()) << "the step was reached";
        const chunk_heap::audit_info done = heap.audit();
        const chunk_heap::audit_info& want = c.alloc ? before : done;

        chunk_heap repaired(cut.data(), total, cut.data() + map_at);
        EXPECT_FALSE(repaired.audit().tags_agree && repaired.audit().lists_agree && repaired.audit().map_agrees)
            << "the step leaves something half done";
        // The repair may itself be cut short, at its own steps: the next
        // one still makes the words whole.
        for (const char* again : {"rebuild-mapped", "insert-sized"}) {
            std::vector<uint32_t> twice = step_snapshot::at(again, cut, [&] {
                std::vector<uint32_t> scratch = cut;
                step_snapshot::words = &scratch;
                chunk_heap(scratch.data(), total, scratch.data() + map_at).rebuild();
            });
            ASSERT_FALSE(twice.empty()) << again;
            chunk_heap second(twice.data(), total, twice.data() + map_at);
            ASSERT_TRUE(second.rebuild()) << again;
            EXPECT_EQ(second.audit().free_words, want.free_words) << again;
        }
        ASSERT_TRUE(repaired.rebuild());
        const chunk_heap::audit_info a = repaired.audit();
        EXPECT_TRUE(a.tags_agree);
        EXPECT_TRUE(a.lists_agree);
        EXPECT_TRUE(a.map_agrees);
        EXPECT_EQ(a.handed_out, want.handed_out);
        EXPECT_EQ(a.free_words, want.free_words);
        EXPECT_NE(repaired.alloc(3000), 0u) << "allocated from again";
    }
}

namespace {

// A block with its record, for the holder slots; a private name directory,
// since runs are named objects.
struct block_record_fixture : kc3_testing::kc3_test {
    std::unique_ptr<uint32_t, decltype(&std::free)> words{
        static_cast<uint32_t*>(std::calloc(block_words, 4)), &std::free};
    uint32_t* w = words.get();
    chunk_heap heap{w, block_words};
    block_record record;
    void SetUp() override
    {
        kc3_test::SetUp();
        heap.format();
        record = block_record::make(w, block_words);
    }
    int32_t& count(uint32_t payload) { return reinterpret_cast<int32_t&>(w[payload + 2]); }
};

}  // namespace

TEST_F(block_record_fixture, the_record_is_the_last_chunk_and_messages_still_start_at_128)
{
    ASSERT_TRUE(record.valid());
    EXPECT_TRUE(block_record::find(w, block_words).valid());
    EXPECT_EQ(block_record::find(w, block_words).nonce(), record.nonce());
    const uint32_t tag = record.reference_tag();
    EXPECT_TRUE(tag != 0 && tag < (1u << 19) - 1);
    EXPECT_EQ(heap.alloc(32) * 4, 128u);
    EXPECT_TRUE(heap.rebuild()) << "an allocated chunk to the allocator";
    EXPECT_EQ(w[block_words - 1], block_record_words);
    w[block_words - block_record_words + 8] = 0;
    EXPECT_FALSE(block_record::find(w, block_words).valid()) << "a record without its magic is none";
}

TEST_F(block_record_fixture, a_dead_holders_counts_are_given_back_and_a_living_ones_kept)
{
    const int mine = record.claim_holder();
    ASSERT_GE(mine, 0);
    // A holder entry of a run that never existed here: a dead process.
    const int dead = record.claim_holder();
    ASSERT_GE(dead, 0);
    uint32_t* entry = w + (block_words - block_record_words) + 8 + 8 + 2 * dead;
    entry[0] = 0x7FFFFFF0u;
    entry[1] = 12345;

    const uint32_t shared = heap.alloc(64), alone = heap.alloc(64), living = heap.alloc(64);
    ASSERT_TRUE(shared && alone && living);
    // shared: one count each; alone: two of the dead one's; living: mine.
    count(shared) = 2;
    EXPECT_TRUE(record.hold(mine, shared));
    EXPECT_TRUE(record.hold(dead, shared));
    count(alone) = 2;
    EXPECT_TRUE(record.hold(dead, alone));
    EXPECT_TRUE(record.hold(dead, alone));
    count(living) = 1;
    EXPECT_TRUE(record.hold(mine, living));

    run_liveness live;
    EXPECT_TRUE(record.has_dead_holders(live));
    EXPECT_TRUE(record.reclaim(heap, live));
    EXPECT_EQ(count(shared), 1);
    EXPECT_NE(w[alone - 8 + 1], 0u) << "a chunk only the dead one held is free again";
    EXPECT_EQ(count(living), 1);
    EXPECT_EQ(entry[0], 0u) << "its entry is free for the next process";
    run_liveness again;
    EXPECT_FALSE(record.has_dead_holders(again));

    // Five holders fill a chunk's slots; a sixth goes unrecorded.
    std::vector<int> holders{mine};
    for (int k = 0; k < 5; ++k) holders.push_back(record.claim_holder());
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(record.hold(holders[k], living)) << k;
    EXPECT_FALSE(record.hold(holders[5], living));
    record.unhold(mine, living);
    record.unhold(mine, living);
    EXPECT_TRUE(record.hold(holders[5], living)) << "a slot given back is taken again";
}
