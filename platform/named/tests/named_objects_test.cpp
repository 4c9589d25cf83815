/*
 * Runs named mappings and events against a real directory: each test gets a fresh temporary folder
 * through ZAV_NAME_DIR, so the files behind the objects can be looked at directly. Crashes are
 * staged with forked children ended by SIGKILL, which leaves the kernel to drop their locks while
 * their files stay behind. The steps inside a test depend on one another, since the same names are
 * opened, closed and opened again to pass from live to stale or gone. Several tests end by
 * requiring an empty folder, which covers the directory lock's file as well.
 */
#include "platform/named/event.h"
#include "platform/named/named_mapping.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace platform::named;

namespace {

class named_objects_test : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/zav_named_XXXXXX";
        dir = ::mkdtemp(pattern);
        ::setenv("ZAV_NAME_DIR", dir.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("ZAV_NAME_DIR");
        // The locals of a test body are destroyed before TearDown, so its mappings have closed by
        // the time the folder goes.
        fs::remove_all(dir);
    }
    fs::path file(const std::string& name) const { return dir / object_file_of(name); }
};

// Runs body in a child that ends by SIGKILL, holding whatever body opened.
template <class F>
void in_killed_child(F body)
{
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A mapping local to body is closed when body returns, so a body that must die while
        // holding one raises SIGKILL itself before its end.
        body();
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A body whose set-up fails leaves with _exit(1), which is no signal and so fails here.
    ASSERT_TRUE(WIFSIGNALED(status));
}

}  // namespace

