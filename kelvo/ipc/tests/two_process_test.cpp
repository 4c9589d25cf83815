// Two (or three) real processes on one name directory and identifier: the
// test drives helpers and checks what each one sees.
#include "kelvo/ipc/object_names.h"

#include "platform/named/named_mapping.h"

#include "helper_process.h"
#include "kc3_fixture.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

using kc3_testing::helper_process;
using kc3_testing::words;

namespace {

class kc3_two_process : public kc3_testing::kc3_test {};

template <class F>
long long ms_of(F f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST_F(kc3_two_process, a_message_allocated_in_one_is_freed_in_the_other)
{
    helper_process a(id()), b(id());
    ASSERT_TRUE(a.started() && b.started());
    // The answer holds a handle for later commands, the block id and the offset within the block.
    const auto made = words(a.call("alloc 1 100"));
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[1], "4096");
    EXPECT_EQ(a.call("send " + made[0] + " q.free 0"), "ok");
    // Drops the sender's own reference, so that the queued one alone keeps the message alive until
    // the other process takes it.
    EXPECT_EQ(a.call("release " + made[0]), "ok");
    const auto got = words(b.call("take q.free 0"));
    // A message that could be opened answers with ten words. By position: 0 is the block, 1 the
    // offset, 3 the new handle, 5 the size, 7 the data check and 9 the reference count.
    ASSERT_EQ(got.size(), 10u) << b.call("depth q.free");
    EXPECT_EQ(got[1], made[2]);
    EXPECT_EQ(got[5], "100");
    EXPECT_EQ(got[7], "1") << "the data written in the other process";
    EXPECT_EQ(got[9], "1") << "the queued reference only";
    EXPECT_EQ(b.call("release " + got[3]), "ok");
    const auto again = words(a.call("alloc 1 100"));
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[2], made[2]) << "the chunk freed in the other process is handed out again";
}

TEST_F(kc3_two_process, sixteen_posts_fill_the_ring_and_order_holds_across_the_wrap)
{
    helper_process a(id()), b(id());
    // Five posts and five takes move the ring's position to 5 before it is filled. Of the sixteen
    // posts that follow, the one with k = 11 is then the first to wrap round to slot 0.
    for (int k = 0; k < 5; ++k) ASSERT_EQ(a.call("post q.ring 7 " + std::to_string(128 + 32 * k) + " 0"), "ok");
    for (int k = 0; k < 5; ++k) ASSERT_EQ(words(b.call("take q.ring 0"))[1], std::to_string(128 + 32 * k));
    for (int k = 0; k < 16; ++k) ASSERT_EQ(a.call("post q.ring 8 " + std::to_string(128 + 32 * k) + " 0"), "ok");
    // The seventeenth value must be refused without overwriting one of those waiting, which the
    // takes below confirm in order.
    EXPECT_EQ(a.call("post q.ring 8 9999 0"), "fail");
    EXPECT_EQ(b.call("depth q.ring"), "16");
    for (int k = 0; k < 16; ++k) {
        const auto got = words(b.call("take q.ring 0"));
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[0], "8");
        EXPECT_EQ(got[1], std::to_string(128 + 32 * k));
    }
    EXPECT_EQ(b.call("take q.ring 0"), "none");
}

TEST_F(kc3_two_process, a_post_from_the_other_process_wakes_a_parked_receiver_and_stop_is_prompt)
{
    helper_process a(id()), b(id());
    EXPECT_EQ(b.call("receive q.park 1"), "parked");
    const auto made = words(a.call("alloc 2 7"));
    ASSERT_EQ(a.call("send " + made[0] + " q.park 0"), "ok");
    // One delivery, of a message of 7 bytes.
    EXPECT_EQ(b.call("delivered 1 4000"), "1 7");
    // The helper answers with the milliseconds its stop took. The same limit is applied to a
    // receiver woken by a post, a running one, a parked one and one in pull mode.
    EXPECT_LT(std::stoi(b.call("stop q.park")), 1000);
    EXPECT_EQ(b.call("receive q.run 0"), "running");
    EXPECT_LT(std::stoi(b.call("stop q.run")), 1000);
    EXPECT_EQ(b.call("receive q.parked 1"), "parked");
    EXPECT_LT(std::stoi(b.call("stop q.parked")), 1000);
    EXPECT_EQ(b.call("pull-mode q.pull"), "ok");
    EXPECT_LT(std::stoi(b.call("stop q.pull")), 1000);
    EXPECT_EQ(a.call("depth q.pull"), "0") << "no stop marker left queued";
}

