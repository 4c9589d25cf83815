#include "runtime/io/msg.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>

using namespace Zurudezave::ZAV::Zivurav;

namespace {

std::shared_ptr<buffer> bytes(const char* text)
{
    auto b = buffer::make(std::strlen(text));
    std::memcpy(b->data(), text, b->size());
    return b;
}

// A block larger than 4 GiB that owns an inaccessible, unbacked mapping, so
// its size is real without the memory being committed.
class mapped_buffer final : public buffer {
public:
    static std::shared_ptr<mapped_buffer> make(uint64_t size)
    {
        void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        return std::shared_ptr<mapped_buffer>(new mapped_buffer(static_cast<uint8_t*>(p), size));
    }
    ~mapped_buffer() override { munmap(data(), size()); }

private:
    mapped_buffer(uint8_t* p, uint64_t size) : buffer(p, size) {}
};

}  // namespace

TEST(msg, empty_message_is_not_prepared)
{
    auto m = msg::make();
    EXPECT_FALSE(m->prepare());
    EXPECT_EQ(m->gather, nullptr);
    EXPECT_EQ(m->total_size(), 0u);
}

TEST(msg, prepare_builds_one_entry_per_buffer_once)
{
    auto m = msg::make();
    m->buffers = {bytes("0123456789"), buffer::make(0), bytes("abcde")};
    EXPECT_EQ(m->total_size(), 15u);
    ASSERT_TRUE(m->prepare());
    const iovec* built = m->gather.get();
    ASSERT_NE(built, nullptr);
    for (size_t i = 0; i < m->buffers.size(); ++i) {
        EXPECT_EQ(built[i].iov_base, m->buffers[i]->data());
        EXPECT_EQ(built[i].iov_len, m->buffers[i]->size());
    }
    EXPECT_EQ(std::memcmp(built[2].iov_base, "abcde", 5), 0);
    // A second call keeps the array it built, even when buffers were added.
    m->buffers.push_back(bytes("late"));
    EXPECT_TRUE(m->prepare());
    EXPECT_EQ(m->gather.get(), built);
}

TEST(msg, chained_messages_are_prepared_together)
{
    auto first = msg::make();
    first->buffers = {bytes("head")};
    first->next = msg::make();
    // The chained message has no buffers: the chain fails, yet the first
    // message keeps its array.
    EXPECT_FALSE(first->prepare());
    EXPECT_NE(first->gather, nullptr);
    EXPECT_EQ(first->next->gather, nullptr);

    auto second = msg::make();
    second->buffers = {bytes("one")};
    second->next = msg::make();
    second->next->buffers = {bytes("two"), bytes("three")};
    EXPECT_TRUE(second->prepare());
    ASSERT_NE(second->next->gather, nullptr);
    EXPECT_EQ(second->next->gather[1].iov_len, 5u);
}

TEST(msg, gather_entries_keep_sizes_of_4_gib_and_more)
{
    const uint64_t huge = (uint64_t(5) << 30) + 3;  // 5 GiB and 3 bytes
    auto big = mapped_buffer::make(huge);
    if (!big) GTEST_SKIP() << "no room to map 5 GiB of address space";
    auto m = msg::make();
    m->buffers = {bytes("0123456789"), big};
    EXPECT_EQ(m->total_size(), huge + 10);
    ASSERT_TRUE(m->prepare());
    EXPECT_EQ(m->gather[1].iov_len, huge);
    EXPECT_EQ(m->gather[1].iov_base, big->data());
}
