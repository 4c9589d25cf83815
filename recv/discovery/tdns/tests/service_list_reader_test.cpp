// The reader against a service-list host written here, on loopback.
#include "recv/discovery/tdns/service_list_reader.h"
#include "recv/discovery/tdns/tests/loopback_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using namespace tdns_test;
using namespace Zurudezave::ZAV::Zivurav;

namespace {

// Records the reader's list each time it is told of a change.
struct owner : i_zav_find_remote_update {
    // Set after construction, because the reader's constructor needs the owner first. While it is
    // null an update records an empty list.
    service_list_reader* reader = nullptr;
    std::mutex lock;
    std::vector<std::vector<std::string>> seen;
    std::atomic<int> updates{0};
    // Copies the list before taking the lock, and raises the counter last, so a test that sees n
    // updates finds at least n entries in seen.
    void remote_updated() override
    {
        std::vector<std::string> names;
        if (reader)
            for (const source_entry& e : reader->copy_list()) names.push_back(e.name);
        {
            std::lock_guard g(lock);
            seen.push_back(names);
        }
        ++updates;
    }
    std::vector<std::vector<std::string>> get()
    {
        std::lock_guard g(lock);
        return seen;
    }
};

in_addr loopback_address()
{
    in_addr a{};
    a.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Every service gets port 5961; only the names tell the lists apart.
std::string list_doc(const std::vector<std::string>& names)
{
    std::string text = "<zav_service_list>";
    for (const std::string& n : names) text += "<service name=\"" + n + "\" port=\"5961\"/>";
    return text + "</zav_service_list>";
}

service_list_reader::options fast()
{
    service_list_reader::options o;
    o.backoff = [](unsigned) { return std::chrono::milliseconds(10); };
    return o;
}

}  // namespace

TEST(service_list_reader, the_default_back_off)
{
    // Indexed by failures in a row, starting at 1: the first two wait 500 ms, the third 1 s, the
    // fourth 5 s, and from the fifth on it stays at 10 s.
    const int expected[] = {500, 500, 1000, 5000, 10000, 10000, 10000};
    for (unsigned n = 1; n <= 7; ++n) EXPECT_EQ(service_list_reader::default_backoff(n).count(), expected[n - 1]) << n;
}

TEST(service_list_reader, two_documents_in_one_segment_are_read_in_order)
{
    loopback_server server;
    owner o;
    // Declared after the owner, so it is destroyed first and cannot call an owner that is gone.
    service_list_reader reader(&o, loopback_address(), server.port(), fast());
    o.reader = &reader;
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.send(doc(list_doc({"a"})) + doc(list_doc({"b", "c"})) + doc("<broken")));
    // Two updates are due from three documents. The pause that follows gives the broken one time
    // to cause a third, which the exact comparison would show.
    ASSERT_TRUE(eventually([&] { return o.updates == 2; }));
    ::usleep(20000);
    EXPECT_EQ(o.get(), (std::vector<std::vector<std::string>>{{"a"}, {"b", "c"}})) << "a bad document changes nothing";
    const std::vector<source_entry> list = reader.copy_list();
    ASSERT_EQ(list.size(), 2u);
    // The endpoint joins the connected host's address with the service's own port, while
    // discovery_port is the port the list was read from.
    EXPECT_EQ(list[0].endpoint_text, "127.0.0.1:5961");
    EXPECT_EQ(list[0].discovery_port, server.port());
}

TEST(service_list_reader, a_close_empties_the_list_then_an_unterminated_last_document_counts)
{
    loopback_server server;
    owner o;
    service_list_reader reader(&o, loopback_address(), server.port(), fast());
    o.reader = &reader;
    ASSERT_TRUE(server.accept());
    // Only the first document has its NUL, so one update is expected while the connection is open
    // and the second text stays pending.
    ASSERT_TRUE(server.send(doc(list_doc({"first"})) + list_doc({"last"})));
    ASSERT_TRUE(eventually([&] { return o.updates == 1; }));
    server.close_client();
    // The close brings two more updates, in this order: the list is emptied, then the pending text
    // is applied as a document.
    ASSERT_TRUE(eventually([&] { return o.updates == 3; }));
    EXPECT_EQ(o.get(), (std::vector<std::vector<std::string>>{{"first"}, {}, {"last"}}));

    ASSERT_TRUE(server.accept()) << "the reader connects again at once";
    ASSERT_TRUE(server.send(doc(list_doc({"again"}))));
    ASSERT_TRUE(eventually([&] { return o.updates == 4; }));
    EXPECT_EQ(o.get().back(), std::vector<std::string>{"again"});
}

TEST(service_list_reader, an_overlong_document_is_dropped_and_reading_goes_on)
{
    loopback_server server;
    owner o;
    service_list_reader::options opts = fast();
    opts.max_document = 2048;
    service_list_reader reader(&o, loopback_address(), server.port(), opts);
    o.reader = &reader;
    ASSERT_TRUE(server.accept());
    // 200 entries of 31 characters and 37 for the root tags make 6237, well past the limit of
    // 2048; the second document has 72.
    std::vector<std::string> many(200, "x");
    ASSERT_TRUE(server.send(doc(list_doc(many)) + doc(list_doc({"small"}))));
    ASSERT_TRUE(eventually([&] { return o.updates == 1; }));
    EXPECT_EQ(o.get(), (std::vector<std::vector<std::string>>{{"small"}}));
}

TEST(service_list_reader, refused_connects_back_off_and_a_stop_ends_the_wait_at_once)
{
    loopback_server refusing(loopback_server::refusing);
    const uint16_t port = refusing.port();
    std::atomic<int> attempts{0};
    service_list_reader::options opts;
    // Called once per failed connect, which makes it the attempt counter. It captures by
    // reference, so the counter is declared before the reader and outlives it.
    opts.backoff = [&](unsigned failures) {
        ++attempts;
        EXPECT_EQ(unsigned(attempts.load()), failures) << "failures in a row are counted";
        // Four short waits get quickly to the fifth failure, whose default wait is 10 s. The
        // reader is then destroyed during that long wait.
        return failures < 5 ? std::chrono::milliseconds(1) : service_list_reader::default_backoff(failures);
    };
    owner o;
    auto reader = std::make_unique<service_list_reader>(&o, loopback_address(), port, opts);
    ASSERT_TRUE(eventually([&] { return attempts == 5; }));
    const auto start = std::chrono::steady_clock::now();
    reader.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "not the 10 s wait";
    // Still five: the stop ended the wait without another failed connect.
    EXPECT_EQ(attempts, 5);
    EXPECT_EQ(o.updates, 0);
}

TEST(service_list_reader, a_stop_while_connected_ends_the_blocking_read)
{
    loopback_server server;
    owner o;
    auto reader = std::make_unique<service_list_reader>(&o, loopback_address(), server.port(), fast());
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.send(doc(list_doc({"a"}))));
    // The update proves that the document was handled, so the reader has nothing left to do but
    // wait on an open, silent connection when it is destroyed. A stop that went unnoticed would
    // hang the test here.
    ASSERT_TRUE(eventually([&] { return o.updates == 1; }));
    reader.reset();  // returns: the thread saw its stop signal
    SUCCEED();
}
