// Models within one process: state blocks, publication and pulling, the
// listener kinds, hostile section contents, and the typed state with its
// blob. The dispatchers and the pool run real threads (this program also runs
// under ThreadSanitizer).
#include "kc3_fixture.h"

#include "kelvo/ipc/apc_threads.h"
#include "kelvo/ipc/mapped_file.h"
#include "kelvo/ipc/model_view.h"
#include "kelvo/ipc/serialization.h"
#include "kelvo/ipc/state_block.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using Kelvo::Zuzuzerodured4::make_fourcc;
using Kelvo::Zuzuzerodured4::serialization;
using namespace Kelvo::Zuzuzerodured4::implementation;

namespace {

class model_test : public kc3_testing::kc3_test {
protected:
    model_view_cross_process* model(const std::wstring& name)
    {
        auto* m = model_view_cross_process_cache::get_cache().get_server(name);
        if (m) m->release();  // the cache keeps it until unload
        return m;
    }
    static state_data* state_of(const std::string& text)
    {
        auto* s = new state_data(unsigned(text.size()));
        if (!s->error() && !text.empty()) std::memcpy(s->ptr(), text.data(), text.size());
        return s;
    }
    static std::string text_of(const state_data* s)
    {
        return s ? std::string(reinterpret_cast<const char*>(s->ptr()), s->size()) : "<none>";
    }
};

struct counting_listener : model_callback_apc_interface {
    std::atomic<int> calls{0};
    std::atomic<int> running{0};
    std::atomic<int> overlapped{0};
    int hold_ms = 0;
    void model_changed() override
    {
        if (++running > 1) ++overlapped;
        if (hold_ms) std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
        --running;
        ++calls;
    }
};

template <class F>
bool eventually(F f, int ms = 2000)
{
    for (int k = 0; k < ms / 5; ++k) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return f();
}

}  // namespace

TEST_F(model_test, state_blocks_hold_their_payload_and_fourcc_puts_the_first_byte_lowest)
{
    EXPECT_EQ(make_fourcc(0x41, 0x34, 0x43, 0x4B), 0x4B433441u);
    state_data* empty = state_of("");
    ASSERT_FALSE(empty->error());
    EXPECT_EQ(empty->size(), 0u);
    EXPECT_EQ(state_data::allocation_size(0), 12u);
    EXPECT_EQ(empty->addr_64() >> 32 >= 3072 && empty->addr_64() >> 32 < 4096, true) << "bucket 3";
    state_data* again = state_data::attach(empty->addr_64());
    EXPECT_FALSE(again->error());
    EXPECT_EQ(again->size(), 0u);
    // The attach added no count of its own: the test adds the one it drops.
    again->release();
    empty->release();
}

TEST_F(model_test, publication_with_expected_state_and_sync_follow_the_reference)
{
    model_view_cross_process* m = model(L"mv.basic");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(model(L"mv.basic"), m);
    EXPECT_NE(model(L"MV.basic"), m) << "names differ by case";
    EXPECT_FALSE(m->sync_needed(nullptr));
    EXPECT_EQ(m->sync(nullptr), nullptr);

    state_data* first = state_of("one");
    EXPECT_TRUE(m->changed(first, nullptr));
    EXPECT_EQ(m->time_stamp(), 1);
    EXPECT_TRUE(m->sync_needed(nullptr));
    state_data* stale = state_of("stale");
    EXPECT_FALSE(m->changed(stale, nullptr)) << "expected no state, but there is one";
    EXPECT_EQ(m->time_stamp(), 1);

    const state_data* pulled = m->sync(nullptr);
    ASSERT_NE(pulled, nullptr);
    EXPECT_EQ(text_of(pulled), "one");
    const int32_t before = pulled->refcount();
    const state_data* same = m->sync(pulled);
    EXPECT_EQ(same, pulled);
    EXPECT_EQ(pulled->refcount(), before + 1);
    same->release();

    state_data* second = state_of("two");
    EXPECT_TRUE(m->changed(second, pulled));
    const state_data* now = m->sync(pulled);
    EXPECT_EQ(text_of(now), "two");
    EXPECT_EQ(now->time_stamp(), 2);
    now->release();
    pulled->release();

    m->changed(nullptr);
    EXPECT_EQ(m->sync(nullptr), nullptr);
    EXPECT_FALSE(m->sync_needed(nullptr));
    first->release();
    second->release();
    stale->release();
}