TEST_F(kc3_two_process, displayed_in_the_other_process_fires_the_trigger)
{
    helper_process a(id()), b(id());
    const std::string trigger_id = a.call("trigger");
    ASSERT_NE(trigger_id, "0");
    const auto made = words(a.call("alloc 3 16"));
    // The trigger's id travels inside the message, which is all the other process gets to find the
    // event by.
    EXPECT_EQ(a.call("set-displayed " + made[0]), trigger_id);
    ASSERT_EQ(a.call("send " + made[0] + " q.show 0"), "ok");
    const auto got = words(b.call("take q.show 0"));
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(b.call("displayed " + got[3]), "ok");
    EXPECT_EQ(a.call("trigger-wait 4000"), "signalled");
    EXPECT_EQ(a.call("trigger-wait 50"), "timeout") << "auto-reset";
}

TEST_F(kc3_two_process, a_late_viewer_gets_the_sixteen_oldest_lines)
{
    helper_process a(id()), b(id());
    EXPECT_EQ(a.call("debug-send 20"), "16") << "both rings fill at 16";
    std::string expected;
    for (int k = 0; k < 16; ++k) expected += "line " + std::to_string(k) + ",";
    EXPECT_EQ(b.call("debug-pull 0 20"), expected);
}

TEST_F(kc3_two_process, identifiers_isolate)
{
    helper_process a(id()), other(id() + "x"), same(id());
    ASSERT_EQ(a.call("post q.iso 7 128 0"), "ok");
    EXPECT_EQ(other.call("depth q.iso"), "0");
    // The counterpart to the check above: under the same identifier the post is visible, so the 0
    // really comes from the separate name.
    EXPECT_EQ(same.call("depth q.iso"), "1");
}

TEST_F(kc3_two_process, a_reference_to_block_1030_opens_the_blocks_below_it)
{
    helper_process holder(id());
    for (int b = 1024; b <= 1030; ++b) {
        // Leaves a gap below 1030, so that the first reader finds the block it wants but not all
        // those before it.
        if (b == 1027) continue;
        ASSERT_EQ(holder.call("hold-block " + std::to_string(b)), "ok");
    }
    ASSERT_EQ(holder.call("put-header 1030 4"), "128");
    {
        helper_process reader(id());
        EXPECT_EQ(reader.call("attach 1030 128"), "fail") << "block 1027 does not exist";
    }
    ASSERT_EQ(holder.call("hold-block 1027"), "ok");
    // A new process, so the result cannot depend on anything the first reader had already opened.
    helper_process reader(id());
    const auto got = words(reader.call("attach 1030 128"));
    ASSERT_EQ(got.size(), 4u);
    // Counts both ends: 1024 to 1030 are seven blocks, opened by a single reference to the last.
    EXPECT_EQ(got[3], "7") << "blocks 1024 to 1030";
}

TEST_F(kc3_two_process, a_killed_block_lock_holder_is_taken_over)
{
    helper_process survivor(id()), victim(id());
    const auto first = words(survivor.call("alloc 1 32"));
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(victim.call("hold-block 4096"), "ok");
    // Returns once the victim has ended, so the survivor meets a lock whose holder is already dead
    // and not one about to die.
    ASSERT_EQ(victim.call_and_reap("die-holding-block-lock 4096"), "holding");
    std::string answer;
    EXPECT_LT(ms_of([&] { answer = survivor.call("alloc 1 32"); }), 1000);
    const auto second = words(answer);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[1], "4096") << "the lists were rebuilt from the tags";
    // Freeing works on the same block after the takeover. The next allocation shows it took
    // effect, because it gets the first message's offset again.
    EXPECT_LT(ms_of([&] { survivor.call("release " + first[0]); }), 1000);
    const auto third = words(survivor.call("alloc 1 32"));
    ASSERT_EQ(third.size(), 3u);
    EXPECT_EQ(third[2], first[2]) << "the free went through";
}

