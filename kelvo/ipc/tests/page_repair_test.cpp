// A page changed under its lock by a process that is killed, or stopped, at
// any point: the next process to take the lock makes the page whole again,
// with every chunk nobody holds back in its free lists, and a process that
// releases while the lock stays taken does not wait on each message.
#include "kelvo/ipc/chunk_heap.h"
#include "kelvo/ipc/chunk_holders.h"
#include "kelvo/ipc/message.h"

#include "helper_process.h"
#include "kc3_fixture.h"

#include <signal.h>

#include <chrono>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using kc3_testing::helper_process;
using kc3_testing::words;
using namespace Kelvo::Zuzuzerodured3::implementation;

namespace {

class kc3_page_repair : public kc3_testing::kc3_test {};

// The block of an "alloc" answer (slot, block, offset).
std::string block_of(const std::string& made)
{
    const auto w = words(made);
    return w.size() == 3 ? w[1] : "none";
}

long long ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// The fields of a helper's "audit" answer.
std::map<std::string, long long> audit_of(helper_process& p, uint32_t block)
{
    std::istringstream in(p.call("audit " + std::to_string(block)));
    std::map<std::string, long long> out;
    for (std::string key; in >> key;) in >> out[key];
    return out;
}

// What a page of this build that nobody uses has free, less live chunks.
long long free_words_less(std::initializer_list<unsigned> live_sizes)
{
    long long words = fresh_block_free_words(block_words);
    for (unsigned size : live_sizes) words -= chunk_words_for(message::allocation_size(size));
    return words;
}

// A page whose words agree throughout, still allocated from, with the
// given free words.
void expect_whole(std::map<std::string, long long> a, long long free_words)
{
    EXPECT_EQ(a["tags"], 1) << "size words and end tags agree";
    EXPECT_EQ(a["lists"], 1) << "the free lists hold exactly the free chunks";
    EXPECT_EQ(a["map"], 1) << "the map marks exactly the chunks handed out";
    EXPECT_EQ(a["withdrawn"], 0);
    EXPECT_EQ(a["record"], 1);
    EXPECT_EQ(a["mapped"], 1);
    EXPECT_EQ(a["free"], free_words) << "every chunk nobody holds is free";
}

// The owner's new message, sent through the queue to the taker, which then
// holds it as well.
void share_a_message(helper_process& owner, helper_process& taker, const std::string& queue)
{
    ASSERT_EQ(owner.call("alloc 1 32"), "0 4096 128");
    ASSERT_EQ(owner.call("send 0 " + queue + " 0"), "ok");
    ASSERT_EQ(words(taker.call("take " + queue + " 0")).at(3), "0") << "the taker holds the message";
}

// The race of two holders letting go, once the stopped one is stopped: the
// owner releases its message, the stopped one goes on and dies at the step
// (or, for "none", finishes with its answer), and the next process opens
// the page (repairing it, where that one died inside the lock) and gives
// back what dead holders recorded, as before a bucket grows: nothing is left
// allocated.
void finish_the_race(helper_process& owner, helper_process& stopped, helper_process& next, const std::string& step,
                     const std::string& answer)
{
    ASSERT_TRUE(stopped.wait_stopped()) << "stopped between a record and its count";
    ASSERT_EQ(owner.call("release 0"), "ok");
    ASSERT_EQ(::kill(stopped.pid(), SIGCONT), 0);
    if (step == "none")
        EXPECT_EQ(stopped.answer(), answer);
    else
        EXPECT_TRUE(stopped.reap()) << "died at the step";
    audit_of(next, 4096);
    next.call("reclaim 4");
    expect_whole(audit_of(next, 4096), free_words_less({}));
}

}  // namespace

// The page's first opener, or its first allocation, ended at each of its
// steps: the next process sets the page up or repairs it, and its later
// messages go into that page.
TEST_F(kc3_page_repair, a_maker_or_first_allocator_killed_at_any_step_leaves_a_page_the_next_one_uses)
{
    for (const char* step : {"setup-locked", "setup-formatted", "insert-sized", "setup-recorded", "alloc-unlinked",
                             "alloc-rest-inserted", "alloc-recorded", "alloc-marked"}) {
        SCOPED_TRACE(step);
        helper_process keeper(id()), victim(id()), next(id());
        // Keeps the page's memory, set up by nobody yet, alive.
        ASSERT_EQ(keeper.call("hold-mapping 4096"), "ok");
        ASSERT_EQ(victim.call(std::string("die-at ") + step + " 1"), "armed");
        EXPECT_EQ(victim.call_and_reap("alloc 1 32"), "") << "the victim died at the step";
        expect_whole(audit_of(next, 4096), free_words_less({}));
        const auto made = next.call("alloc 1 32");
        EXPECT_EQ(made, "0 4096 128") << "the page is allocated from, from its start";
    }
}

