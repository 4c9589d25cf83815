// QUIC receive over loopback: a real connection from the test sender, keyed
// streams and length-prefixed messages, checked at the consumer.
#include "platform/testing/temp_dir.h"
#include "runtime/strings/unique_name.h"
#include "recv/transports/quic/quic_receiver.h"
#include "recv/transports/quic/tests/quic_test_support.h"
#include "recv/transports/quic/wrapper/device.h"
#include "recv/transports/quic/quic_receiver_hold.h"
#include "recv/transports/test_senders/quic/quic_test_sender.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

using ZAV_quic::stream_key;
using ZAV_quic::zivurav_type;
using zav_test_senders::quic::quic_test_sender;
using namespace zav_quic_test;

// Claims are kept in a directory of this test's own. Started with
// ZAV_QUIC_TEST_HOLD, the program only holds that name until its input closes.
const bool name_dir_ready = [] {
    if (const char* hold = getenv("ZAV_QUIC_TEST_HOLD")) {
        Zurudezave::ZAV::Plugins::Lib::strings::unique_name claim(hold);
        const char ok = claim.valid() ? 'y' : 'n';
        if (write(1, &ok, 1) != 1)
            _exit(2);
        char c;
        while (read(0, &c, 1) > 0) {
        }
        _exit(0);
    }
    // Removed with the claims in it when the program ends.
    static const platform::testing::temp_dir names;
    setenv("ZAV_NAME_DIR", names.path().c_str(), 1);
    return true;
}();

TEST(quic_receiver, messages_split_empty_and_several_on_one_stream)
{
    recording_consumer consumer;
    zivurav_type receiver(key_of(1), consumer);
    ASSERT_FALSE(receiver.inactive);
    ASSERT_GE(receiver.port(), 5960u);

    quic_test_sender sender;
    ASSERT_TRUE(sender.connect("127.0.0.1", static_cast<uint16_t>(receiver.port())));
    const int64_t s = sender.open_stream();
    ASSERT_GE(s, 0);
    const stream_key key = key_of(1);
    // The key in three pieces, the first length in two (1 then 3 bytes).
    ASSERT_TRUE(sender.send_raw(s, key.data(), 5));
    ASSERT_TRUE(sender.send_raw(s, key.data() + 5, 10));
    const std::string first = le32(6) + "hello!";
    ASSERT_TRUE(sender.send_raw(s, std::string(1, char(key[15])).append(first.substr(0, 1)).data(), 2));
    ASSERT_TRUE(sender.send_raw(s, first.data() + 1, 3));
    ASSERT_TRUE(sender.send_raw(s, first.data() + 4, 6));
    ASSERT_TRUE(sender.send_message(s, nullptr, 0));
    // Two messages in one piece.
    const std::string two = le32(3) + "abc" + le32(2) + "de";
    ASSERT_TRUE(sender.send_raw(s, two.data(), two.size()));
    const std::string big(50000, 'x');
    ASSERT_TRUE(sender.send_message(s, big.data(), static_cast<uint32_t>(big.size())));

    auto got = consumer.wait_for(5);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].bytes, "hello!");
    EXPECT_EQ(got[1].bytes, "");
    EXPECT_EQ(got[2].bytes, "abc");
    EXPECT_EQ(got[3].bytes, "de");
    EXPECT_EQ(got[4].bytes, big);
    for (const auto& m : got)
        EXPECT_TRUE(m.complete);
    EXPECT_EQ(consumer.begins.load(), 5);

    // The peer's end of the stream, between messages, only ends the receiver.
    ASSERT_TRUE(sender.finish(s));
    EXPECT_TRUE(wait_until([&] { return receiver.inactive.load(); }));
    EXPECT_EQ(consumer.wait_for(6, 100).size(), 5u);
}