// A process stopped inside a block's lock is alive and never lets go. A
// reader opening that block for the first time still takes every message of
// a block with a map, whose references need no lock, at once; in a block
// without the map (as an earlier build sets one up) the references cannot
// be checked, and each one dropped is counted.
TEST_F(kc3_two_process, a_stopped_block_lock_holder_keeps_no_reference_from_being_taken)
{
    for (const bool with_map : {true, false}) {
        SCOPED_TRACE(with_map ? "with the map" : "without the map");
        helper_process owner(id()), stopped(id()), reader(id());
        std::vector<std::string> offsets;
        // Fifty messages make waiting visible: within the 2000 ms allowed below, each attach has
        // 40 ms on average, so even a short wait on the lock for each one would break the limit.
        for (int k = 0; k < (with_map ? 50 : 3); ++k) {
            const auto made = words(owner.call("alloc 1 32"));
            ASSERT_EQ(made.size(), 3u);
            // Each message must lie in the block whose lock is about to be held, or the attach
            // calls would prove nothing about it.
            ASSERT_EQ(made[1], "4096");
            offsets.push_back(made[2]);
        }
        ASSERT_EQ(stopped.call("hold-block 4096"), "ok");
        if (!with_map) {
            // Takes away the mark of the map before the lock is held, so the reader, which has not
            // opened the block yet, finds it without one.
            ASSERT_EQ(stopped.call("scribble map-mark 4096"), "ok");
        }
        ASSERT_EQ(stopped.call("stop-holding-block-lock 4096"), "holding");
        int taken = 0;
        const long long ms = ms_of([&] {
            for (const auto& o : offsets) taken += words(reader.call("attach 4096 " + o)).at(0) == "ok";
        });
        if (with_map) {
            EXPECT_EQ(taken, 50);
            EXPECT_LT(ms, 2000) << "no reference waited on the lock";
            // An offset 32 bytes past the start of a valid message. It is refused although the
            // block is open and the lock still held, and the fifty good references have added
            // nothing to the refused count.
            EXPECT_EQ(reader.call("attach 4096 " + std::to_string(std::stoul(offsets[0]) + 32)), "fail");
            EXPECT_EQ(reader.call("refused"), "1") << "the one inside a message";
        } else {
            EXPECT_EQ(taken, 0);
            EXPECT_EQ(reader.call("refused"), "3") << "each dropped reference counted";
        }
        // The stopped process cannot act on a request to quit, so it is killed before the next
        // round starts with new helpers.
        stopped.kill_now();
    }
}

TEST_F(kc3_two_process, killed_claimers_lose_nothing_and_double_nothing)
{
    helper_process survivor(id()), writer(id()), reader(id());
    ASSERT_EQ(survivor.call("post q.claim 7 128 0"), "ok");
    // The writer dies after claiming a place in the ring and before finishing its post. The
    // survivor's post must get past that claim within a second.
    ASSERT_EQ(writer.call_and_reap("die-holding-claim q.claim write"), "holding");
    std::string answer;
    EXPECT_LT(ms_of([&] { answer = survivor.call("post q.claim 7 160 0"); }), 1000);
    EXPECT_EQ(answer, "ok");
    // This process dies with a read claim while 128 is the oldest value. The survivor must still
    // get 128 and then 160, each once, and then find the ring empty: the claimed value is neither
    // lost nor handed out twice.
    ASSERT_EQ(reader.call_and_reap("die-holding-claim q.claim read"), "holding");
    EXPECT_LT(ms_of([&] { answer = survivor.call("take q.claim 0"); }), 1000);
    EXPECT_EQ(words(answer).at(1), "128");
    EXPECT_EQ(words(survivor.call("take q.claim 0")).at(1), "160");
    EXPECT_EQ(survivor.call("take q.claim 0"), "none");
    EXPECT_EQ(survivor.call("depth q.claim"), "0");
}

