// The small rules of the receiver: source addresses, the messages it writes,
// the source's version, starting source applications, and the client thread's
// video state.
#include "platform/testing/temp_dir.h"
#include "recv/receiver/control_messages.h"
#include "recv/receiver/receiver_event.h"
#include "recv/receiver/source_application.h"
#include "recv/receiver/split_host_port.h"
#include "recv/receiver/video_delivery.h"
#include "recv/receiver/video_state.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace Zurudezave::ZAV::Zivurav;

TEST(split_host_port, reads_ports_in_range_and_refuses_unknown_hosts)
{
    struct row {
        const char* text;
        bool ok;
        uint16_t port;
    };
    // The refused ports sit just outside 1 to 65535. 70000 also shows that the number is checked
    // before it is narrowed: cut to 16 bits it would become 4464 and pass as a valid port.
    const row rows[] = {
        {"192.168.1.20:5961", true, 5961}, {"192.168.1.20:1", true, 1},   {"192.168.1.20:65535", true, 65535},
        {"192.168.1.20:0", false, 0},      {"192.168.1.20:65536", false, 0}, {"192.168.1.20:70000", false, 0},
        {"192.168.1.20:-5", false, 0},     {"192.168.1.20:", false, 0},   {"192.168.1.20", false, 0},
        {"no-such-host.invalid:5961", false, 0}, {":5961", false, 0},
    };
    for (const row& r : rows) {
        // Neither starting value is an expected result, so a success that fails to write its
        // outputs is noticed.
        uint32_t ipv4 = 7;
        uint16_t port = 9;
        EXPECT_EQ(split_host_port(r.text, ipv4, port), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(port, r.port) << r.text;
            EXPECT_EQ(ipv4, inet_addr("192.168.1.20")) << r.text;
        } else {
            // A refusal must leave the caller's address as it was, here 7. The port is not checked
            // on this path.
            EXPECT_EQ(ipv4, 7u) << r.text;
        }
    }
    // Zero is the answer for a host that cannot be resolved. Addresses are in network byte order,
    // as inet_addr returns them.
    EXPECT_EQ(resolve_ipv4("no-such-host.invalid"), 0u);
    EXPECT_EQ(resolve_ipv4("localhost"), inet_addr("127.0.0.1"));
}

TEST(control_messages, identify_escapes_the_names)
{
    // The second name goes in parentheses after the first, and both are escaped. In the next case
    // a raw quote would end the attribute and let the rest of the name become an element of its
    // own.
    EXPECT_EQ(identify_message_text("HOST", "cam"), "<zav_identify name=\"HOST (cam)\"/>");
    EXPECT_EQ(identify_message_text("A&B", "x\"/><evil y=\"1"),
              "<zav_identify name=\"A&amp;B (x&quot;/&gt;&lt;evil y=&quot;1)\"/>");
    // If either name is empty there is no message at all, not one with half a name.
    EXPECT_EQ(identify_message_text("", "cam"), "");
    EXPECT_EQ(identify_message_text("HOST", ""), "");
}

TEST(control_messages, the_version_message_is_105_bytes)
{
    // The whole length is pinned, so a change to the version text or to what is built around it
    // shows up here.
    const auto m = build_text_message(version_message_text(), 0, 1);
    EXPECT_EQ(m->total_size(), 105u);
}

TEST(control_messages, source_version_table)
{
    struct row {
        const char* text;
        int version;
        const char* sdk;
    };
    // The result stays within 1 to 3: 7 comes down to 3, 2 is kept and 0 goes up to 1. Text that
    // is no number, a missing attribute, an unfinished tag and another element all give 1. The sdk
    // string stays empty unless the message carries one.
    const row rows[] = {
        {"<zav_version text=\"7\" sdk=\"1.2\" platform=\"P\"/>", 3, "1.2"},
        {"<zav_version text=\"2\"/>", 2, ""},
        {"<zav_version text=\"0\"/>", 1, ""},
        {"<zav_version text=\"abc\"/>", 1, ""},
        {"<zav_version/>", 1, ""},
        {"<zav_version text=\"3\"", 1, ""},
        {"<other text=\"3\"/>", 1, ""},
    };
    for (const row& r : rows) {
        std::string sdk, platform;
        EXPECT_EQ(read_source_version(r.text, sdk, platform), r.version) << r.text;
        EXPECT_EQ(sdk, r.sdk) << r.text;
    }
    // Deep nesting is refused before the parser recurses into it.
    std::string deep = "<zav_version text=\"3\">";
    // The outer element says 3, so the result 1 below shows that the document was refused as a
    // whole and its attribute not used.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    std::string sdk, platform;
    EXPECT_EQ(read_source_version(deep.c_str(), sdk, platform), 1);
}

