/*
 * Checks thread names, priorities and processor moves by comparing the platform calls with what
 * the kernel itself reports, through /proc, getpriority and the sched calls. Work that changes the
 * calling thread runs on a short-lived thread. Stronger priorities and moves depend on the
 * process's rights and on the processors it may use, so those checks accept either outcome or are
 * skipped where the machine leaves no choice.
 */
#include "platform/thread/processor.h"
#include "platform/thread/thread_name.h"
#include "platform/thread/thread_priority.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Reads the name back from the kernel rather than from the code under test. getline drops the
// newline that ends the file, and a thread that does not exist gives an empty name.
std::string kernel_name_of(unsigned long thread_id)
{
    std::ifstream comm("/proc/self/task/" + std::to_string(thread_id) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Runs body on a fresh thread, so that names and priorities set there do not
// stay on the test's own thread.
template <class F>
void on_own_thread(F body)
{
    // Joined before returning, so a body may capture the caller's locals by reference.
    std::thread t(body);
    t.join();
}

}  // namespace

TEST(name_thread, names_the_calling_thread_and_cuts_long_names_at_a_character_boundary)
{
    // The kernel column is what comm must show: a name holds at most 15 bytes there. "zav:io
    // worker " is 14 bytes, so a two-byte character after it does not fit and is left out whole.
    struct row {
        const char* name;
        const char* kernel;
    };
    const row rows[] = {
        {"zav:io", "zav:io"},
        {"exactly15bytes!", "exactly15bytes!"},
        {"zav:io worker thread", "zav:io worker t"},
        // "\xc3\xa9" is one character; byte 15 would split it.
        {"zav:io worker \xc3\xa9t\xc3\xa9", "zav:io worker "},
        {"", ""},
    };
    for (const row& r : rows) {
        on_own_thread([&] {
            EXPECT_TRUE(platform::name_thread(platform::current_thread_id(), r.name));
            EXPECT_EQ(kernel_name_of(platform::current_thread_id()), r.kernel) << r.name;
        });
    }
}

TEST(name_thread, names_another_thread_of_the_process_by_its_id)
{
    // Guards id and named, which the two threads use to take turns: the other one publishes its
    // id, then stays alive until it has been named.
    std::mutex lock;
    std::condition_variable changed;
    unsigned long id = 0;
    bool named = false;
    std::thread other([&] {
        std::unique_lock guard(lock);
        id = platform::current_thread_id();
        changed.notify_all();
        // Waiting releases the lock, which lets the test's thread see the id.
        changed.wait(guard, [&] { return named; });
    });
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return id != 0; });
    }
    // The other thread is still blocked in its wait, so its id cannot have ended or been reused.
    EXPECT_TRUE(platform::name_thread(id, "zav:other"));
    EXPECT_EQ(kernel_name_of(id), "zav:other");
    {
        std::lock_guard guard(lock);
        // Set under the lock so that the change cannot fall between the other thread's test of
        // named and its going to sleep, which would lose the wake-up.
        named = true;
    }
    changed.notify_all();
    other.join();

    // A thread that is not ours cannot be named, and that is no failure worth more than false.
    EXPECT_FALSE(platform::name_thread(0x7fffffff, "nobody"));
    // A null name is refused even for a valid thread.
    EXPECT_FALSE(platform::name_thread(platform::current_thread_id(), nullptr));
}

TEST(thread_priority, every_class_has_its_schedule)
{
    using platform::thread_priority;
    struct row {
        thread_priority priority;
        int policy;
        int nice;
    };
    const row rows[] = {
        {thread_priority::idle, SCHED_IDLE, 19},        {thread_priority::lowest, SCHED_OTHER, 10},
        {thread_priority::below_normal, SCHED_OTHER, 5}, {thread_priority::normal, SCHED_OTHER, 0},
        {thread_priority::above_normal, SCHED_OTHER, -5}, {thread_priority::highest, SCHED_OTHER, -10},
        {thread_priority::time_critical, SCHED_FIFO, -20},
    };
    // One above 19, the weakest nice value, so that the first row passes the comparison as well.
    int last_nice = 20;
    for (const row& r : rows) {
        const platform::thread_schedule s = platform::schedule_for(r.priority);
        EXPECT_EQ(s.policy, r.policy);
        EXPECT_EQ(s.nice, r.nice);
        // A lower nice value is a stronger claim on the processor, so the rows must stay in order
        // from weakest to strongest.
        EXPECT_LT(s.nice, last_nice) << "each class is stronger than the one before";
        last_nice = s.nice;
    }
    // The exact real-time priority is left open; it must just not be below the system's minimum
    // for SCHED_FIFO.
    EXPECT_GE(platform::schedule_for(thread_priority::time_critical).fifo_priority, sched_get_priority_min(SCHED_FIFO));
}

TEST(thread_priority, weaker_classes_always_take_effect_and_stronger_ones_never_fail_loudly)
{
    on_own_thread([] {
        // Lowering its own priority needs no special rights on Linux, so success is required here.
        EXPECT_TRUE(platform::set_current_thread_priority(platform::thread_priority::below_normal));
        // Linux keeps a nice value for each thread, and PRIO_PROCESS with a thread id reads that
        // thread's own.
        EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(platform::current_thread_id())), 5);
        EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    });
    // Another fresh thread, so that it does not begin at the nice value of 5 set above.
    on_own_thread([] {
        EXPECT_TRUE(platform::set_current_thread_priority(platform::thread_priority::idle));
        EXPECT_EQ(sched_getscheduler(0), SCHED_IDLE);
    });
    on_own_thread([] {
        // Granted or refused depending on the rights of the process; either way
        // the thread keeps running under a valid policy.
        const bool granted = platform::set_current_thread_priority(platform::thread_priority::time_critical);
        const int policy = sched_getscheduler(0);
        if (granted) EXPECT_EQ(policy, SCHED_FIFO);
        else EXPECT_TRUE(policy == SCHED_FIFO || policy == SCHED_OTHER);
        platform::set_current_thread_priority(platform::thread_priority::normal);
    });
}

// A move lands the thread on another processor and leaves it the processors
// it had; a thread that may run on one processor only stays where it is.
TEST(move_off_processor, moves_the_thread_and_keeps_its_affinity)
{
    on_own_thread([] {
        cpu_set_t before;
        ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
        const int here = platform::current_processor();
        ASSERT_GE(here, 0);
        // No processor has a negative number, so this is refused without touching the affinity.
        EXPECT_FALSE(platform::move_off_processor(-1));
        // With a single allowed processor there is nowhere to move to, so the move is tried only
        // from two upwards.
        if (CPU_COUNT(&before) >= 2) {
            EXPECT_TRUE(platform::move_off_processor(here));
            EXPECT_NE(platform::current_processor(), here);
        }
        cpu_set_t after;
        ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
        // Must hold whether or not the move was tried, since the earlier refusal may not change
        // the mask either.
        EXPECT_TRUE(CPU_EQUAL(&before, &after));

        // Asked again, because the thread may have moved since here was read.
        const int now = platform::current_processor();
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(now, &one);
        // Pins the thread to the processor it is on, which leaves no other to go to, so the next
        // move must report false on any machine.
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        EXPECT_FALSE(platform::move_off_processor(now));
        EXPECT_EQ(platform::current_processor(), now);
        ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
        // Compared with the pinned mask, not with before: a refused move keeps the affinity the
        // thread had when it was called.
        EXPECT_TRUE(CPU_EQUAL(&one, &after));
    });
}
