// Named semaphores are shared by name, count units, and refuse to pass their maximum.
#include "platform/d3d11/named_semaphore.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

namespace platform::d3d11 {
namespace {

// Named semaphores outlive their process: one left by a test process that was
// killed midway keeps its count, and a later process may get the same number.
// A random part beside the process's number keeps such a leftover from ever
// being opened here as a fresh semaphore.
std::string unique_name(const char* what)
{
    static const std::string tag = std::to_string(getpid()) + "_" + std::to_string(std::random_device{}());
    return std::string("ZAV_TEST_SEM_") + what + "_" + tag;
}

struct removed_after {
    std::string name;
    ~removed_after() { remove_named_semaphore(name); }
};

TEST(named_semaphore, two_opens_share_one_count)
{
    removed_after n{unique_name("share")};
    auto a = named_semaphore::create_or_open(n.name, 3, 3);
    auto b = named_semaphore::create_or_open(n.name, 3, 3);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->try_wait());
    EXPECT_TRUE(b->try_wait());
    long previous = -1;
    ASSERT_TRUE(a->release(1, &previous));
    EXPECT_EQ(previous, 1);  // two taken of three, one given back after the read
    EXPECT_TRUE(b->try_wait());
    EXPECT_TRUE(b->try_wait());
    EXPECT_FALSE(a->try_wait());  // all three taken: never waits
}

TEST(named_semaphore, release_past_the_maximum_fails_and_changes_nothing)
{
    removed_after n{unique_name("max")};
    auto s = named_semaphore::create_or_open(n.name, 2, 2);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->release(1));
    ASSERT_TRUE(s->try_wait());
    long previous = -1;
    EXPECT_FALSE(s->release(2, &previous));
    EXPECT_EQ(previous, -1);
    EXPECT_TRUE(s->release(1, &previous));
    EXPECT_EQ(previous, 1);
}

TEST(named_semaphore, another_process_sees_the_units_taken_here)
{
    removed_after n{unique_name("proc")};
    auto s = named_semaphore::create_or_open(n.name, 10, 10);
    ASSERT_TRUE(s && s->try_wait() && s->try_wait());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto other = named_semaphore::create_or_open(n.name, 10, 10);
        long previous = 0;
        bool ok = other && other->try_wait() && other->release(1, &previous) && previous == 7;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(named_semaphore, names_map_to_one_safe_path)
{
    EXPECT_EQ(semaphore_path_of("TVX_ZAV_GPU_5_-1"), "/TVX_ZAV_GPU_5_-1");
    EXPECT_EQ(semaphore_path_of("a/b c"), "/a%2Fb%20c");
    EXPECT_FALSE(named_semaphore::create_or_open(unique_name("bad"), 5, 4));
}

}  // namespace
}  // namespace platform::d3d11