TEST(source_application, splits_arguments_without_a_shell)
{
    using list = std::vector<std::string>;
    EXPECT_EQ(split_application_args("-x"), list{"-x"});
    EXPECT_EQ(split_application_args("  a   b\tc "), (list{"a", "b", "c"}));
    // Quotes group words and are then dropped. They may also open in the middle of an argument:
    // x"y z" becomes the single argument xy z.
    EXPECT_EQ(split_application_args("--name \"two words\" x\"y z\""), (list{"--name", "two words", "xy z"}));
    // A quoted empty string is one empty argument, unlike plain blanks, which add none.
    EXPECT_EQ(split_application_args("\"\""), list{""});
    // Shell characters have no meaning here; the text is cut at its blanks and each piece is
    // passed on as it stands.
    EXPECT_EQ(split_application_args("$(rm -rf /); echo"), (list{"$(rm", "-rf", "/);", "echo"}));
}

TEST(source_application, finds_by_name_prefix_and_starts_the_program)
{
    // The first entry has no name, so the search must step over it. The second is found although
    // the case of the letters differs.
    const std::vector<std::map<std::string, std::string>> apps = {
        {{"path", "/bin/true"}}, {{"name", "MACHINE (Player)"}, {"path", "/bin/true"}}};
    EXPECT_EQ(find_application(apps, "machine (player)"), &apps[1]);
    EXPECT_EQ(find_application(apps, "MACHINE (Other)"), nullptr);

    // In a folder of this test's own: a marker of a fixed name would be
    // made and removed by another run of the test as well.
    const platform::testing::temp_dir dir;
    const std::string marker = dir.file("started");
    // The quotes keep the marker's path one argument even if the temporary folder has a space in
    // its name.
    ASSERT_TRUE(start_source_application("/usr/bin/touch", "\"" + marker + "\""));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // A successful start does not mean that touch has already run, so the file is polled for up to
    // five seconds.
    while (access(marker.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(access(marker.c_str(), F_OK), 0);
    // A program that cannot be run must be reported to the caller by the return value, not only
    // fail inside the new process.
    EXPECT_FALSE(start_source_application("/no/such/program", ""));
    reap_source_applications();
}

TEST(video_state, starts_without_a_format_and_describes_the_placeholder)
{
    decoder_preferences preferences;
    preferences.flags = 5;
    preferences.generation = 2;
    // The flag beside each name selects how it is compared; false gives the substring match
    // checked below.
    preferences.gpus = {{"Adapter A", true}, {"Adapter", false}};
    const video_state state(preferences);
    EXPECT_EQ(state.decoder_flags, 5u);
    ASSERT_EQ(state.preferred_gpus.size(), 2u);
    EXPECT_EQ(state.preferred_gpus[0].name, "Adapter A");
    EXPECT_EQ(state.preferred_gpus[1].compare, Zurudezave::ZAV::Codecs::preferred_gpu::e_substr);
    EXPECT_FALSE(state.primary.codec()) << "no format yet";
    EXPECT_FALSE(state.fallback);

    // Both descriptions must be filled in before the first frame: no data and no width, but a
    // usable rate of 30000/1001, about 29.97 frames per second.
    for (const ::video_frame_info* info : {&state.last_compressed, &state.last_delivered}) {
        EXPECT_EQ(info->size, 80u);
        EXPECT_EQ(info->data_size, 0u);
        EXPECT_EQ(info->fourcc, 0x59565955u);  // "UYVY"
        EXPECT_EQ(info->xres, 0);
        EXPECT_EQ(info->frame_rate_n, 30000);
        EXPECT_EQ(info->frame_rate_d, 1001);
        EXPECT_EQ(info->aspect_ratio, 0.0f);
        EXPECT_EQ(info->quality, 1);
        EXPECT_EQ(info->metadata, nullptr);
    }
    EXPECT_EQ(state.placeholder.fourcc, 0x3251564Bu);  // "KVQ2"
    EXPECT_EQ(state.placeholder.data_size, 0u) << "its length is known once it is coded";
    EXPECT_EQ(state.placeholder.xres, 1920);
    EXPECT_EQ(state.placeholder.yres, 1080);
    EXPECT_EQ(state.placeholder.aspect_ratio, 16.0f / 9.0f);
    EXPECT_EQ(state.last_sequence, 0);
    EXPECT_EQ(state.format_changed, 0);

    // The state remembers the flags and generation it was made from. Flags are put back to 5
    // before the generation moves from 2 to 3, so each mismatch is caused by one field alone.
    EXPECT_TRUE(state.built_from(preferences));
    preferences.flags = 1;
    EXPECT_FALSE(state.built_from(preferences));
    preferences.flags = 5;
    ++preferences.generation;
    EXPECT_FALSE(state.built_from(preferences));
}

// The wake event: set() reaches a sleeping waiter and a waiting-awake one
// alike; expect() wakes a sleeper early without ending its wait.
TEST(receiver_event, a_set_reaches_the_waiter_whether_it_sleeps_or_waits_awake)
{
    using namespace std::chrono_literals;
    // The argument chooses the kind: false makes an event that one successful wait clears, true
    // one that stays set until reset().
    receiver_event automatic(false), manual(true);
    EXPECT_FALSE(automatic.wait_for(10ms));
    manual.set();
    EXPECT_TRUE(manual.wait_for(0ms));
    EXPECT_TRUE(manual.wait_for(0ms)) << "a manual event stays set";
    manual.reset();
    EXPECT_FALSE(manual.is_set());

    // The first round has no expectation, so the waiter must sleep through and never run its spin
    // work. The second announces a set within two seconds, so the spin work must run.
    for (const bool expected : {false, true}) {
        std::atomic<int> spins{0};
        std::atomic<bool> woken{false};
        // The five-second limit turns a lost set() into a failed check instead of a hanging test.
        std::thread waiter([&] { woken = automatic.wait_for(5000ms, [&] { ++spins; }); });
        std::this_thread::sleep_for(20ms);  // the waiter sleeps by now
        if (expected) {
            automatic.expect(std::chrono::microseconds(2000000));
            // The sleeper wakes and waits awake: its spin work runs, its wait goes on.
            const auto until = std::chrono::steady_clock::now() + 2s;
            while (spins == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            EXPECT_GT(spins.load(), 0);
            // Being woken by expect() must not look like a set: the wait has not returned yet.
            EXPECT_FALSE(woken.load());
        }
        automatic.set();
        // The thread refers to this round's local variables, so it must end before they go, and
        // before its final results are read.
        waiter.join();
        EXPECT_TRUE(woken.load()) << "expected " << expected;
        EXPECT_EQ(spins.load() > 0, expected);
        EXPECT_FALSE(automatic.wait_for(0ms)) << "an automatic event clears when taken";
    }

    // An expectation that nothing meets: the waiter sleeps again after it and
    // its wait ends at its own limit, not earlier.
    automatic.expect(std::chrono::microseconds(1000));
    const auto start = std::chrono::steady_clock::now();
    // The expectation lasts 1000 microseconds, 1 ms of a 60 ms wait. Returning when it runs out
    // would fail the check on elapsed time.
    EXPECT_FALSE(automatic.wait_for(60ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);

    // One that is met ends: the next wait sleeps from its start.
    automatic.expect(std::chrono::microseconds(2000000));
    automatic.set();
    // Without this call nearly all of the two-second expectation would still be open, and the 20
    // ms wait below could spend its time awake and raise the counter.
    automatic.expected_done();
    int awake = 0;
    // This wait takes the pending set at once. The next finds the event cleared and runs to its
    // limit, and neither may call the spin work.
    EXPECT_TRUE(automatic.wait_for(0ms, [&] { ++awake; }));
    EXPECT_FALSE(automatic.wait_for(20ms, [&] { ++awake; }));
    EXPECT_EQ(awake, 0);
}