TEST_F(kc3_two_process, what_a_killed_process_alone_held_is_gone)
{
    helper_process victim(id()), survivor(id()), fresh(id());
    const auto audio = words(victim.call("alloc 4 16"));
    ASSERT_EQ(audio.size(), 3u);
    ASSERT_EQ(victim.call("pull-mode q.sole"), "ok");
    ASSERT_EQ(victim.call("post q.sole 7 128 0"), "ok");
    // Asking for the depth makes the survivor open q.held and keep it, so this queue outlives the
    // victim while q.sole does not.
    ASSERT_EQ(survivor.call("depth q.held"), "0");
    ASSERT_EQ(victim.call("pull-mode q.held"), "ok");
    // Sixteen posts fill the ring, which is the condition under which the survivor's send further
    // down looks for a living receiver.
    for (int k = 0; k < 16; ++k) ASSERT_EQ(victim.call("post q.held 7 128 0"), "ok");
    ASSERT_EQ(victim.call_and_reap("die"), "dying");
    // fresh has opened nothing so far, so it sees only what is still there after the victim's
    // death.
    EXPECT_EQ(fresh.call("attach " + audio[1] + " " + audio[2]), "fail") << "its block went with it";
    EXPECT_EQ(fresh.call("depth q.sole"), "0") << "a new queue is zeroed";
    EXPECT_EQ(fresh.call("alive q.sole"), "noflag noevent");
    // The survivor held q.held: its flag still says alive, but the event is
    // gone, so a send_if_alive that finds the ring full flushes it.
    const auto m = words(survivor.call("alloc 1 8"));
    EXPECT_EQ(survivor.call("send-if-alive " + m[0] + " q.held"), "fail");
    EXPECT_EQ(survivor.call("depth q.held"), "1") << "only the alive marker is left";
    // The failed send gives back the reference it took for the queue, leaving the survivor's own.
    EXPECT_EQ(survivor.call("refs " + m[0]), "1");
}

TEST_F(kc3_two_process, damaged_shared_memory_makes_calls_fail_or_drop_never_crash)
{
    helper_process survivor(id()), vandal(id());
    // A ring with indices and slots that make no sense.
    ASSERT_EQ(survivor.call("depth q.bad"), "0");
    ASSERT_EQ(vandal.call("scribble ring q.bad"), "ok");
    // Any answer will do, whether a value or none. An empty string would mean that the helper no
    // longer replies.
    for (int k = 0; k < 20; ++k) EXPECT_NE(survivor.call("take q.bad 0"), "");
    // After the takes the ring must have recovered far enough to accept a value again.
    EXPECT_EQ(survivor.call("post q.bad 7 128 0"), "ok");
    const int depth = std::stoi(survivor.call("depth q.bad"));
    EXPECT_TRUE(depth >= 0 && depth <= 16);

    // A message whose chunk size word was scribbled is not freed.
    const auto m = words(survivor.call("alloc 1 40"));
    ASSERT_EQ(survivor.call("send " + m[0] + " q.chunk 0"), "ok");
    const auto taken = words(vandal.call("take q.chunk 0"));
    ASSERT_EQ(taken.size(), 10u);
    ASSERT_EQ(vandal.call("hold-block 4096"), "ok");
    ASSERT_EQ(vandal.call("scribble chunks 4096 " + taken[3]), "ok");
    EXPECT_EQ(vandal.call("release " + taken[3]), "ok");
    // The vandal has already dropped the queued reference, so this is the last one and the release
    // that would free the chunk. It meets the damaged size word, still answers ok, and the next
    // allocation works.
    EXPECT_EQ(survivor.call("release " + m[0]), "ok");
    EXPECT_EQ(words(survivor.call("alloc 1 40")).size(), 3u);

    // Free-list heads pointing anywhere: the block is withdrawn, another used.
    ASSERT_EQ(vandal.call("scribble block-header 4096"), "ok");
    const auto after = words(survivor.call("alloc 1 40"));
    ASSERT_EQ(after.size(), 3u);
    // The next id after 4096, which shows that allocation moved on to another block.
    EXPECT_EQ(after[1], "4097");

    // A debug line whose lengths pass its message is dropped by the viewer.
    const auto line = words(vandal.call("alloc 5 100"));
    ASSERT_EQ(line.size(), 3u);
    ASSERT_EQ(vandal.call("scribble debug 2048 " + line[0]), "ok");
    // Sent to the queue the viewer reads, so the damaged line arrives by the normal path and has
    // to be rejected when it is read.
    ASSERT_EQ(vandal.call("send " + line[0] + " KC3.debug 0"), "ok");
    EXPECT_EQ(survivor.call("debug-pull 0 5"), "none");
}