TEST_F(model_test, hostile_section_contents_are_refused)
{
    model_view_cross_process* m = model(L"mv.hostile");
    ASSERT_NE(m, nullptr);
    Kelvo::Zuzuzerodured3::implementation::mapped_file raw(model_section_name(L"mv.hostile").c_str(),
                                                            model_section_bytes, false, true);
    ASSERT_FALSE(raw.error());
    auto* words = reinterpret_cast<int32_t*>(raw.ptr());

    // A huge entry count: notification walks only the table that exists, and
    // the table is repaired by the prune that follows.
    words[7] = 0x7FFFFFFF;
    state_data* s = state_of("x");
    m->changed(s);
    EXPECT_LE(m->entry_count(), max_callback_entries);
    words[7] = -5;
    m->changed(s);
    apc_event e;
    ASSERT_TRUE(e.add_callback(m, nullptr));
    EXPECT_EQ(m->entry_count(), 1u) << "a registration starts from the bounded count";
    e.rmv_callback(m, nullptr);

    // State references that name nothing, the wrong bucket, a misaligned
    // offset, or a chunk whose cookie is not a state block's.
    const uint64_t message_like = uint64_t(4 * 1024) << 32 | 128;
    for (uint64_t bad : {uint64_t(3072) << 32 | 0xFFFFFFE0u, uint64_t(5) << 32 | 128, s->addr_64() + 4,
                         message_like, uint64_t(4000) << 32 | 128}) {
        *reinterpret_cast<uint64_t*>(raw.ptr() + 16) = bad;
        const state_data* got = m->sync(nullptr);
        ASSERT_NE(got, nullptr);
        EXPECT_TRUE(got->error()) << std::hex << bad;
        EXPECT_EQ(got->ptr(), nullptr);
        got->release();
    }
    // A size word past the chunk.
    *reinterpret_cast<uint64_t*>(raw.ptr() + 16) = s->addr_64();
    reinterpret_cast<uint32_t*>(s->ptr(0) - 12)[1] = 0x7FFFFFF0;
    const state_data* got = m->sync(nullptr);
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(got->error());
    got->release();
    reinterpret_cast<uint32_t*>(s->ptr(0) - 12)[1] = 1;
    *reinterpret_cast<uint64_t*>(raw.ptr() + 16) = 0;

    // Lock words that no living holder accounts for: held by a writer, by
    // readers, or in no state a lock can be in; a record that claims the
    // hold for a process that is not there, or one left in recovery, does
    // not keep them.
    auto* forged = reinterpret_cast<hold_record*>(raw.ptr() + hold_table_offset) + hold_records - 1;
    forged->process = 0xFFFFFFFFu;
    forged->write[0] = 2;
    forged->reads[0] = 7;
    auto* gone = forged - 1;
    gone->process = 0x7FFFFFF0u;
    gone->nonce = 5;
    gone->write[1] = 2;
    for (int32_t word : {-1, 7, -9}) {
        for (int offset : {1, 6}) {
            words[offset] = word;
            const auto start = std::chrono::steady_clock::now();
            m->changed(s);
            const state_data* now = m->sync(nullptr);
            EXPECT_EQ(now, s);
            if (now) now->release();
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << word;
            // Readers of the listener table share it with phantom readers;
            // the model lock had a writer that set it right.
            if (offset == 1 || word < 0) {
                EXPECT_EQ(words[offset], 0) << word;
            }
            words[offset] = 0;
        }
    }
    forged->process = 0;
    s->release();
}

TEST_F(model_test, the_table_refuses_registrations_past_its_bound)
{
    model_view_cross_process* m = model(L"mv.full");
    ASSERT_NE(m, nullptr);
    std::vector<std::unique_ptr<apc_event>> events;
    unsigned taken = 0;
    for (unsigned i = 0; i < max_callback_entries + 3; ++i) {
        events.push_back(std::make_unique<apc_event>());
        taken += events.back()->add_callback(m, nullptr) ? 1 : 0;
    }
    EXPECT_EQ(taken, max_callback_entries);
    EXPECT_EQ(m->entry_count(), max_callback_entries);
    for (auto& e : events) e->rmv_callback(m, nullptr);
    EXPECT_EQ(m->entry_count(), 0u);
}

