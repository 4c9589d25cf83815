// The process-wide object. This test program loads it once, before any test,
// from a sandbox of its own (load_global_from), so that nothing reads the
// machine's /etc, home folder or environment.
#include "runtime/config/tests/test_support.h"

#include <atomic>
#include <thread>

using namespace config_test;

namespace {

struct global_sandbox : ::testing::Environment {
    std::unique_ptr<sandbox> box;
    void SetUp() override
    {
        box = std::make_unique<sandbox>();
        box->write_candidate(0, R"({"zav.groups.send": "global file", "zav.log.level": "error"})");
        box->vars["zav.log.level"] = "warning";
        ASSERT_TRUE(configuration::load_global_from(box->sources()));
    }
    void TearDown() override { box.reset(); }
};

global_sandbox* const environment =
    static_cast<global_sandbox*>(::testing::AddGlobalTestEnvironment(new global_sandbox));

}  // namespace

TEST(global_configuration, is_loaded_once_from_the_sources_given_first)
{
    configuration& global = configuration::global();
    EXPECT_TRUE(global.loaded());
    EXPECT_EQ(&global, &configuration::global());
    EXPECT_FALSE(configuration::load_global_from(sandbox().sources())) << "nothing reloads it";
    EXPECT_EQ(configuration::find(nullptr, "zav.groups.send").text, "global file");
    EXPECT_EQ(configuration::find(nullptr, "zav.log.level").text, "warning");
    EXPECT_EQ(configuration::find(nullptr, "zav.tcp.recv.enable").text, "true");
    EXPECT_EQ(configuration::find(nullptr, "zav.unknown").type, e_config_none);
    EXPECT_EQ(configuration::find(&global, "zav.groups.send").text, "global file");
    EXPECT_TRUE(configuration::find_array(nullptr, "zav.networks.apps").empty());
}

TEST(global_configuration, a_changed_file_is_not_seen_after_the_load)
{
    environment->box->write_candidate(0, R"({"zav.groups.send": "changed"})");
    EXPECT_EQ(configuration::find(nullptr, "zav.groups.send").text, "global file");
}

TEST(global_configuration, callers_configurations_sit_above_it)
{
    const std::unique_ptr<configuration> app = configuration::from_json(R"({"zav.groups.send": "app"})");
    EXPECT_TRUE(app->loaded());
    EXPECT_EQ(configuration::find(app.get(), "zav.groups.send").text, "app");
    EXPECT_EQ(configuration::find(app.get(), "zav.log.level").text, "warning");
    const configuration empty;
    EXPECT_FALSE(empty.loaded());
    EXPECT_EQ(configuration::find(&empty, "zav.groups.send").text, "global file");
    EXPECT_EQ(configuration::machine_name(app.get()), configuration::machine_name_in(configuration::global(), app.get()));
}

TEST(global_configuration, lookups_from_many_threads_see_the_same_values)
{
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (configuration::find(nullptr, "zav.groups.send").text != "global file") ++wrong;
                if (configuration::find(nullptr, "zav.multicast.send.ttl").text != "1") ++wrong;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(global_configuration, the_load_time_set_up_builds_the_tables)
{
    load_config_tables();
    EXPECT_EQ(config_key_table().size(), 36u);
    EXPECT_EQ(builtin_plugin_table().size(), 1u);
}
