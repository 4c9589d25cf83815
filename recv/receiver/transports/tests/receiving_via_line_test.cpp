// The debug lines of the adapters and of the network configuration, as the
// outside debug library receives them: a stand-in of that library lies
// beside this program and keeps the last line it was sent.
#include "recv/receiver/network/multicast_detection.h"
#include "recv/receiver/transports/received_message_writer.h"
#include "recv/receiver/transports/tests/fake_connection.h"
#include "runtime/log/debug_sink.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

using namespace receiver_transports_test;

namespace {

std::wstring last_line()
{
    const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    // RTLD_NOLOAD yields a handle only if the process has already loaded the library, so this
    // check cannot load it by itself and hide that the debug output never did. The path comes from
    // the running program, not from the working directory.
    void* m = dlopen((dir / "libKelvo.Debug.x64.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!m) return L"<not loaded>";
    auto* last = reinterpret_cast<const wchar_t* (*)()>(dlsym(m, "zav_test_sink_last"));
    // Copied into a string before dlclose, since the returned pointer belongs to the library.
    std::wstring text = last ? last() : L"<no getter>";
    dlclose(m);
    return text;
}

struct bound_sink : ::testing::Test {
    static void SetUpTestSuite()
    {
        // The machine's own switch stays out of it.
        set_debug_registry_reader([](debug_registry_hive) { return std::optional<std::uint32_t>{}; });
    }
};

}  // namespace

TEST_F(bound_sink, only_the_first_message_of_an_adapter_writes_its_receiving_via_line)
{
    fake_connection c;
    received_message_writer tcp(c, e_source_type::multi_tcp, false, L"%s receiving via multi-TCP");
    received_message_writer udp(c, e_source_type::udp_multicast, true, L"%s receiving via %s-UDP", "multicast");
    ASSERT_TRUE(tcp.begin(10));
    EXPECT_EQ(last_line(), L"ZAVR: TEST (fake) receiving via multi-TCP");
    tcp.end(false);
    EXPECT_FALSE(udp.begin(0xffffffffu)) << "a message that gets no buffer still counts as the first";
    EXPECT_EQ(last_line(), L"ZAVR: TEST (fake) receiving via multicast-UDP");

    // Only the last line can be read back, so a marker is written first. If either of the second
    // begins wrote a line, it would replace the marker.
    debug_output(L"marker");
    ASSERT_TRUE(tcp.begin(10));
    ASSERT_TRUE(udp.begin(10));
    EXPECT_EQ(last_line(), L"ZAVR: marker");
}

TEST_F(bound_sink, the_network_configuration_reports_each_transport_and_its_loopback)
{
    multicast_detection_sources none;
    // No adapters and no notifier: the outcome does not depend on the network of the machine that
    // runs the test.
    none.query_adapters = [](std::vector<platform::adapter_record>&) { return false; };
    none.make_notifier = [] { return std::unique_ptr<address_change_notifier>(); };
    const auto config = Zurudezave::ZAV::Config::configuration::from_json(
        R"({"zav":{"rudp":{"recv":{"enable":false,"loopback":true}}}})");
    multicast_detection d(config.get(), none);
    // The rudp section of the configuration decides what the quic line says. The check sees only
    // the final line, so it also fixes that the quic line is written last.
    EXPECT_EQ(last_line(), L"ZAVR: quic is disabled (loopback=enabled)");
}
