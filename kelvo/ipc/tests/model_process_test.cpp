// Models and trigger sync between real processes: the test drives helper
// processes on the same name directory and identifier.
#include "helper_process.h"
#include "kc3_fixture.h"

#include "kelvo/ipc/address.h"
#include "kelvo/ipc/apc_threads.h"
#include "kelvo/ipc/audio_message.h"
#include "kelvo/ipc/message.h"
#include "kelvo/ipc/model_view.h"
#include "kelvo/ipc/queue_utilities.h"
#include "kelvo/ipc/state_block.h"
#include "kelvo/ipc/trigger_sync.h"
#include "kelvo/ipc/video_message.h"

#include "kelvo/ipc/library_identifier.h"
#include "kelvo/ipc/object_names.h"

#include "platform/named/named_mapping.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

using kc3_testing::helper_process;
using namespace Kelvo::Zuzuzerodured4::implementation;

namespace {

class model_process_test : public kc3_testing::kc3_test {
protected:
    model_view_cross_process* model(const std::wstring& name)
    {
        auto* m = model_view_cross_process_cache::get_cache().get_server(name);
        // The pointer handed out is borrowed: the cache keeps its own reference until unload, so
        // the tests use the model without releasing it. It can be null, which the callers check.
        if (m) m->release();
        return m;
    }
};

template <class F>
long long ms_of(F f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST_F(model_process_test, trigger_sync_sends_when_the_other_process_fires)
{
    using namespace Kelvo::Zuzuzerodured3;
    helper_process other(id());
    ASSERT_TRUE(other.started());
    utilities::trigger_sync sync;
    video::message v(video::data_format_ycbcr_422_u8, 64, 16);
    audio::message a(48, 2);
    sync.add(address(L"tsp.out"), &a);
    sync.add(address(L"tsp.out"), &v);
    // A zero timeout only polls. Nothing has fired yet, so the wait fails and both messages stay
    // off the queue.
    EXPECT_FALSE(sync.wait(0, false));
    EXPECT_EQ(utilities::queue_depth(L"tsp.out"), 0u);
    // The trigger's id travels as text, which is all the helper needs to fire the same trigger
    // from its own process.
    EXPECT_EQ(other.call("fire " + std::to_string(sync.trigger().trigger_id())), "ok");
    EXPECT_TRUE(sync.wait(2000, false));
    EXPECT_EQ(utilities::queue_depth(L"tsp.out"), 2u);
    EXPECT_EQ(v.refcount(), 1u) << "the sent message's count is given back";
    // Nobody receives the two messages sent here, so they are taken off the queue at the end.
    utilities::flush_queue(L"tsp.out");
}

TEST_F(model_process_test, two_processes_race_changed_and_exactly_one_wins)
{
    helper_process a(id()), b(id());
    ASSERT_TRUE(a.started() && b.started());
    model_view_cross_process* m = model(L"race");
    ASSERT_NE(m, nullptr);
    for (int round = 0; round < 10; ++round) {
        const int32_t before = m->time_stamp();
        // Both helpers must report the time stamp seen here, so that each enters the race from the
        // same published state.
        ASSERT_EQ(a.call("prepare race"), "ok " + std::to_string(before));
        ASSERT_EQ(b.call("prepare race"), "ok " + std::to_string(before));
        // A common start 30 ms ahead, passed as a raw steady_clock count. This works between
        // processes because they read the same monotonic clock on one machine.
        const auto at = (std::chrono::steady_clock::now() + std::chrono::milliseconds(30)).time_since_epoch().count();
        // Both commands go out before either answer is read; waiting for the first answer here
        // would let one helper finish before the other began.
        a.call("race race " + std::to_string(at), 0);
        b.call("race race " + std::to_string(at), 0);
        const std::string ra = a.answer(), rb = b.answer();
        EXPECT_TRUE((ra == "1" && rb == "0") || (ra == "0" && rb == "1")) << ra << " " << rb;
        // The stamp moves by one and not two, so the losing attempt left the model untouched.
        EXPECT_EQ(m->time_stamp(), before + 1);
    }
}

TEST_F(model_process_test, a_killed_listener_is_pruned_and_the_living_are_told)
{
    helper_process living(id()), doomed(id());
    ASSERT_TRUE(living.started() && doomed.started());
    model_view_cross_process* m = model(L"prune");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(living.call("listen prune"), "ok");
    ASSERT_EQ(doomed.call("listen prune"), "ok");
    EXPECT_EQ(m->entry_count(), 2u);
    EXPECT_EQ(doomed.call_and_reap("die"), "dying");
    auto* s = new state_data(1);
    // This change comes after the second helper's death and is what removes its entry, taking the
    // count from 2 to 1. The living helper is told of this change and of the next, hence the 2
    // expected below.
    m->changed(s);
    EXPECT_EQ(m->entry_count(), 1u);
    m->changed(s);
    std::string heard;
    // Notification reaches the other process asynchronously, so its count is polled up to 200
    // times with 10 ms between tries.
    for (int k = 0; k < 200 && (heard = living.call("heard prune")) != "2"; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(heard, "2");
    s->release();
}

TEST_F(model_process_test, a_process_killed_holding_the_model_lock_lets_the_others_on_within_a_second)
{
    for (const std::string hold : {"hold_write", "hold_read"}) {
        helper_process doomed(id());
        ASSERT_TRUE(doomed.started());
        // Each case has its own model, so the lock left behind by the dead writer cannot affect
        // the reader's case.
        const std::wstring name = hold == "hold_write" ? L"dead.writer" : L"dead.reader";
        model_view_cross_process* m = model(name);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(doomed.call(hold + " " + std::string(name.begin(), name.end())), "held");
        EXPECT_EQ(doomed.call_and_reap("die"), "dying");
        auto* s = new state_data(2);
        // Publishing needs the lock the dead process still held, so the time measured includes
        // recovering it.
        const long long ms = ms_of([&] { m->changed(s); });
        EXPECT_LT(ms, 1000) << hold;
        const state_data* now = m->sync(nullptr);
        EXPECT_EQ(now, s);
        // sync() returned the state with a reference of its own, separate from the one the test
        // has held since creating it; each is released once.
        if (now) now->release();
        s->release();
    }
}

TEST_F(model_process_test, listener_events_of_two_processes_get_different_names)
{
    helper_process other(id());
    ASSERT_TRUE(other.started());
    // The helper makes its event first and keeps it, so the event made here has to pass over a
    // number already in use in another process.
    EXPECT_EQ(other.call("make_event"), "1");
    apc_event mine;
    EXPECT_NE(mine.number(), 0u);
    EXPECT_NE(mine.number(), 1u) << "the other process holds number 1";
}

TEST_F(model_process_test, killed_event_listeners_are_pruned_and_leave_no_event_behind)
{
    helper_process living(id());
    ASSERT_TRUE(living.started());
    model_view_cross_process* m = model(L"events");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(living.call("listen_event events"), "ok");
    auto* s = new state_data(1);
    // 300 processes register a named event and are killed, 25 at a time:
    // more than the table holds. The first 275 are never told of a change, so
    // registrations find the table full of them; the last 25 are told once
    // before they die, so this process holds their events open.
    int registered = 0;
    for (int batch = 0; batch < 12; ++batch) {
        const bool last = batch == 11;
        std::vector<std::unique_ptr<helper_process>> doomed;
        for (int k = 0; k < 25; ++k) doomed.push_back(std::make_unique<helper_process>(id()));
        // The whole batch registers before any of it is killed. Each "ok" adds one, so 12 batches
        // of 25 must give 300.
        for (auto& d : doomed) registered += d->call("listen_event events") == "ok";
        if (last) m->changed(s);
        for (auto& d : doomed) d->kill_now();
    }
    // The last batch died after the previous change, so it takes this one to find those entries
    // dead and leave only the living listener.
    m->changed(s);
    EXPECT_EQ(registered, 300) << "every listener got into the table";
    EXPECT_EQ(m->entry_count(), 1u) << "only the living listener is left";
    // No event file of a dead listener is left in the name directory.
    const std::string prefix = platform::named::object_file_of(Kelvo::Zuzuzerodured3::implementation::kernel_name(
        Kelvo::Zuzuzerodured3::implementation::library_identifier() + L"tvx_kc4_event_"));
    int files = 0;
    // rfind with position 0 can match only at the start of the name, so this counts the files that
    // begin with the prefix.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        files += e.path().filename().string().rfind(prefix, 0) == 0;
    EXPECT_EQ(files, 1) << "the living listener's event only";
    // The event resets itself when a wait succeeds, so this check uses up the signal left by the
    // earlier changes. The wait after the next change can then succeed only because of that
    // change.
    EXPECT_EQ(living.call("event_set 0"), "set");
    m->changed(s);
    EXPECT_EQ(living.call("event_set 2000"), "set") << "the living listener is still told";
    s->release();
}