TEST(quic_receiver, several_streams_reach_their_own_receivers)
{
    recording_consumer a, b;
    zivurav_type ra(key_of(2), a), rb(key_of(3), b);
    quic_test_sender sender;
    ASSERT_TRUE(sender.connect("127.0.0.1", static_cast<uint16_t>(ra.port())));
    const int64_t sa = sender.open_stream(), sb = sender.open_stream();
    ASSERT_TRUE(sender.send_key(sb, key_of(3)));
    ASSERT_TRUE(sender.send_key(sa, key_of(2)));
    for (int i = 0; i < 3; ++i) {
        const std::string ma = "a" + std::to_string(i), mb = "b" + std::to_string(i);
        ASSERT_TRUE(sender.send_message(sa, ma.data(), static_cast<uint32_t>(ma.size())));
        ASSERT_TRUE(sender.send_message(sb, mb.data(), static_cast<uint32_t>(mb.size())));
    }
    auto ga = a.wait_for(3), gb = b.wait_for(3);
    ASSERT_EQ(ga.size(), 3u);
    ASSERT_EQ(gb.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ga[i].bytes, "a" + std::to_string(i));
        EXPECT_EQ(gb[i].bytes, "b" + std::to_string(i));
    }
}

TEST(quic_receiver, unknown_key_is_shut_down_once_and_never_handed_over_later)
{
    quic_test_sender sender;
    recording_consumer anchor_consumer;
    zivurav_type anchor(key_of(9), anchor_consumer);  // keeps the listener up
    ASSERT_TRUE(sender.connect("127.0.0.1", static_cast<uint16_t>(anchor.port())));
    const int64_t s = sender.open_stream();
    ASSERT_TRUE(sender.send_key(s, key_of(4)));
    const std::string m = le32(10) + "01234";
    ASSERT_TRUE(sender.send_raw(s, m.data(), m.size()));
    ASSERT_TRUE(sender.flush());
    // Registered after the lookup failed: the rest of the stream is not its.
    recording_consumer late;
    zivurav_type receiver(key_of(4), late);
    sender.send_raw(s, "56789", 5);
    sender.send_message(s, "next", 4);
    sender.flush(500);
    EXPECT_TRUE(late.wait_for(1, 200).empty());
    // The connection is still good for other streams.
    const int64_t good = sender.open_stream();
    ASSERT_TRUE(sender.send_key(good, key_of(4)));
    ASSERT_TRUE(sender.send_message(good, "ok", 2));
    auto got = late.wait_for(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, "ok");
}

TEST(quic_receiver, a_message_cut_short_ends_incomplete_and_is_never_delivered_whole)
{
    enum class cut { peer_ends_stream, peer_resets_stream, peer_closes_connection, receiver_destroyed };
    const struct {
        cut how;
        const char* name;
    } cases[] = {{cut::peer_ends_stream, "peer ends the stream"},
                 {cut::peer_resets_stream, "peer resets the stream"},
                 {cut::peer_closes_connection, "peer closes the connection"},
                 {cut::receiver_destroyed, "receiver destroyed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recording_consumer consumer;
        auto receiver = std::make_unique<zivurav_type>(key_of(5), consumer);
        quic_test_sender sender;
        ASSERT_TRUE(sender.connect("127.0.0.1", static_cast<uint16_t>(receiver->port())));
        const int64_t s = sender.open_stream();
        ASSERT_TRUE(sender.send_key(s, key_of(5)));
        const std::string part = le32(100) + "partial";
        ASSERT_TRUE(sender.send_raw(s, part.data(), part.size()));
        ASSERT_TRUE(wait_until([&] { return consumer.begins == 1; }));
        switch (c.how) {
        case cut::peer_ends_stream:
            ASSERT_TRUE(sender.finish(s));
            break;
        case cut::peer_resets_stream:
            ASSERT_TRUE(sender.reset(s));
            break;
        case cut::peer_closes_connection:
            sender.close();
            break;
        case cut::receiver_destroyed: {
            quic_receiver_hold owner(std::move(receiver));
            ASSERT_TRUE(sender.flush());
            break;
        }
        }
        if (receiver) {
            EXPECT_TRUE(wait_until([&] { return receiver->inactive.load(); }));
        }
        auto got = consumer.wait_for(1, receiver ? 3000 : 0);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_FALSE(got[0].complete);
        EXPECT_EQ(got[0].bytes, "partial");
        EXPECT_EQ(consumer.wait_for(2, 100).size(), 1u);  // and nothing after it
    }
}

TEST(quic_receiver, message_bound_and_refused_messages_are_skipped)
{
    recording_consumer consumer;
    zivurav_type receiver(key_of(6), consumer, 1000);
    quic_test_sender sender;
    ASSERT_TRUE(sender.connect("127.0.0.1", static_cast<uint16_t>(receiver.port())));
    const int64_t s = sender.open_stream();
    ASSERT_TRUE(sender.send_key(s, key_of(6)));
    const std::string too_big(1001, 'z');
    ASSERT_TRUE(sender.send_message(s, too_big.data(), 1001));
    ASSERT_TRUE(sender.send_message(s, "fits", 4));
    auto got = consumer.wait_for(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, "fits");
    EXPECT_EQ(consumer.begins.load(), 1);  // the oversized one never reached the consumer
    consumer.accept = false;
    ASSERT_TRUE(sender.send_message(s, "refused", 7));
    ASSERT_TRUE(wait_until([&] { return consumer.begins == 2; }));
    consumer.accept = true;
    ASSERT_TRUE(sender.send_message(s, "after", 5));
    got = consumer.wait_for(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].bytes, "after");
}