TEST_F(named_objects_test, mapping_is_shared_zeroed_private_and_goes_with_its_last_holder)
{
    mapping a, b, c;
    // Starts as the opposite of the expected answer, so that the check below proves open wrote it.
    bool existed = true;
    ASSERT_TRUE(a.open("q one", 4096, open_mode::create_or_open, &existed));
    EXPECT_FALSE(existed);
    EXPECT_EQ(a.data()[100], 0);
    a.data()[100] = 7;
    // A flock belongs to the open file description, not to the process, so a and b count as two
    // holders although one process has both.
    ASSERT_TRUE(b.open("q one", 4096, open_mode::must_exist, &existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(b.data()[100], 7);
    EXPECT_FALSE(c.open("q one", 8192, open_mode::create_or_open)) << "larger than the object";
    // Masking with perms::all leaves the nine access bits, which must be exactly 0600.
    EXPECT_EQ(fs::status(file("q one")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    a.close();
    EXPECT_TRUE(object_exists("q one"));
    b.close();
    EXPECT_FALSE(fs::exists(file("q one")));
    EXPECT_TRUE(fs::is_empty(dir)) << "the directory lock's file goes with the last object";
    EXPECT_FALSE(object_exists("q one"));
    EXPECT_FALSE(a.open("q one", 4096, open_mode::must_exist));
    // Byte 100 held 7 in the old object; reading 0 now shows that this is a new one and not the
    // old file mapped again.
    ASSERT_TRUE(a.open("q one", 4096, open_mode::create_or_open, &existed));
    EXPECT_FALSE(existed);
    EXPECT_EQ(a.data()[100], 0);
}

TEST_F(named_objects_test, names_are_escaped_and_too_long_ones_fail)
{
    // The slash is byte 0x2F and becomes %2F, while dots are kept: ".." without a slash beside it
    // cannot climb out of the folder.
    EXPECT_EQ(object_file_of("a/../b"), "zav-obj-a%2F..%2Fb");
    mapping m;
    // The 8 bytes of the prefix and 300 of the name make 308, above the 255 bytes Linux allows in
    // a file name.
    EXPECT_FALSE(m.open(std::string(300, 'x'), 64, open_mode::create_or_open));
    EXPECT_TRUE(object_file_of(std::string(300, 'x')).empty());
}

TEST_F(named_objects_test, another_users_or_shared_file_is_never_used)
{
    mapping m;
    // Shows first that an open in this folder works, so that the refusals below come from the file
    // and not from the folder.
    ASSERT_TRUE(m.open("mine", 64, open_mode::create_or_open));
    m.close();
    // A world-readable file of the same name is not ours to trust.
    const fs::path p = file("foreign");
    { std::FILE* f = std::fopen(p.c_str(), "w"); std::fclose(f); }
    ::chmod(p.c_str(), 0644);
    // The file belongs to this user, so its 0644 mode alone has to be enough for the refusal, even
    // where creation is allowed.
    EXPECT_FALSE(m.open("foreign", 64, open_mode::create_or_open));
    if (::geteuid() == 0) {
        ::chmod(p.c_str(), 0600);
        // Giving a file away needs root. The mode is back at 0600 by now, which leaves the owner
        // as the reason to refuse.
        ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(m.open("foreign", 64, open_mode::create_or_open));
    }
}

TEST_F(named_objects_test, a_killed_holders_object_is_stale_and_swept)
{
    in_killed_child([] {
        mapping m;
        if (!m.open("left", 64, open_mode::create_or_open)) ::_exit(1);
        // Leaves a mark that would show at the end of the test if the stale content were used
        // again.
        m.data()[0] = 9;
        mapping n;
        n.open("left too", 64, open_mode::create_or_open);
        ::raise(SIGKILL);
    });
    EXPECT_TRUE(fs::exists(file("left")));
    mapping m;
    // The open finds a file without a holder: it must fail, and take away this one file but not
    // its stale neighbour.
    EXPECT_FALSE(m.open("left", 64, open_mode::must_exist));
    EXPECT_FALSE(fs::exists(file("left")));
    EXPECT_TRUE(fs::exists(file("left too")));
    sweep_stale();
    EXPECT_FALSE(fs::exists(file("left too")));
    EXPECT_TRUE(fs::is_empty(dir)) << "a sweep that leaves nothing takes the lock's file too";
    bool existed = true;
    ASSERT_TRUE(m.open("left", 64, open_mode::create_or_open, &existed));
    EXPECT_FALSE(existed);
    EXPECT_EQ(m.data()[0], 0);
}

TEST_F(named_objects_test, auto_and_manual_reset_events)
{
    event a, a2, m;
    ASSERT_TRUE(a.open("ev", false, true));
    // Asks for the opposite kind and an unset start. Neither may change the live event, so the
    // signal a was created with is still there for a2 to take.
    ASSERT_TRUE(a2.open("ev", true, false)) << "the creator decided the kind";
    EXPECT_FALSE(a2.manual_reset());
    EXPECT_TRUE(a2.wait(0));
    EXPECT_FALSE(a.wait(0)) << "an auto-reset signal is taken once";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(a.wait(50));
    // The 5 ms of slack under the 50 asked for allows for a wait that ends slightly early by this
    // clock.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
    ASSERT_TRUE(m.open_unnamed(true, false));
    m.set();
    EXPECT_TRUE(m.wait(0));
    EXPECT_TRUE(m.wait(0)) << "manual reset stays set";
    m.reset();
    EXPECT_FALSE(m.wait(0));
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        a2.set();
    });
    // The signal is given through a2 and awaited through a, so the wake-up has to cross from one
    // opening of the event to the other.
    EXPECT_TRUE(a.wait(5000));
    setter.join();
}

TEST_F(named_objects_test, wait_any_over_33_and_wait_all_takes_only_all)
{
    event many[33];
    event* list[33];
    for (int i = 0; i < 33; ++i) {
        ASSERT_TRUE(many[i].open_unnamed(false, false));
        list[i] = &many[i];
    }
    EXPECT_EQ(wait_any(list, 33, 0), -1);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        many[32].set();
    });
    // Only the last entry is signalled, so 32 shows that the wait watches the whole list and
    // reports a position counted from 0.
    EXPECT_EQ(wait_any(list, 33, 5000), 32);
    setter.join();
    // The list has 33 entries, so this call relies on the count being refused before the entries
    // are read.
    EXPECT_EQ(wait_any(list, 34, 0), -1) << "beyond the limit";

    many[0].set();
    many[1].set();
    // many[2] is unset, so the wait runs out after 20 ms. It must not have used up the two signals
    // that were there, as a wait taking them one by one would.
    EXPECT_FALSE(wait_all(list, 3, 20));
    EXPECT_TRUE(many[0].word().load() == 1 && many[1].word().load() == 1) << "signals left in place";
    many[2].set();
    EXPECT_TRUE(wait_all(list, 3, 0));
    EXPECT_EQ(wait_any(list, 3, 0), -1) << "all three taken";
    EXPECT_FALSE(wait_all(list, 5, 0));
}

TEST_F(named_objects_test, robust_claim_passes_from_a_dead_holder_but_never_from_a_live_one)
{
    event e;
    // Kept open across the child's death, so that the object and the claim state inside it outlive
    // the child.
    ASSERT_TRUE(e.open("claims", false, false));
    in_killed_child([] {
        event mine;
        if (!mine.open("claims", false, false)) ::_exit(1);
        mine.claim(1).lock(infinite);
        ::raise(SIGKILL);
    });
    // The claim is obtained, but with a result that tells the new holder its predecessor died
    // inside. After the unlock the next lock reports a plain taken again.
    EXPECT_EQ(e.claim(1).lock(1000), claim_result::taken_after_death);
    e.claim(1).unlock();
    EXPECT_EQ(e.claim(1).lock(0), claim_result::taken);
    // The main thread holds the claim at this point, and a live holder is waited for until the
    // time is up, not replaced.
    std::thread other([&] { EXPECT_EQ(e.claim(1).lock(50), claim_result::timed_out); });
    other.join();
    e.claim(1).unlock();
    // Claim 0 is separate from claim 1 and was not touched by the death.
    EXPECT_EQ(e.claim(0).lock(0), claim_result::taken);
    e.claim(0).unlock();
    EXPECT_FALSE(e.claim(2).valid());
}

