#pragma once
// Network namespaces for the tests that use real multicast: the namespace is
// made by the test, holds a veth pair with addresses of our own choosing,
// and is deleted again whatever the test does. Tests run their body in a
// child process started inside the namespace (so that the child sees the
// namespace's own interfaces), and skip themselves without root or ip.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace netns_test {

// The veth ends inside the namespace.
inline constexpr const char* addr_a = "10.231.0.1";  // on "va", 10.231.0.0/24
inline constexpr const char* addr_b = "10.231.1.1";  // on "vb", 10.231.1.0/24

inline bool in_child() { return std::getenv("ZAV_MDNS_NETNS_CHILD") != nullptr; }

inline int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

class namespace_guard {
public:
    namespace_guard() : name_("zavmdns" + std::to_string(::getpid()))
    {
        const std::string n = " -n " + name_ + " ";
        // A namespace of this name is a leftover of a killed run whose
        // process had the same id (ids come round again soon); only its
        // name goes, anything still inside it is left alone.
        run("ip netns del " + name_);
        ok_ = run("ip netns add " + name_) == 0;
        ok_ = ok_ && run("ip" + n + "link set lo up") == 0 &&
              run("ip" + n + "link add va type veth peer name vb") == 0 &&
              run("ip" + n + "addr add " + addr_a + "/24 dev va") == 0 &&
              run("ip" + n + "addr add " + addr_b + "/24 dev vb") == 0 &&
              run("ip" + n + "link set va up") == 0 && run("ip" + n + "link set vb up") == 0;
    }
    ~namespace_guard() { run("ip netns del " + name_); }
    namespace_guard(const namespace_guard&) = delete;
    namespace_guard& operator=(const namespace_guard&) = delete;
    bool ok() const { return ok_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    bool ok_ = false;
};

// Runs the current test again inside a fresh namespace and reports its result.
inline void run_current_test_in_namespace()
{
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    if (run("ip -V") != 0) GTEST_SKIP() << "the ip tool is missing";
    namespace_guard ns;
    ASSERT_TRUE(ns.ok()) << "could not set up the namespace";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // A hung child is killed; the bound leaves room for the slowest test
    // under the thread checker on a busy machine (about 20 s on a quiet one).
    const std::string cmd = "ZAV_MDNS_NETNS_CHILD=1 timeout -s KILL 120 ip netns exec " + ns.name() + " " +
                            std::string(self) + " --gtest_brief=1 --gtest_filter=" + info->test_suite_name() + "." +
                            info->name() + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 512> buf;
    while (std::fgets(buf.data(), int(buf.size()), p)) out += buf.data();
    const int rc = ::pclose(p);
    EXPECT_EQ(rc, 0) << out;
}

}  // namespace netns_test

// First statement of a test that needs the namespace.
#define ZAV_IN_NETNS()                                    \
    if (!netns_test::in_child()) {                        \
        netns_test::run_current_test_in_namespace();      \
        return;                                           \
    }

// First statement of a test whose search for sources (mDNS) should stay off
// the machine's own network: inside a namespace of the test's own when the
// machine allows one, so that nothing elsewhere shows up or hears it; on
// loopback otherwise.
#define ZAV_ISOLATED()                                           \
    if (::geteuid() == 0 && !netns_test::in_child()) {           \
        netns_test::run_current_test_in_namespace();             \
        return;                                                  \
    }