TEST_F(kc3_two_process, garbage_in_a_queue_block_jams_it_for_no_longer_than_a_few_seconds)
{
    helper_process receiver(id()), vandal(id()), writer(id());
    ASSERT_EQ(receiver.call("receive q.junk 1"), "parked");
    // Returns when the garbage has ended, so the clock started next measures the recovery alone.
    ASSERT_EQ(words(vandal.call("garbage q.junk 300 7", 10000)).at(0), "ok");
    // A fresh writer gets a message through soon after the garbage stopped.
    const auto start = std::chrono::steady_clock::now();
    auto since = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    bool sent = false;
    while (!sent && since() < 6000) {
        // Every attempt sends a new message of size 77 and may wait up to 500 ms for room. The
        // size tells it apart from whatever else the receiver was handed.
        const auto m = words(writer.call("alloc 1 77"));
        ASSERT_EQ(m.size(), 3u);
        sent = writer.call("send " + m[0] + " q.junk 500") == "ok";
    }
    EXPECT_TRUE(sent);
    // Values of the garbage may have been handed on (and refused) before it.
    EXPECT_EQ(receiver.call("got-size 77 5000"), "yes");
    EXPECT_LT(since(), 5000) << "from the end of the garbage to the message's delivery";
    const int depth = std::stoi(writer.call("depth q.junk"));
    EXPECT_TRUE(depth >= 0 && depth <= 16);
    // A parked receiver whose queue was spoiled, and nobody posts: its stop
    // still returns, promptly.
    ASSERT_EQ(receiver.call("receive q.jam 1"), "parked");
    ASSERT_EQ(words(vandal.call("garbage q.jam 100 8", 10000)).at(0), "ok");
    // The helper gets 15 seconds to answer, well over the 5 allowed, so a slow stop is reported
    // with its time and only one that hangs gives an empty answer.
    const std::string stopped = receiver.call("stop q.jam", 15000);
    ASSERT_FALSE(stopped.empty()) << "stop did not return";
    EXPECT_LE(std::stoi(stopped), 5000);
}

TEST_F(kc3_two_process, a_reference_to_a_block_made_again_under_its_id_takes_no_new_message)
{
    helper_process survivor(id()), reader(id());
    // Keeps the queue and the reference in it alive when the victim, the only holder of the block,
    // is killed.
    ASSERT_EQ(reader.call("depth q.stale"), "0") << "the reader holds the queue";
    std::vector<std::string> made;
    {
        // The only holder of a block queues a message from it and is killed.
        helper_process victim(id());
        made = words(victim.call("alloc 1 100"));
        ASSERT_EQ(made.size(), 3u);
        ASSERT_EQ(victim.call("send " + made[0] + " q.stale 0"), "ok");
        ASSERT_EQ(victim.call_and_reap("die"), "dying");
    }
    // The block went with it; the survivor's next message makes it again
    // and lies where the queued one did.
    const auto again = words(survivor.call("alloc 1 100"));
    ASSERT_EQ(again.size(), 3u);
    // The new message must have the same block id and offset as the dead one. Otherwise the stale
    // reference would fail for a simpler reason and the test would show nothing.
    ASSERT_EQ(again[1], made[1]);
    ASSERT_EQ(again[2], made[2]);
    const auto got = words(reader.call("take q.stale 0"));
    EXPECT_EQ(got.at(0), "none") << "the queued reference named the block that died";
    // Runs only if the stale reference was accepted after all, to give back what the take
    // acquired.
    if (got.size() > 3) reader.call("release " + got[3]);
    EXPECT_EQ(reader.call("refused"), "1") << "and was counted";
    // A rejected take must leave the count alone, for the numbers it carried now point at the
    // survivor's message.
    EXPECT_EQ(survivor.call("refs " + again[0]), "1") << "the survivor's message keeps its count";
}

