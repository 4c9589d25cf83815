// One send through the plugin set reaches every plugin that took the send
// instance; the caller's completion comes once, after the last plugin; demand
// and states reach the caller as the "or" over the plugins.
#include "recv/discovery/plugins/plugin_detection.h"
#include "recv/discovery/plugins/tests/fake_plugins.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace plugin_test;
using Zurudezave::ZAV::plugins::plugin_detection;
using Zurudezave::ZAV::plugins::plugin_load_settings;

struct fan_out : ::testing::Test {
    std::shared_ptr<plugin_detection> set = std::make_shared<plugin_detection>(plugin_load_settings{});
    std::shared_ptr<fake_send_plugin> one = std::make_shared<fake_send_plugin>();
    std::shared_ptr<fake_send_plugin> two = std::make_shared<fake_send_plugin>();
    caller_callbacks caller;
    int user = 0;
    send_interface::send_inst_interface* instance = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(set->add_plugin("one", one));
        ASSERT_TRUE(set->add_plugin("two", two));
    }
    bool create()
    {
        const send_interface::send_settings settings{&user, &caller};
        return set->get_send()->create(&instance, &settings);
    }
    void TearDown() override
    {
        if (instance) set->get_send()->destroy(instance);
    }
};

TEST_F(fan_out, one_caller_completion_after_every_plugin_finished)
{
    ASSERT_TRUE(create());
    one->set_demand(1, 0, 0);
    two->set_demand(1, 0, 0);
    counting_completion done;
    frame_record frame;
    instance->send_frame(&frame, &done);
    ASSERT_EQ(one->held.size(), 1u);
    ASSERT_EQ(two->held.size(), 1u);
    one->complete_all();
    EXPECT_EQ(done.count, 0);
    two->complete_all();
    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(done.last_item, &frame);
    EXPECT_EQ(done.last_args, (std::pair<uintptr_t, uintptr_t>{1, 2}));
}

TEST_F(fan_out, a_plugin_without_demand_completes_at_once)
{
    ASSERT_TRUE(create());
    two->set_demand(0, 1, 1);  // frames of kind 1 and data only
    counting_completion done;
    frame_record key{0, 0, 0, 1}, other_kind{0, 0, 0, 0}, odd_kind{0, 0, 0, 2};

    instance->send_frame(&key, &done);  // one has no demand for it
    EXPECT_TRUE(one->held.empty());
    EXPECT_EQ(done.count, 0);
    two->complete_all();
    EXPECT_EQ(done.count, 1);

    instance->send_frame(&other_kind, &done);  // nobody wants kind 0
    EXPECT_EQ(done.count, 2);
    instance->send_frame(&odd_kind, &done);  // never passed on, still completed once
    EXPECT_EQ(done.count, 3);
    EXPECT_TRUE(two->held.empty());

    instance->send_data(&key, &done);  // demand 2
    ASSERT_EQ(two->held.size(), 1u);
    EXPECT_EQ(std::get<0>(two->held[0]), "data");
    two->complete_all();
    EXPECT_EQ(done.count, 4);

    instance->send_other(&key, &done);  // always passed on
    EXPECT_EQ(one->held.size(), 1u);
    EXPECT_EQ(two->held.size(), 1u);
    one->complete_all();
    two->complete_all();
    EXPECT_EQ(done.count, 5);
}

TEST_F(fan_out, demand_and_states_are_on_while_any_plugin_has_them_on)
{
    ASSERT_TRUE(create());
    using v = std::vector<int>;
    one->set_demand(1, 0, 0);
    one->set_demand(1, 0, 0);  // unchanged: no callback
    two->set_demand(1, 0, 5);
    one->set_demand(0, 0, 0);
    two->set_demand(0, 0, 0);
    EXPECT_EQ(caller.demand, (std::vector<v>{{1, 0, 0}, {1, 0, 1}, {1, 0, 1}, {0, 0, 0}}));

    one->set_states(1, 1);
    two->set_states(0, 1);
    one->set_states(0, 0);
    EXPECT_EQ(caller.states, (std::vector<v>{{1, 1}, {1, 1}, {0, 1}}));

    one->instances[0]->callbacks->notify(3, 4, 5);
    EXPECT_EQ(caller.notified, (std::vector<std::vector<uintptr_t>>{{3, 4, 5}}));
}

TEST_F(fan_out, plugins_that_refuse_are_left_out_and_all_refusing_fails)
{
    one->accept = false;
    two->leave_null = true;  // says yes without an instance: left out too
    EXPECT_FALSE(create());
    EXPECT_EQ(instance, nullptr);

    two->leave_null = false;
    ASSERT_TRUE(create());
    two->set_demand(1, 1, 1);
    counting_completion done;
    frame_record frame;
    instance->send_frame(&frame, &done);
    two->complete_all();
    EXPECT_EQ(done.count, 1);

    set->get_send()->destroy(instance);
    instance = nullptr;
    EXPECT_EQ(two->destroyed, 1);
    EXPECT_TRUE(two->instances.empty());
    set->get_send()->destroy(nullptr);
}

TEST_F(fan_out, bad_create_arguments)
{
    send_interface* send = set->get_send();
    EXPECT_FALSE(send->create(nullptr, nullptr));
    send_interface::send_inst_interface* out = reinterpret_cast<send_interface::send_inst_interface*>(&user);
    EXPECT_FALSE(send->create(&out, nullptr));
    EXPECT_EQ(out, nullptr);
    const send_interface::send_settings no_callbacks{&user, nullptr};
    EXPECT_FALSE(send->create(&out, &no_callbacks));
}

TEST_F(fan_out, completions_from_many_threads_reach_the_caller_once)
{
    std::vector<std::shared_ptr<fake_send_plugin>> more;
    for (int i = 0; i < 6; ++i) {
        more.push_back(std::make_shared<fake_send_plugin>());
        ASSERT_TRUE(set->add_plugin(("more" + std::to_string(i)).c_str(), more.back()));
    }
    ASSERT_TRUE(create());
    for (auto& p : more) p->set_demand(1, 0, 0);
    counting_completion done;
    frame_record frame;
    for (int round = 0; round < 50; ++round) instance->send_frame(&frame, &done);
    EXPECT_EQ(done.count, 0);  // one and two have no demand, the six hold everything
    std::vector<std::thread> threads;
    for (auto& p : more) threads.emplace_back([p] { p->complete_all(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(done.count, 50);
}

}  // namespace