TEST_F(model_test, listeners_hear_of_changes_on_their_dispatcher_pool_or_event)
{
    model_view_cross_process* m = model(L"mv.listen");
    ASSERT_NE(m, nullptr);
    counting_listener direct, pooled;
    apc_thread_callback dispatcher;
    apc_thread_pool pool;
    apc_event event;
    ASSERT_TRUE(dispatcher.add_callback(m, &direct));
    ASSERT_TRUE(pool.add_callback(m, &pooled));
    ASSERT_TRUE(event.add_callback(m, nullptr));
    EXPECT_EQ(m->entry_count(), 3u);

    state_data* s = state_of("a");
    m->changed(s);
    EXPECT_TRUE(eventually([&] { return direct.calls == 1 && pooled.calls == 1; }));
    EXPECT_TRUE(event.wait(2000));
    EXPECT_FALSE(event.wait(0)) << "auto-reset";

    // Removing a listener that is not registered changes nothing; removing,
    // then registering again reuses the slot and leaves one entry.
    counting_listener stranger;
    dispatcher.rmv_callback(m, &stranger);
    EXPECT_EQ(m->entry_count(), 3u);
    dispatcher.rmv_callback(m, &direct);
    EXPECT_EQ(m->entry_count(), 2u);
    ASSERT_TRUE(dispatcher.add_callback(m, &direct));
    EXPECT_EQ(dispatcher.slot_count(), 1u);
    EXPECT_EQ(m->entry_count(), 3u);

    dispatcher.rmv_callback(m, &direct);
    pool.rmv_callback(m, &pooled);
    event.rmv_callback(m, nullptr);
    EXPECT_EQ(m->entry_count(), 0u);
    m->changed(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(direct.calls, 1);
    EXPECT_EQ(pooled.calls, 1);
    s->release();
}

TEST_F(model_test, datagrams_that_name_no_slot_of_the_dispatcher_are_ignored)
{
    model_view_cross_process* m = model(L"mv.forged");
    ASSERT_NE(m, nullptr);
    counting_listener l;
    apc_thread_callback dispatcher;
    ASSERT_TRUE(dispatcher.add_callback(m, &l));
    // Entries that point the dispatcher at other contexts, as a hostile
    // process could write them.
    ASSERT_TRUE(m->entry_count() == 1);
    Kelvo::Zuzuzerodured3::implementation::mapped_file raw(model_section_name(L"mv.forged").c_str(),
                                                            model_section_bytes, false, true);
    auto* e = reinterpret_cast<callback_entry*>(raw.ptr() + callback_entry_offset);
    e[1] = e[0];
    e[1].context = 0x1234;
    e[2] = e[0];
    e[2].context = 0;
    e[2].routine = 0xDEAD;
    reinterpret_cast<int32_t*>(raw.ptr())[7] = 3;
    state_data* s = state_of("b");
    m->changed(s);
    EXPECT_TRUE(eventually([&] { return l.calls >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(l.calls, 1) << "only the entry naming the listener's own slot ran it";
    dispatcher.rmv_callback(m, &l);
    reinterpret_cast<int32_t*>(raw.ptr())[7] = 0;
    s->release();
}

TEST_F(model_test, the_pool_runs_one_listener_one_at_a_time_and_waits_for_it_at_the_end)
{
    model_view_cross_process* m = model(L"mv.pool");
    ASSERT_NE(m, nullptr);
    counting_listener slow;
    slow.hold_ms = 30;
    state_data* s = state_of("c");
    {
        apc_thread_pool pool;
        ASSERT_TRUE(pool.add_callback(m, &slow));
        std::vector<std::thread> writers;
        for (int t = 0; t < 3; ++t)
            writers.emplace_back([&] {
                for (int k = 0; k < 5; ++k) m->changed(s);
            });
        for (auto& w : writers) w.join();
        EXPECT_TRUE(eventually([&] { return slow.calls >= 1; }));
        EXPECT_EQ(m->time_stamp(), 15);
        pool.rmv_callback(m, &slow);
    }  // the destructor waits for a run still in progress
    EXPECT_EQ(slow.running, 0);
    EXPECT_EQ(slow.overlapped, 0);
    s->release();
}

TEST_F(model_test, commits_and_pulls_of_typed_states_race_safely)
{
    serialization set;
    ASSERT_TRUE(set += L"mv.typed");
    auto* mine = set.state(0);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        serialization other;
        other += L"mv.typed";
        while (!stop) other.state(0)->sync_from_model();
    });
    for (int k = 0; k < 50; ++k) {
        mine->bytes().assign(size_t(k % 7), uint8_t(k));
        ASSERT_TRUE(mine->commit_to_model());
    }
    stop = true;
    reader.join();
    EXPECT_FALSE(bool(set)) << "the last change is this one's own";
}

TEST_F(model_test, the_blob_of_a_and_bc_is_25_bytes_and_restores_into_the_models)
{
    serialization set;
    ASSERT_TRUE(set += L"A");
    ASSERT_TRUE(set += L"BC");
    set.state(0)->bytes() = {1, 2, 3};
    ASSERT_TRUE(set.state(0)->commit_to_model());
    ASSERT_TRUE(set.state(1)->commit_to_model());
    std::vector<uint8_t> blob;
    ASSERT_TRUE(set(blob));
    const std::vector<uint8_t> golden = {0x41, 0x34, 0x43, 0x4B, 'A', 0, 0, 0, 3, 0, 0, 0, 1, 2, 3,
                                         'B',  0,    'C',  0,    0,   0, 0, 0, 0, 0};
    EXPECT_EQ(blob, golden);
    EXPECT_FALSE(bool(set));

    // Restoring into a set that lacks the models adds them, and every restore
    // publishes each state once more.
    serialization fresh;
    const int32_t a_before = set.state(0)->model()->time_stamp();
    ASSERT_TRUE(fresh = blob);
    ASSERT_TRUE(fresh = blob);
    EXPECT_EQ(fresh.size(), 2u);
    EXPECT_EQ(set.state(0)->model()->time_stamp(), a_before + 2);
    EXPECT_TRUE(bool(set)) << "another holder published";
    set.state(0)->sync_from_model();
    EXPECT_EQ(set.state(0)->bytes(), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(model_test, malformed_blobs_are_refused_and_publish_nothing)
{
    serialization set;
    ASSERT_TRUE(set += L"M");
    const int32_t before = set.state(0)->model()->time_stamp();
    const std::vector<uint8_t> good = {0x41, 0x34, 0x43, 0x4B, 'M', 0, 0, 0, 2, 0, 0, 0, 7, 7};
    std::vector<std::vector<uint8_t>> bad = {
        {},
        {0x41, 0x34, 0x43},
        {0x42, 0x34, 0x43, 0x4B},
        {0x41, 0x34, 0x43, 0x4B, 'M', 0, 'N'},                   // name without its 0
        {0x41, 0x34, 0x43, 0x4B, 'M', 0, 0, 0, 2, 0, 0},         // size cut
        {0x41, 0x34, 0x43, 0x4B, 0, 0, 0, 0, 0, 0},              // empty name
        {0x41, 0x34, 0x43, 0x4B, 0x00, 0xDC, 0, 0, 0, 0, 0, 0},  // lone surrogate
    };
    for (size_t cut = 5; cut < good.size(); ++cut) bad.emplace_back(good.begin(), good.begin() + long(cut));
    // The good record followed by one whose size passes the end: the first is
    // not published either.
    std::vector<uint8_t> tail = good;
    tail.insert(tail.end(), {'Q', 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F});
    bad.push_back(tail);
    for (const auto& b : bad) EXPECT_FALSE(set = b) << b.size();
    EXPECT_EQ(set.state(0)->model()->time_stamp(), before);
    EXPECT_EQ(set.size(), 1u);

    // More records than a set holds.
    std::vector<uint8_t> many = {0x41, 0x34, 0x43, 0x4B};
    for (size_t i = 0; i <= serialization::max_states; ++i) many.insert(many.end(), {'x', 0, 0, 0, 0, 0, 0, 0});
    std::vector<serialization::record> records;
    EXPECT_FALSE(serialization::parse(many.data(), many.size(), records));
    EXPECT_TRUE(set = good);
}

namespace {

// A local copy too large for any state block.
struct oversized {
    unsigned state_size() const { return 0x7FFFFFFFu; }
    void state_set(const uint8_t*, unsigned) {}
    bool state_copy(uint8_t*, unsigned) const { return true; }
};

}  // namespace

TEST_F(model_test, a_commit_without_a_state_block_publishes_nothing_and_says_so)
{
    model_view_cross_process* m = model(L"mv.oversized");
    ASSERT_NE(m, nullptr);
    m->addref();  // the typed state releases its model
    oversized local;
    Kelvo::Zuzuzerodured4::state_data<oversized> typed(m, &local);
    EXPECT_FALSE(typed.commit_to_model());
    EXPECT_EQ(m->time_stamp(), 0);
    EXPECT_EQ(typed.held(), nullptr);
}