// A process that used the library and ended cleanly, by returning from main
// or by exit() with a receive thread still running and a message still held,
// leaves no file of its own in the name folder; the objects another process
// still holds stay, and once that one ends too the folder is empty.
TEST_F(kc3_two_process, a_clean_exit_leaves_nothing_of_its_own_in_the_name_folder)
{
    namespace fs = std::filesystem;
    for (const char* ending : {"quit", "exit"}) {
        std::string pattern = (dir.parent_path() / "zav_kc3_exit_XXXXXX").string();
        // Replaces the six X characters in pattern with a unique name and creates the folder. A
        // folder per round means the listings below show nothing but the files of these two
        // helpers.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        const fs::path folder = pattern;
        // Remembers the test's own setting. The variable points at the new folder only while the
        // two helpers are started, since a child process takes its environment from its parent at
        // that moment.
        const std::string shared = std::getenv("ZAV_NAME_DIR");
        ::setenv("ZAV_NAME_DIR", folder.c_str(), 1);
        auto stays = std::make_unique<helper_process>(id()), leaves = std::make_unique<helper_process>(id());
        ::setenv("ZAV_NAME_DIR", shared.c_str(), 1);
        const auto files = [&] {
            std::set<std::string> s;
            for (const auto& e : fs::directory_iterator(folder)) s.insert(e.path().filename().string());
            return s;
        };

        // Each posts to the other and receives: on a receive thread, by pull
        // and by a parked receiver woken by the post.
        ASSERT_EQ(stays->call("receive q.thread 0"), "running");
        ASSERT_EQ(leaves->call("receive q.back 0"), "running");
        ASSERT_EQ(leaves->call("pull-mode q.pull"), "ok");
        const bool quit = std::string(ending) == "quit";
        if (quit) {
            ASSERT_EQ(leaves->call("receive q.park 1"), "parked");
        }
        const auto frame = words(leaves->call("alloc 3 5000"));
        ASSERT_EQ(frame.size(), 3u);
        ASSERT_EQ(leaves->call("send " + frame[0] + " q.thread 1000"), "ok");
        EXPECT_EQ(stays->call("delivered 1 4000"), "1 5000");
        // Two messages reach callbacks in either round: one each on q.back and q.park when
        // quitting, or both on q.back when exiting with no parked receiver. The one on q.pull is
        // fetched by take, so the delivered count below is 2 in both cases.
        for (const char* q : {"q.pull", "q.back", quit ? "q.park" : "q.back"}) {
            const auto m = words(stays->call("alloc 1 40"));
            ASSERT_EQ(m.size(), 3u);
            ASSERT_EQ(stays->call(std::string("send ") + m[0] + " " + q + " 1000"), "ok");
        }
        EXPECT_EQ(words(leaves->call("take q.pull 1000")).size(), 10u) << "taken and held";
        EXPECT_EQ(leaves->call("delivered 2 4000"), "2 40");

        char run[32];
        // The process id becomes eight uppercase hexadecimal digits: 4660 gives
        // TXKC4_run_00001234_.
        std::snprintf(run, sizeof run, "TXKC4_run_%08X_", unsigned(leaves->pid()));
        const std::string wake =
            platform::named::object_file_of(Kelvo::Zuzuzerodured3::implementation::kernel_name(
                Kelvo::Zuzuzerodured3::implementation::process_wake_name(unsigned(leaves->pid()))));
        const auto its_own = [&] {
            std::vector<std::string> own;
            for (const auto& f : files())
                if (f.find(run) != std::string::npos || f == wake) own.push_back(f);
            return own;
        };
        // Without this the later check for no files would pass even if the names searched for were
        // wrong.
        ASSERT_FALSE(its_own().empty()) << "the run is marked while it lasts";

        leaves->call(ending, 0);
        int status = -1;
        ASSERT_TRUE(leaves->reap(10000, &status)) << ending;
        // Demands a normal end with code 0, so a crash on the way out fails here even if the
        // folder is tidy.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ending;
        EXPECT_EQ(its_own(), std::vector<std::string>()) << ending;
        EXPECT_FALSE(files().empty()) << "what the other process holds stays";
        // The remaining process can still use its queue, so the other one's cleanup took nothing
        // away from it.
        EXPECT_EQ(stays->call("depth q.thread"), "0");

        stays->call("quit", 0);
        ASSERT_TRUE(stays->reap(10000, &status));
        // With the last holder gone the shared objects must have been removed too.
        EXPECT_EQ(files(), std::set<std::string>()) << ending;
        leaves.reset();
        stays.reset();
        fs::remove_all(folder);
    }
}