TEST(quic_receiver, destroying_a_second_receiver_keeps_the_first_registration)
{
    recording_consumer first_consumer, second_consumer;
    zivurav_type first(key_of(7), first_consumer);
    {
        quic_receiver_hold second(std::make_unique<zivurav_type>(key_of(7), second_consumer));
        EXPECT_FALSE(second.receiver()->inactive);
    }
    quic_receiver_hold empty;  // an owner without a receiver goes quietly
    quic_test_sender sender;
    ASSERT_TRUE(sender.connect("127.0.0.1", static_cast<uint16_t>(first.port())));
    const int64_t s = sender.open_stream();
    ASSERT_TRUE(sender.send_key(s, key_of(7)));
    ASSERT_TRUE(sender.send_message(s, "mine", 4));
    auto got = first_consumer.wait_for(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, "mine");
    // A second stream for the same key finds the registration consumed.
    const int64_t again = sender.open_stream();
    ASSERT_TRUE(sender.send_key(again, key_of(7)));
    ASSERT_TRUE(sender.send_message(again, "dup", 3));
    sender.flush(500);
    EXPECT_EQ(first_consumer.wait_for(2, 200).size(), 1u);
}

TEST(quic_receiver, port_claim_held_by_another_process_is_skipped)
{
    ZAV_quic::details::release_server();  // earlier receivers are gone: a new search
    int to_child[2], from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        env_text.emplace_back(*e);
    env_text.emplace_back("ZAV_QUIC_TEST_HOLD=TVX_ZAV_QUIC_SERVER_V5_5960");
    std::vector<char*> env;
    for (auto& e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, self, &actions, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    char ok = 0;
    ASSERT_EQ(read(from_child[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    recording_consumer consumer;
    {
        zivurav_type receiver(key_of(8), consumer);
        ASSERT_FALSE(receiver.inactive);
        EXPECT_GT(receiver.port(), 5960u);
        quic_test_sender sender;
        ASSERT_TRUE(sender.connect("::1", static_cast<uint16_t>(receiver.port())));
        const int64_t s = sender.open_stream();
        ASSERT_TRUE(sender.send_key(s, key_of(8)));
        ASSERT_TRUE(sender.send_message(s, "v6", 2));
        EXPECT_EQ(consumer.wait_for(1).size(), 1u);
    }
    close(to_child[1]);
    int status = 0;
    waitpid(child, &status, 0);
    close(from_child[0]);
    ZAV_quic::details::release_server();
}

TEST(quic_device, credential_records)
{
    tvx_quic::device_type device({"ZAV_SDK_v5"});
    ASSERT_FALSE(device.failed());
    EXPECT_EQ(device.server_credential()->type(), 0xF0000000u);
    EXPECT_EQ(device.server_credential()->flags(), 0x54u);
    EXPECT_EQ(device.client_credential()->type(), 0u);
    EXPECT_EQ(device.client_credential()->flags(), 0x55u);
    EXPECT_EQ(device.settings().peer_bidi_stream_count, 64);
    EXPECT_EQ(device.settings().keep_alive_interval_ms, 20000u);
}

}  // namespace
