#include "runtime/util/thread_priority.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <thread>

using namespace Zurudezave::ZAV::Zivurav;
using platform::thread_priority;

TEST(set_thread_priority_level, maps_the_scale_onto_seven_classes)
{
    struct row {
        int level;
        thread_priority priority;
    };
    const row rows[] = {
        {INT_MIN, thread_priority::idle},         {-100, thread_priority::idle},
        {-75, thread_priority::idle},             {-74, thread_priority::lowest},
        {-50, thread_priority::lowest},           {-49, thread_priority::below_normal},
        {-25, thread_priority::below_normal},     {-24, thread_priority::normal},
        {0, thread_priority::normal},             {24, thread_priority::normal},
        {25, thread_priority::above_normal},      {49, thread_priority::above_normal},
        {50, thread_priority::highest},           {74, thread_priority::highest},
        {75, thread_priority::time_critical},     {100, thread_priority::time_critical},
        {INT_MAX, thread_priority::time_critical},
    };
    for (const row& r : rows) EXPECT_EQ(thread_priority_for_level(r.level), r.priority) << r.level;
}

TEST(set_thread_priority_level, applies_to_the_calling_thread_only)
{
    const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    int inside = 0;
    std::thread worker([&] {
        set_thread_priority_level(-25);
        inside = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    });
    worker.join();
    EXPECT_EQ(inside, 5);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), before);
}
