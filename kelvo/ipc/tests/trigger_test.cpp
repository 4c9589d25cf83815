/*
 * Checks that a trigger's id leads back to its event and that a video message can carry such an
 * id, fire the event when displayed and then forget it. Handles made from one id share an event,
 * and the registry drops unlisted events only when no handle holds them.
 */
#include "kelvo/ipc/message.h"
#include "kelvo/ipc/trigger.h"
#include "kc3_fixture.h"

using namespace Kelvo::Zuzuzerodured3;
using namespace Kelvo::Zuzuzerodured3::implementation;
using kc3_testing::kc3_test;

TEST_F(kc3_test, displayed_signals_the_stored_trigger_once)
{
    trigger t;
    ASSERT_NE(t.trigger_id(), 0u);
    message m(4, message_type_video);
    EXPECT_FALSE(m.has_displayed_trigger());
    // Nothing is stored yet, so this call must simply do nothing.
    m.displayed();
    t.get_handle()->set();  // left over from an earlier frame
    m.set_displayed_trigger(t);
    EXPECT_EQ(m.trigger_id(), t.trigger_id());
    EXPECT_FALSE(t.wait(0)) << "the store reset the event first";
    m.displayed();
    EXPECT_FALSE(m.has_displayed_trigger());
    EXPECT_TRUE(t.wait(0));
    m.displayed();
    EXPECT_FALSE(t.wait(10)) << "the second call found 0";
    message other(4, message_type_video);
    other.set_displayed_trigger(t.trigger_id());
    m.set_displayed_trigger(other);
    EXPECT_EQ(m.trigger_id(), t.trigger_id());
    m.reset_displayed_trigger();
    EXPECT_EQ(m.trigger_id(), 0u);
    message().displayed();
    EXPECT_FALSE(message().has_displayed_trigger());
}

TEST_F(kc3_test, trigger_handles_share_events_and_the_registry_prunes)
{
    trigger a;
    const unsigned id = a.trigger_id();
    trigger same(id);
    EXPECT_EQ(same.get_handle(), a.get_handle());
    trigger copy(a);
    copy = same;
    EXPECT_EQ(copy.trigger_id(), id);
    trigger moved;
    const unsigned before = moved.trigger_id();
    moved.realloc();
    EXPECT_GT(moved.trigger_id(), before);
    EXPECT_FALSE(trigger(0).wait(0));
    EXPECT_EQ(trigger(0).trigger_id(), 0u);
    {
        trigger gone;
        const unsigned gone_id = gone.trigger_id();
        (void)gone_id;
    }
    const size_t listed = the_trigger_registry().listed();
    // Each trigger dies at the end of its iteration, leaving 33 unused events for the registry to
    // prune.
    for (int k = 0; k < 33; ++k) trigger fresh;
    EXPECT_LT(the_trigger_registry().listed(), listed + 33) << "unused events pruned";
    trigger held_again(id);
    EXPECT_EQ(held_again.get_handle(), a.get_handle()) << "a held event stays listed";
    auto* heap = new trigger;
    // The count starts at 1, so this makes it 2 and the releases return 1 and then 0. The object
    // must not be used after the second.
    heap->addref();
    EXPECT_EQ(heap->release(), 1u);
    EXPECT_EQ(heap->release(), 0u);
}
