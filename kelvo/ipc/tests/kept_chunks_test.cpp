// A release that finds its page's lock taken for a whole round keeps the
// chunk and goes on; later releases keep theirs at once, and the library's
// own thread gives them back once the lock comes free. A thread of this
// process stands in for the holder, so that the thread checker sees every
// side of it.
#include "kelvo/ipc/memory_block.h"
#include "kelvo/ipc/object_names.h"

#include "platform/named/event.h"

#include "kc3_fixture.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace Kelvo::Zuzuzerodured3::implementation;
using kc3_testing::kc3_test;

TEST_F(kc3_test, releases_keep_their_chunks_while_the_lock_stays_taken_and_get_them_back_after)
{
    // A block of its own (not the page cache's), named under this test's identifier.
    constexpr uint32_t id = 4999;
    auto* block = new memory_block(id, false);
    ASSERT_FALSE(block->error());
    const uint32_t fresh = block->audit().free_words;
    std::vector<uint8_t*> chunks;
    for (int k = 0; k < 10; ++k) {
        bool recorded = false;
        chunks.push_back(block->chunk_alloc(64, memory_block::lock_wait::wait, &recorded));
        ASSERT_TRUE(chunks.back() && recorded);
    }

    platform::named::event lock_event;
    ASSERT_TRUE(lock_event.open(kernel_name(memory_block_lock_name(id)), false, false));
    std::mutex m;
    std::condition_variable cv;
    bool taken = false, go_on = false;
    std::thread holder([&] {
        platform::named::robust_claim claim = lock_event.claim(0);
        const bool ok = claim.lock(1000) == platform::named::claim_result::taken;
        std::unique_lock<std::mutex> l(m);
        taken = ok;
        cv.notify_all();
        cv.wait(l, [&] { return go_on; });
        if (ok) claim.unlock();
    });
    {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return taken || go_on; });
    }
    ASSERT_TRUE(taken);

    const auto start = std::chrono::steady_clock::now();
    for (uint8_t* p : chunks) block->chunk_free(p, true);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 1000) << "the first release's round, then none";
    EXPECT_GE(ms, 400) << "the first release waited its round";

    {
        std::lock_guard<std::mutex> l(m);
        go_on = true;
    }
    cv.notify_all();
    holder.join();
    chunk_heap::audit_info a;
    for (int k = 0; k < 150; ++k) {
        a = block->audit();
        if (a.free_words == fresh) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(a.free_words, fresh) << "every kept chunk went back";
    EXPECT_TRUE(a.tags_agree && a.lists_agree && a.map_agrees);
    block->release();
}