// Processes killed inside the lock and on the way to it, at steps of
// allocations and frees taken in turn (each twice, at different hits), while
// another process holds messages in the page: after each, the page is whole
// and holds exactly what the living hold.
TEST_F(kc3_page_repair, kills_inside_the_lock_of_an_allocate_release_loop_strand_nothing)
{
    const char* const steps[] = {"alloc-unlinked",     "insert-sized",       "alloc-rest-inserted",
                                 "alloc-recorded",     "alloc-marked",       "release-recorded",
                                 "release-counted",    "free-locked",        "free-unmarked",
                                 "free-next-unlinked", "free-prev-unlinked"};
    constexpr int step_count = int(std::size(steps));
    helper_process survivor(id());
    ASSERT_EQ(survivor.call("alloc 1 32"), "0 4096 128");
    ASSERT_EQ(block_of(survivor.call("alloc 1 500")), "4096");
    for (int k = 0; k < 2 * step_count; ++k) {
        const char* step = steps[k % step_count];
        const int hit = 1 + k / step_count + k % 3;
        SCOPED_TRACE(std::string(step) + " hit " + std::to_string(hit));
        helper_process victim(id());
        ASSERT_EQ(victim.call(std::string("die-at ") + step + " " + std::to_string(hit)), "armed");
        EXPECT_EQ(victim.call_and_reap("churn 200"), "") << "the victim died at the step";
        // What a release left unfreed goes back with its counts, as before
        // a bucket grows; the rest with the lock's own repair.
        survivor.call("reclaim 4");
        expect_whole(audit_of(survivor, 4096), free_words_less({32, 500}));
        EXPECT_EQ(block_of(survivor.call("alloc 1 100")), "4096") << "allocated from again";
        survivor.call("release " + std::to_string(2 + k));
    }
}

// The repair itself and the giving back of a dead process's counts, each
// cut short by a kill: the process after finishes them.
TEST_F(kc3_page_repair, a_repairer_killed_while_repairing_leaves_the_work_to_the_next)
{
    for (const char* step : {"rebuild-mapped", "reclaim-freeing"}) {
        SCOPED_TRACE(step);
        helper_process survivor(id());
        ASSERT_EQ(survivor.call("alloc 1 32"), "0 4096 128");
        {
            // One process dies holding messages, another inside the lock.
            helper_process holder(id()), victim(id());
            ASSERT_EQ(block_of(holder.call("alloc 1 64")), "4096");
            ASSERT_EQ(holder.call_and_reap("die"), "dying");
            ASSERT_EQ(victim.call("die-at alloc-rest-inserted 1"), "armed");
            EXPECT_EQ(victim.call_and_reap("alloc 1 64"), "");
        }
        helper_process repairer(id());
        ASSERT_EQ(repairer.call(std::string("die-at ") + step + " 1"), "armed");
        EXPECT_EQ(repairer.call_and_reap("audit 4096"), "") << "the repairer died at the step";
        expect_whole(audit_of(survivor, 4096), free_words_less({32}));
    }
}

// Two holders of one message let go at once: the one stopped just after it
// dropped its record, while its count was not yet the last, finds it the
// last once the other released. Killed at any step from there to the free,
// inside the lock or before it, it leaves the message to the next locker,
// which frees it; the same order without the kill frees it too.
TEST_F(kc3_page_repair, a_release_made_the_last_by_another_holder_strands_nothing_when_killed_before_the_free)
{
    for (const char* step : {"release-recorded", "release-counted", "free-locked", "free-unmarked", "none"}) {
        SCOPED_TRACE(step);
        helper_process owner(id()), victim(id()), next(id());
        ASSERT_NO_FATAL_FAILURE(share_a_message(owner, victim, "q.race"));
        ASSERT_EQ(victim.call(std::string("stop-then-die-at release-unheld ") + step + " 1"), "armed");
        victim.call("release 0", 0);
        ASSERT_NO_FATAL_FAILURE(finish_the_race(owner, victim, next, step, "ok"));
    }
}