TEST_F(named_objects_test, an_owner_mark_tells_an_owned_object_from_one_merely_held)
{
    mapping held;
    ASSERT_TRUE(held.open("owned", 64, open_mode::create_or_open));
    EXPECT_FALSE(held.owner_present());
    {
        // The inner scope ends the owner through its destructor, which closes it while held still
        // has the object mapped.
        mapping owner;
        ASSERT_TRUE(owner.open("owned", 64, open_mode::must_exist));
        ASSERT_TRUE(owner.mark_owner());
        EXPECT_TRUE(held.owner_present());
        EXPECT_TRUE(object_owned("owned"));
    }
    EXPECT_FALSE(held.owner_present()) << "the owner let go";
    EXPECT_FALSE(fs::exists(file("owned"))) << "and took the name with it, though the object is still held";
    // An owner killed while another process holds the object: the name stays
    // with the holder.
    ASSERT_TRUE(held.open("owned", 64, open_mode::create_or_open));
    in_killed_child([] {
        mapping owner;
        if (!owner.open("owned", 64, open_mode::must_exist) || !owner.mark_owner()) ::_exit(1);
        ::raise(SIGKILL);  // still holding it
    });
    EXPECT_TRUE(object_exists("owned"));
    // The mark was a lock of the dead process and went with it, while the share of held keeps the
    // object itself alive.
    EXPECT_FALSE(object_owned("owned"));
    EXPECT_FALSE(held.owner_present());
    held.close();
    EXPECT_FALSE(fs::exists(file("owned")));
}

// Every use of the folder that ends with no object in it leaves it empty,
// whether or not an object was ever there: a look for one that is not, a
// sweep that finds nothing, a must-exist open that fails, an object opened
// and closed, and a lock file left by an earlier build with no object.
TEST_F(named_objects_test, a_folder_used_and_released_ends_empty)
{
    // The steps share one folder, so each starts from the emptiness the step before it was checked
    // for.
    const auto empty_after = [&](const char* what, auto use) {
        use();
        EXPECT_TRUE(fs::is_empty(dir)) << what;
    };
    empty_after("a look for an object that is not there", [] { EXPECT_FALSE(object_exists("none")); });
    empty_after("an owner looked for", [] { EXPECT_FALSE(object_owned("none")); });
    empty_after("a sweep that finds nothing", [] { sweep_stale(); });
    empty_after("a must-exist open that fails", [] {
        mapping m;
        EXPECT_FALSE(m.open("none", 64, open_mode::must_exist));
    });
    empty_after("an object and an event opened and closed", [] {
        mapping m;
        // Both objects close when the lambda returns, which is before the folder is looked at.
        event e;
        EXPECT_TRUE(m.open("m", 64, open_mode::create_or_open));
        EXPECT_TRUE(e.open("e", false, false));
        EXPECT_TRUE(object_exists("m"));
    });
    empty_after("a lock file with no object, swept", [&] {
        // The temporary stream closes at the end of this statement, leaving an empty file for the
        // chmod that follows.
        std::ofstream(dir / ("zav-objects-" + std::to_string(::geteuid()) + ".lock")) << "";
        ::chmod((dir / ("zav-objects-" + std::to_string(::geteuid()) + ".lock")).c_str(), 0600);
        sweep_stale();
    });
    mapping kept;
    ASSERT_TRUE(kept.open("kept", 64, open_mode::create_or_open));
    // A failed look must not clear away the lock's file, since the object file of kept is still in
    // the folder.
    EXPECT_FALSE(object_exists("none"));
    EXPECT_TRUE(fs::exists(dir / ("zav-objects-" + std::to_string(::geteuid()) + ".lock")))
        << "the lock's file stays while an object does";
}

// Processes that open and close one object at a time, so that its file and
// the folder's lock file come and go all the while, still never see it half
// set up: set-up runs under the folder's lock, which one process holds at a
// time however often its file is removed and made again.
TEST_F(named_objects_test, racing_processes_never_see_an_object_half_set_up)
{
    constexpr int processes = 3, rounds = 300;
    const auto init = [](uint8_t* data, size_t, void*) {
        // A window in which a second holder of the folder's lock would open
        // the object before its set-up is done.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        // Written last: an opener let in during the sleep would read the 0 of a fresh object and
        // be counted.
        data[0] = 0x5A;
    };
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int seen_half = 0;
            for (int k = 0; k < rounds; ++k) {
                // Closes at the end of each round, so the file can vanish and be made anew up to
                // 900 times over the three children.
                mapping m;
                if (!m.open("raced", 64, open_mode::create_or_open, nullptr, init)) ::_exit(2);
                seen_half += m.data()[0] != 0x5A;
            }
            ::_exit(seen_half ? 1 : 0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_TRUE(fs::is_empty(dir));
}
