/*
 * Checks that a name has one holder at a time, across objects, threads and processes, and that
 * giving it up removes its file. Each test points ZAV_NAME_DIR at its own temporary folder, so the
 * files can be counted and planted by hand. What decides a claim is the lock on the file, not the
 * file's presence, and several tests set the two apart.
 */
#include "platform/names/name_claim.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using platform::name_claim;
using platform::name_claim_status;

namespace {

class name_claim_test : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        char pattern[] = "/tmp/zav_names_XXXXXX";
        dir = ::mkdtemp(pattern);
        ::setenv("ZAV_NAME_DIR", dir.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("ZAV_NAME_DIR");
        fs::remove_all(dir);
    }
    // Counts whatever is in the folder, under any name, so a stray file written by a claim would
    // show too.
    size_t files() const
    {
        return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
};

}  // namespace

TEST_F(name_claim_test, one_holder_at_a_time_and_release_removes_the_file)
{
    name_claim first, second;
    EXPECT_EQ(first.claim("zav.quic.5961"), name_claim_status::created);
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(fs::exists(dir / "zav-name-zav.quic.5961"));
    EXPECT_EQ(second.claim("zav.quic.5961"), name_claim_status::already_exists);
    EXPECT_FALSE(second.held());

    // The move carries the descriptor over without unlocking, so the name stays taken throughout.
    name_claim moved(std::move(first));
    EXPECT_FALSE(first.held());
    // The moved-from object has fd -1 and returns early; otherwise it could remove the file that
    // moved still holds.
    first.close();  // nothing to give up
    EXPECT_EQ(second.claim("zav.quic.5961"), name_claim_status::already_exists);

    moved.close();
    EXPECT_EQ(files(), 0u);
    EXPECT_EQ(second.claim("zav.quic.5961"), name_claim_status::created);
}

TEST_F(name_claim_test, a_file_left_by_an_ended_holder_does_not_block)
{
    // The file is there but nobody has it locked, so the claim opens it and gets the lock at once.
    std::ofstream(dir / "zav-name-left") << "";
    name_claim c;
    EXPECT_EQ(c.claim("left"), name_claim_status::created);
}

TEST_F(name_claim_test, names_stay_inside_the_directory_and_apart)
{
    EXPECT_EQ(platform::name_file_of("a-Z_0.9"), "zav-name-a-Z_0.9");
    EXPECT_EQ(platform::name_file_of("../x"), "zav-name-..%2Fx");
    // The length is given because a plain literal would end at the zero byte.
    EXPECT_EQ(platform::name_file_of(std::string("a\0b", 3)), "zav-name-a%00b");
    // The percent sign is escaped as well: "/" gives %2F and "%2F" gives %252F, so the two names
    // keep separate files.
    EXPECT_EQ(platform::name_file_of("%2F"), "zav-name-%252F");
    EXPECT_EQ(platform::name_file_of("\xff "), "zav-name-%FF%20");

    name_claim a, b, c, d;
    EXPECT_EQ(a.claim("../../escape"), name_claim_status::created);
    EXPECT_EQ(b.claim(".."), name_claim_status::created);
    // An empty name is still a name: its file is the bare prefix.
    EXPECT_EQ(c.claim(""), name_claim_status::created);
    EXPECT_EQ(d.claim("..%2F..%2Fescape"), name_claim_status::created);
    EXPECT_EQ(files(), 4u);
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape"));
}

TEST_F(name_claim_test, a_link_in_place_of_the_file_is_not_followed)
{
    const fs::path target = dir / "target";
    fs::create_symlink(target, dir / "zav-name-linked");
    name_claim c;
    // O_NOFOLLOW makes the open fail on the link. The target does not exist, so the next check
    // shows that O_CREAT did not make it through the link.
    EXPECT_EQ(c.claim("linked"), name_claim_status::failed);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(name_claim_test, a_missing_directory_fails_the_claim)
{
    ::setenv("ZAV_NAME_DIR", (dir / "absent").c_str(), 1);
    name_claim c;
    // O_CREAT makes a file but not its directory, so the open fails, and claim_within would not
    // retry such a result.
    EXPECT_EQ(c.claim("x"), name_claim_status::failed);
    ::unsetenv("ZAV_NAME_DIR");
    EXPECT_EQ(platform::name_directory(), "/dev/shm");
}

// Processes that take and give up the same name over and over, each
// release removing the file and the next claim making it again, are still
// never two holders at once, and leave nothing behind.
TEST_F(name_claim_test, racing_processes_exclude_each_other_and_leave_nothing)
{
    constexpr int processes = 3, rounds = 400;
    // Shared anonymous memory stays common to parent and children after fork, where ordinary
    // variables would be copied. The counters must be built before the first fork.
    auto* inside = static_cast<std::atomic<int>*>(
        ::mmap(nullptr, sizeof(std::atomic<int>) * 2, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(inside, MAP_FAILED);
    new (inside) std::atomic<int>(0);
    new (inside + 1) std::atomic<int>(0);  // times two were inside at once
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int k = 0; k < rounds; ++k) {
                name_claim c;
                if (c.claim_within("raced", 5000) != name_claim_status::created) ::_exit(2);
                // fetch_add returns the value before the addition, so anything but 0 means another
                // process is between its claim and its release.
                if (inside[0].fetch_add(1) != 0) inside[1].fetch_add(1);
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                // Has to come before c is destroyed, since the next holder may enter as soon as
                // the claim is given up.
                inside[0].fetch_sub(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_EQ(inside[1].load(), 0) << "two holders at once";
    ::munmap(inside, sizeof(std::atomic<int>) * 2);
    EXPECT_EQ(files(), 0u);
}

TEST_F(name_claim_test, a_claim_within_a_time_waits_for_the_holder_or_gives_up)
{
    name_claim first, second;
    ASSERT_EQ(first.claim("waited"), name_claim_status::created);
    // Taken before the call, so the time measured cannot be shorter than the wait, whose deadline
    // is set inside it.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(second.claim_within("waited", 50), name_claim_status::already_exists);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        first.close();
    });
    // The claim is tried again about every millisecond, so it succeeds soon after the release at
    // 20 ms, far from the limit.
    EXPECT_EQ(second.claim_within("waited", 5000), name_claim_status::created);
    release.join();
    second.close();
    EXPECT_EQ(files(), 0u);
}
