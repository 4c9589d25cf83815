#include "runtime/strings/unique_name.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using Zurudezave::ZAV::Plugins::Lib::strings::unique_name;

namespace {

class unique_name_test : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override
    {
        char pattern[] = "/tmp/zav_unique_XXXXXX";
        dir = ::mkdtemp(pattern);
        ::setenv("ZAV_NAME_DIR", dir.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("ZAV_NAME_DIR");
        std::filesystem::remove_all(dir);
    }
};

}  // namespace

TEST_F(unique_name_test, one_claim_per_name_until_released_or_destroyed)
{
    unique_name first("zav.5961");
    unique_name second("zav.5961");
    EXPECT_TRUE(first.valid());
    EXPECT_EQ(first.name(), "zav.5961");
    EXPECT_FALSE(second.valid());
    EXPECT_EQ(second.name(), "");
    EXPECT_TRUE(unique_name("zav.5962").valid());

    first.release();
    EXPECT_FALSE(first.valid());
    first.release();  // nothing more to give up
    {
        unique_name again("zav.5961");
        EXPECT_TRUE(again.valid());
        EXPECT_FALSE(unique_name("zav.5961").valid());
    }
    EXPECT_TRUE(unique_name("zav.5961").valid());
}

TEST_F(unique_name_test, empty_name_and_default_object_hold_nothing)
{
    unique_name none;
    EXPECT_FALSE(none.valid());
    EXPECT_EQ(none.shared_globals(), nullptr);
    unique_name empty("");
    EXPECT_FALSE(empty.valid());
    EXPECT_NE(empty.shared_globals(), nullptr);
}

TEST_F(unique_name_test, moving_keeps_the_claim_and_assignment_releases_the_target)
{
    unique_name a("moved");
    unique_name b(std::move(a));
    EXPECT_FALSE(a.valid());
    EXPECT_TRUE(b.valid());
    { unique_name dropped(std::move(a)); }  // the moved-from object releases nothing
    EXPECT_FALSE(unique_name("moved").valid());

    unique_name target("target");
    target = std::move(b);
    EXPECT_EQ(target.name(), "moved");
    EXPECT_FALSE(b.valid());
    EXPECT_FALSE(unique_name("moved").valid());
    EXPECT_TRUE(unique_name("target").valid());

    target = std::move(target);
    EXPECT_EQ(target.name(), "moved");
}

TEST_F(unique_name_test, the_set_lives_exactly_as_long_as_its_users)
{
    std::weak_ptr<unique_name::globals> old;
    {
        unique_name a("x");
        unique_name b("y");
        EXPECT_EQ(a.shared_globals(), b.shared_globals());
        old = a.shared_globals();
        EXPECT_EQ(old.lock()->names.size(), 2u);
    }
    EXPECT_TRUE(old.expired());
    unique_name c("x");
    EXPECT_TRUE(c.valid());
    EXPECT_EQ(c.shared_globals()->names.size(), 1u);
}

TEST_F(unique_name_test, racing_threads_give_one_holder)
{
    constexpr int threads = 8;
    std::atomic<int> holders{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            for (int round = 0; round < 50; ++round) {
                unique_name n("race");
                if (n.valid()) {
                    const int now = holders.fetch_add(1) + 1;
                    EXPECT_EQ(now, 1);
                    holders.fetch_sub(1);
                }
            }
        });
    go = true;
    for (auto& t : pool) t.join();
    EXPECT_TRUE(unique_name("race").valid());
}

// Runs only in the child that the next test starts: claims the name, reports
// whether it got it, and holds it until killed.
TEST(unique_name_child, DISABLED_holds_a_claim)
{
    const char* name = std::getenv("ZAV_TEST_CLAIM");
    const char* fd_text = std::getenv("ZAV_TEST_READY_FD");
    if (!name || !fd_text) GTEST_SKIP();
    unique_name n(name);
    const char answer = n.valid() ? 'y' : 'n';
    if (::write(std::atoi(fd_text), &answer, 1) != 1) std::_Exit(3);
    for (;;) ::pause();
}

TEST_F(unique_name_test, a_name_held_by_another_process_is_free_once_it_dies)
{
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const std::string fd_text = std::to_string(ready[1]);
    ::setenv("ZAV_TEST_CLAIM", "zav.across", 1);
    ::setenv("ZAV_TEST_READY_FD", fd_text.c_str(), 1);
    char exe[] = "/proc/self/exe";
    char filter[] = "--gtest_filter=unique_name_child.DISABLED_holds_a_claim";
    char disabled[] = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe, filter, disabled, nullptr};
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::fcntl(ready[1], F_SETFD, 0);  // the write end goes across exec
        ::dup2(null_fd, 1);
        ::execv(exe, argv);
        ::_exit(127);
    }
    ::unsetenv("ZAV_TEST_CLAIM");
    ::unsetenv("ZAV_TEST_READY_FD");
    ::close(null_fd);
    ::close(ready[1]);

    pollfd p{ready[0], POLLIN, 0};
    char answer = 0;
    const bool answered = ::poll(&p, 1, 20000) == 1 && ::read(ready[0], &answer, 1) == 1;
    ::close(ready[0]);
    EXPECT_TRUE(answered);
    EXPECT_EQ(answer, 'y');
    EXPECT_FALSE(unique_name("zav.across").valid());

    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(unique_name("zav.across").valid());
}
