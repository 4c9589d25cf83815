// The exported functions: the start count, the service's references, null
// handles and the XML check.
#include "include/zav_recv.h"
#include "recv/receiver/tests/fake_source.h"
#include "recv/receiver/tests/recording_callbacks.h"
#include "recv/receiver/zivurav_service.h"

#include <gtest/gtest.h>

using namespace Zurudezave::ZAV::Zivurav;

TEST(entry_points, startup_and_shutdown_count_their_calls)
{
    ASSERT_TRUE(ZAV_recv_is_supported_CPU());
    // The service is shared by the whole process, so this also checks that nothing from an earlier
    // test still holds it.
    EXPECT_EQ(zivurav_service::current(), nullptr);
    ASSERT_TRUE(ZAV_recv_startup());
    ASSERT_TRUE(ZAV_recv_startup());
    ASSERT_NE(zivurav_service::current(), nullptr);
    // One reference stands for every started caller.
    EXPECT_EQ(zivurav_service::current()->reference_count(), 1);
    // Two startups need two shutdowns: the first leaves the service in place, the second drops the
    // single reference they shared.
    ZAV_recv_shutdown();
    EXPECT_NE(zivurav_service::current(), nullptr);
    ZAV_recv_shutdown();
    EXPECT_EQ(zivurav_service::current(), nullptr);
}

TEST(entry_points, a_receiver_keeps_the_service_and_builds_the_finder_once)
{
    receiver_testing::fake_source source;
    // The settings carry only the pointer from c_str(), so this string must outlive each create
    // call that uses them.
    const std::string address = "127.0.0.1:" + std::to_string(source.port());
    ::ZAV_recv_create_settings settings{nullptr, address.c_str(), nullptr, 0, nullptr};
    ASSERT_TRUE(ZAV_recv_startup());
    ZAV_recv_instance_t a = nullptr, b = nullptr;
    ASSERT_TRUE(ZAV_recv_create(&a, &settings));
    ASSERT_NE(a, nullptr);
    zivurav_service* service = zivurav_service::current();
    EXPECT_TRUE(service->has_finder());
    // Given its source's address alone, a receiver looks nothing up: the
    // finder does not search, neither on the connection nor on a reconnect.
    ASSERT_TRUE(source.accept_connection(std::chrono::milliseconds(5000)));
    // Dropping the connection makes the receiver dial again. It also joins the source's reader
    // thread, which must happen before the next accept.
    source.close_connection();
    ASSERT_TRUE(source.accept_connection(std::chrono::milliseconds(5000)));
    EXPECT_FALSE(service->finder_searching());
    ASSERT_TRUE(ZAV_recv_create(&b, &settings));
    // One reference for the startup plus one for each of the receivers a and b makes 3.
    EXPECT_EQ(service->reference_count(), 3);
    EXPECT_EQ(service->receiver_count(), 2u);
    ZAV_recv_shutdown();
    EXPECT_EQ(zivurav_service::current(), service);
    // The receivers now hold the last references. After both are destroyed the pointer in service
    // is stale, so the check goes through current().
    ZAV_recv_destroy(a);
    ZAV_recv_destroy(b);
    EXPECT_EQ(zivurav_service::current(), nullptr);

    // Without a startup the receiver alone holds the service.
    ASSERT_TRUE(ZAV_recv_create(&a, &settings));
    EXPECT_EQ(zivurav_service::current()->reference_count(), 1);
    ZAV_recv_destroy(a);
    EXPECT_EQ(zivurav_service::current(), nullptr);
}

TEST(entry_points, null_handles_and_records_are_refused)
{
    ::ZAV_recv_create_settings settings{nullptr, "127.0.0.1:1", nullptr, 0, nullptr};
    EXPECT_FALSE(ZAV_recv_create(nullptr, &settings));
    // A non-null start value shows that a refused create clears the handle rather than leaving it
    // untouched.
    ZAV_recv_instance_t handle = reinterpret_cast<ZAV_recv_instance_t>(1);
    EXPECT_FALSE(ZAV_recv_create(&handle, nullptr));
    EXPECT_EQ(handle, nullptr);
    ZAV_recv_destroy(nullptr);
    EXPECT_FALSE(ZAV_recv_send_xml(nullptr, "<a/>", 0));
    EXPECT_FALSE(ZAV_recv_enable_streams(nullptr, true, true, true));
    // None of the refused calls may leave a service reference behind.
    EXPECT_EQ(zivurav_service::current(), nullptr);
}

TEST(entry_points, sends_need_well_formed_xml_and_a_connection)
{
    // Held by pointer so that the test can destroy the source midway; the reference below is valid
    // only until then.
    auto owned = std::make_unique<receiver_testing::fake_source>();
    receiver_testing::fake_source& source = *owned;
    receiver_testing::recording_callbacks app;
    const std::string address = "127.0.0.1:" + std::to_string(source.port());
    ::ZAV_recv_create_settings settings{nullptr, address.c_str(), &app, 0, nullptr};
    ZAV_recv_instance_t handle = nullptr;
    ASSERT_TRUE(ZAV_recv_create(&handle, &settings));
    ASSERT_TRUE(source.accept_connection(std::chrono::seconds(5)));
    ASSERT_TRUE(app.wait([&] { return !app.states.empty(); }));
    for (const char* bad : {"<a>", "<a></b", "not xml <", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(ZAV_recv_send_xml(handle, bad, 0)) << (bad ? bad : "null");
    // The same handle now accepts a send, so the refusals above came from the text and not from
    // the connection.
    EXPECT_TRUE(ZAV_recv_send_xml(handle, "<app_message/>", 7));
    EXPECT_TRUE(ZAV_recv_enable_streams(handle, true, false, false));
    // The source closes its listener before the connection, so a reconnect finds nobody and the
    // receiver stays disconnected.
    owned.reset();
    // The receiver notices the loss on its own time, so wait for a second state before sending.
    ASSERT_TRUE(app.wait([&] { return app.states.size() >= 2; }));
    // Disconnected: nothing can go out, and the caller hears so.
    EXPECT_FALSE(ZAV_recv_send_xml(handle, "<app_message/>", 7));
    ZAV_recv_destroy(handle);
}
