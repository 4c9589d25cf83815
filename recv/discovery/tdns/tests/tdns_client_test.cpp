// The client against a discovery server written here, on loopback.
#include "recv/discovery/tdns/tdns_client.h"
#include "recv/discovery/tdns/tests/loopback_server.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace tdns_test;
using Zurudezave::ZAV::tDNS::client;
using Zurudezave::ZAV::tDNS::client_timing;

namespace {

// Nine bytes: the eight of the element and the NUL that ends it, which read_to_nul() returns too.
const std::string query_bytes = std::string("<query/>", 8) + std::string(1, '\0');

// The handler runs on the client's thread and keeps a pointer to this object. Hence the lock, and
// hence each test declares it before the client, so that it outlives the client.
struct collected {
    std::mutex lock;
    std::vector<std::string> texts;
    client::message_handler handler()
    {
        return [this](const char* text) {
            std::lock_guard g(lock);
            // Stores a copy, so nothing depends on the pointer once the handler returns.
            texts.emplace_back(text);
        };
    }
    std::vector<std::string> get()
    {
        std::lock_guard g(lock);
        return texts;
    }
};

asio::ip::tcp::endpoint loopback(uint16_t port) { return {asio::ip::make_address("127.0.0.1"), port}; }

// Retries every 20 ms, so several fit into the five seconds that accept() waits by default.
client_timing fast()
{
    client_timing t;
    t.retry_after_failed_connect = std::chrono::milliseconds(20);
    t.retry_after_lost_connection = std::chrono::milliseconds(20);
    return t;
}

}  // namespace

TEST(tdns_client, sends_the_query_and_hands_over_split_and_merged_documents)
{
    loopback_server server;
    collected got;
    client c(loopback(server.port()), got.handler(), fast());
    ASSERT_TRUE(server.accept());
    EXPECT_EQ(server.read_to_nul(), query_bytes);
    // Two documents in one write, then one in three pieces.
    ASSERT_TRUE(server.send(doc("<a/>") + doc("<b/>")));
    // The pauses make it likely that the pieces arrive in separate reads. Only the last one
    // carries a NUL, so the three must come out as one document.
    ASSERT_TRUE(server.send("<c>12"));
    ::usleep(20000);
    ASSERT_TRUE(server.send("34"));
    ::usleep(20000);
    ASSERT_TRUE(server.send(doc("</c>")));
    EXPECT_TRUE(eventually([&] { return got.get().size() == 3; }));
    EXPECT_EQ(got.get(), (std::vector<std::string>{"<a/>", "<b/>", "<c>1234</c>"}));
}

TEST(tdns_client, a_lost_connection_reconnects_and_queries_again_without_the_cut_document)
{
    loopback_server server;
    collected got;
    client c(loopback(server.port()), got.handler(), fast());
    ASSERT_TRUE(server.accept());
    EXPECT_EQ(server.read_to_nul(), query_bytes);
    // The cut text has no NUL. If it survived the reconnect it would be joined to the next
    // document as "<cut off<second/>", which the final comparison rules out.
    ASSERT_TRUE(server.send(doc("<first/>") + "<cut off"));
    EXPECT_TRUE(eventually([&] { return got.get().size() == 1; }));
    server.close_client();

    ASSERT_TRUE(server.accept()) << "the client comes back after its wait";
    // The query belongs to the connection, so it must be sent again on the new one.
    EXPECT_EQ(server.read_to_nul(), query_bytes);
    ASSERT_TRUE(server.send(doc("<second/>")));
    EXPECT_TRUE(eventually([&] { return got.get().size() == 2; }));
    EXPECT_EQ(got.get(), (std::vector<std::string>{"<first/>", "<second/>"}));
}

TEST(tdns_client, a_refused_connect_is_retried)
{
    loopback_server server(loopback_server::refusing);  // connects are refused
    collected got;
    client c(loopback(server.port()), got.handler(), fast());
    ::usleep(100000);  // a few refused attempts
    // The server listens now; the next retry connects.
    ASSERT_TRUE(server.listen());
    EXPECT_TRUE(server.accept()) << "a retry reached the server";
}

TEST(tdns_client, an_overlong_document_is_dropped_and_the_next_one_still_arrives)
{
    loopback_server server;
    collected got;
    client_timing t = fast();
    t.max_document = 4096;
    client c(loopback(server.port()), got.handler(), t);
    ASSERT_TRUE(server.accept());
    EXPECT_EQ(server.read_to_nul(), query_bytes);
    // The first document has 20007 characters against a limit of 4096. Both go out in one send, so
    // the client must find the NUL of the dropped one to deliver the next.
    ASSERT_TRUE(server.send(doc("<x>" + std::string(20000, 'x') + "</x>") + doc("<after/>")));
    EXPECT_TRUE(eventually([&] { return got.get().size() == 1; }));
    EXPECT_EQ(got.get(), std::vector<std::string>{"<after/>"});
}

TEST(tdns_client, destruction_with_an_unreachable_server_does_not_wait_for_the_retry)
{
    loopback_server refusing(loopback_server::refusing);
    collected got;
    const auto start = std::chrono::steady_clock::now();
    {
        // The inner scope puts the destructor inside the measured time. The pause lets the first
        // connect fail, so the client is destroyed during its retry wait.
        client c(loopback(refusing.port()), got.handler());  // the real 60 s retry
        ::usleep(50000);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