// A dead holder's count given back while the message's other holder lets
// go: the reclaimer, stopped between the dead holder's slot and its count,
// finds that count the last. Killed at any step from there to the free, it
// leaves the message to the next locker, which frees it.
TEST_F(kc3_page_repair, a_reclaim_made_the_last_by_another_holder_strands_nothing_when_killed_before_the_free)
{
    for (const char* step : {"reclaim-slotted", "reclaim-freeing", "free-unmarked", "none"}) {
        SCOPED_TRACE(step);
        helper_process owner(id()), reclaimer(id()), next(id());
        {
            helper_process dead(id());
            ASSERT_NO_FATAL_FAILURE(share_a_message(owner, dead, "q.reclaim"));
            ASSERT_EQ(dead.call_and_reap("die"), "dying");
        }
        ASSERT_EQ(words(reclaimer.call("audit 4096")).at(0), "tags") << "the page opened";
        ASSERT_EQ(reclaimer.call(std::string("stop-then-die-at reclaim-unslotted ") + step + " 1"), "armed");
        reclaimer.call("reclaim 4", 0);
        ASSERT_NO_FATAL_FAILURE(finish_the_race(owner, reclaimer, next, step, "yes"));
    }
}

// A process stopped inside a page's lock, alive and never letting go: a
// reader that releases each message as it takes it waits one lock round in
// all, the sender's sends go through meanwhile, and once the holder goes
// on, every chunk comes back.
TEST_F(kc3_page_repair, a_stopped_lock_holder_costs_a_releasing_reader_one_round_and_keeps_no_chunk)
{
    helper_process owner(id()), stopped(id()), reader(id());
    ASSERT_EQ(reader.call("depth q.release"), "0");
    for (int k = 0; k < 50; ++k) ASSERT_EQ(block_of(owner.call("alloc 1 32")), "4096");
    // A full ring of messages that only the queue holds: the reader's
    // releases of them are the last, and free their chunks.
    ASSERT_EQ(owner.call("send-range 0 16 q.release 0"), "16 0");
    ASSERT_EQ(owner.call("release-range 0 16"), "ok");
    ASSERT_EQ(stopped.call("hold-block 4096"), "ok");
    ASSERT_EQ(stopped.call("stop-holding-block-lock 4096"), "holding");
    reader.call("take-release q.release 50 3000", 0);
    EXPECT_EQ(owner.call("send-range 16 50 q.release 2000", 20000), "34 0") << "sent, none timed out";
    const auto got = words(reader.answer(20000));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "50");
    EXPECT_LT(std::stoll(got[1]), 1000) << "ms for all 50: the first release's round, not one per message";
    ASSERT_EQ(::kill(stopped.pid(), SIGCONT), 0);
    ASSERT_EQ(owner.call("release-range 16 50"), "ok");
    // The reader's own thread gives back what it kept, within about a second.
    const auto start = std::chrono::steady_clock::now();
    std::map<std::string, long long> a;
    for (;;) {
        a = audit_of(owner, 4096);
        if (a["free"] == free_words_less({}) || ms_since(start) > 3000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_LT(ms_since(start), 1500);
    expect_whole(a, free_words_less({}));
}

// In a page without the map (as an earlier build sets one up) whose lock a
// stopped process holds, each reference a reader takes from a queue costs
// it one lock round, and is counted as refused.
TEST_F(kc3_page_repair, a_map_less_pages_queued_reference_costs_one_lock_round)
{
    helper_process owner(id()), stopped(id()), reader(id());
    ASSERT_EQ(reader.call("depth q.maps"), "0");
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(block_of(owner.call("alloc 1 32")), "4096");
        ASSERT_EQ(owner.call("send " + std::to_string(k) + " q.maps 0"), "ok");
    }
    ASSERT_EQ(stopped.call("hold-block 4096"), "ok");
    ASSERT_EQ(stopped.call("scribble map-mark 4096"), "ok");
    ASSERT_EQ(stopped.call("stop-holding-block-lock 4096"), "holding");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.call("take q.maps 0", 10000), "none");
    EXPECT_LT(ms_since(start), 2500) << "three references, a 500 ms round each";
    EXPECT_EQ(reader.call("refused"), "3");
    stopped.kill_now();
}
